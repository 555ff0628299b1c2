// A stand-in main program: writes PROBE.TXT in its working directory (the directory, then one
// argument a line) and says on the console that it started.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    std::ofstream out("PROBE.TXT", std::ios::binary | std::ios::trunc);
    out << std::filesystem::current_path().string() << "\n";
    for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
    std::printf("probe started\n");
    return out ? 0 : 1;
}
