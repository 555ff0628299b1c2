// Peak memory (maximum resident set) of the host running a small program: headless live host,
// windowed live host and the virtual PC of a scenario script, each in a process of its own.
//   pk7_bench_host_memory
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host.h"

namespace {

// Draws a screen, polls and pauses for about half a second of its clock, then ends.
int smallProgram(pk7::Machine& pc) {
    pc.openGraphics();
    pc.gfx.clearScreen();
    for (int x = 0; x < 640; ++x) {
        pc.gfx.setDrawColor(x % 16);
        pc.gfx.drawLine(x, 0, x, 479);
    }
    pc.gfx.drawText(100, 100, "PELKOR v 7.1");
    for (int i = 0; i < 50; ++i) {
        pc.keyPressed();
        pc.mouse->read();
        pc.pauseMs(10);
    }
    pc.closeGraphics();
    return 0;
}

long peakKilobytes(const std::vector<std::string>& args) {
    std::fflush(stdout);  // the child must not print what the parent has buffered
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        pk7::HostContext context;
        int code = pk7::runHosted(args, smallProgram, context);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        long peak = code == 0 ? usage.ru_maxrss : -1;
        (void)!write(pipeFds[1], &peak, sizeof peak);
        _exit(0);
    }
    close(pipeFds[1]);
    long peak = -1;
    if (read(pipeFds[0], &peak, sizeof peak) != sizeof peak) peak = -1;
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return peak;
}

}  // namespace

int main() {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("SDL_VIDEODRIVER"))
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    namespace fs = std::filesystem;
    fs::path work = fs::temp_directory_path() / ("pk7-bench-memory-" + std::to_string(getpid()));
    fs::create_directories(work / "c");
    setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    std::ofstream(work / "run.txt") << "at +10s end\n";
    std::vector<std::string> common{"--drive-c", (work / "c").string()};
    for (int n = 1; n <= 4; ++n) {
        common.push_back("--com" + std::to_string(n));
        common.push_back("none");
    }
    struct Case {
        const char* name;
        std::vector<std::string> extra;
    };
    const Case cases[] = {
        {"live host, headless", {"--headless"}},
        {"live host, window", {"--window"}},
        {"virtual PC (script), headless", {"--script", (work / "run.txt").string()}},
        {"virtual PC (script), window", {"--script", (work / "run.txt").string(), "--window"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.extra;
        args.insert(args.end(), common.begin(), common.end());
        long kb = peakKilobytes(args);
        if (kb < 0)
            std::printf("%-32s failed\n", c.name);
        else
            std::printf("%-32s peak RSS %.1f MiB\n", c.name, kb / 1024.0);
    }
    fs::remove_all(work);
    return 0;
}
