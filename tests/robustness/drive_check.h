// An independent look at a station's drive C: every file the program keeps is whole (its line
// count, CR LF after every line, each line in its format), and the stored hourly counts, so two
// looks can be compared. Used after a process was killed, after injected I/O failures and after
// long runs.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pk7::robustness {

// "DDMMYYYY HH" (an hour) or "DDMMYYYY sNNN" (a ten-minute slot) -> its stored text: a count in
// decimal or "?".
using StoredCounts = std::map<std::string, std::string>;

struct DriveLook {
    std::vector<std::string> faults;       // "file: what is wrong", empty when all is whole
    StoredCounts hourlyCounts;             // every line of every .sta and .sht file
    std::vector<std::string> temporaries;  // rewrites a kill interrupted before their rename
    // "raw DDMMYYHH.RAW" -> the raw file's length in bytes (saved with the counts: a raw file
    // never gets shorter), and the end of the last whole scan its index file names (0: none).
    StoredCounts rawSizes;
    std::map<std::string, unsigned long long> rawIndexedEnd;
    int filesChecked = 0;
};

DriveLook lookAtDrive(const std::filesystem::path& driveC);

// After a kill: the bytes each raw file gained since `before` (its saved sizes) all belong to
// scans its index names. A kill may only come between a scan's bytes and its index line, which
// leaves exactly one whole scan without its line; the scan in progress never reaches the file.
std::vector<std::string> rawBytesWithoutIndex(const StoredCounts& before, const DriveLook& now);

// Hours and slots whose stored count went down, or whose count turned into "?" or vanished.
std::vector<std::string> countsThatWentDown(const StoredCounts& before, const StoredCounts& after);

// Every day row of every monthly report against the day files as they stand now: holds after a
// clean exit, when the reports were written last.
std::vector<std::string> reportsAgainstDayFiles(const std::filesystem::path& driveC);

// Ten-minute slots 6h..6h+5 of a day summed against the day's hour h, for every hour whose line
// and six slot lines all hold counts: holds for a run that was never interrupted.
std::vector<std::string> slotsAgainstHours(const std::filesystem::path& driveC);

StoredCounts readStoredCounts(const std::filesystem::path& file);
void writeStoredCounts(const std::filesystem::path& file, const StoredCounts& counts);

}  // namespace pk7::robustness
