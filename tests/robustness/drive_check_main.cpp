// pk7_drive_check DRIVE_C [--previous FILE] [--save FILE] [--clean-exit] [--killed]
// Says whether every file the station keeps on DRIVE_C is whole; with --previous, also that no
// hour or slot count stored there went down since the counts saved in FILE, nor a raw file got
// shorter; --save writes the counts and raw sizes for the next look; --clean-exit adds the checks
// that hold after a normal exit (monthly reports match the day files, ten-minute slots add up to
// their hours); --killed, after a kill, that every raw byte added since --previous belongs to a
// scan of its index. Exit code 0 when all holds.
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/robustness/drive_check.h"

int main(int argc, char** argv) {
    using namespace pk7::robustness;
    if (argc < 2) {
        std::fprintf(
            stderr, "usage: %s DRIVE_C [--previous FILE] [--save FILE] [--clean-exit] [--killed]\n",
            argv[0]);
        return 2;
    }
    const std::filesystem::path drive = argv[1];
    std::string previous, save;
    bool cleanExit = false;
    bool killed = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--previous") == 0 && i + 1 < argc) {
            previous = argv[++i];
        } else if (std::strcmp(argv[i], "--save") == 0 && i + 1 < argc) {
            save = argv[++i];
        } else if (std::strcmp(argv[i], "--clean-exit") == 0) {
            cleanExit = true;
        } else if (std::strcmp(argv[i], "--killed") == 0) {
            killed = true;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }

    DriveLook look = lookAtDrive(drive);
    std::vector<std::string> faults = look.faults;
    StoredCounts stored = look.hourlyCounts;
    stored.insert(look.rawSizes.begin(), look.rawSizes.end());
    if (!previous.empty() && std::filesystem::exists(previous)) {
        const StoredCounts before = readStoredCounts(previous);
        for (const auto& lost : countsThatWentDown(before, stored))
            faults.push_back("count went down: " + lost);
        if (killed)
            for (const auto& fault : rawBytesWithoutIndex(before, look)) faults.push_back(fault);
    }
    if (cleanExit) {
        for (const auto& fault : reportsAgainstDayFiles(drive)) faults.push_back(fault);
        for (const auto& fault : slotsAgainstHours(drive)) faults.push_back(fault);
    }
    if (!save.empty()) writeStoredCounts(save, stored);

    for (const auto& fault : faults) std::printf("FAULT %s\n", fault.c_str());
    for (const auto& temporary : look.temporaries) std::printf("temporary %s\n", temporary.c_str());
    std::printf("%s: %d files, %zu hour and slot counts, %zu unfinished rewrites, %zu faults\n",
                faults.empty() ? "whole" : "DAMAGED", look.filesChecked, look.hourlyCounts.size(),
                look.temporaries.size(), faults.size());
    return faults.empty() ? 0 : 1;
}
