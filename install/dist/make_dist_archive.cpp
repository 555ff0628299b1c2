// Build-time tool: make_dist_archive OUTPUT.zip MAIN_PROGRAM writes the distribution archive.
#include <iostream>

#include "install/dist/distribution.h"

// A wrong argument count ends with 2 before anything is read or written.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_dist_archive OUTPUT.zip MAIN_PROGRAM\n";
        return 2;
    }
    try {
        // distributionEntries runs before writeZipArchive is entered, so when it throws, the
        // archive is not touched.
        pk7::writeZipArchive(argv[1], pk7::distributionEntries(argv[2]));
    } catch (const std::exception& failure) {
        std::cerr << "make_dist_archive: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
