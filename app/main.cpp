// Pelkorv7: the host reads its options, builds the emulated PC (live or virtual) and runs the
// program on it.
#include "core/program.h"
#include "platform/host.h"

int main(int argc, char** argv) {
    return pk7::runHosted(argc, argv, pk7::runPelkorv7);
}
