// Pelkorv7: the host reads its options, builds the emulated PC (live or virtual), puts the
// station's pages on its board and runs the program on it.
#include "core/program.h"
#include "platform/host.h"
#include "web/station_pages.h"

int main(int argc, char** argv) {
    return pk7::runHosted(argc, argv, pk7::runPelkorv7, pk7::offerStationPages);
}
