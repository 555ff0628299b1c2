// A long run of the whole station on the virtual PC: days of acquisition with recording on,
// looked at every virtual midnight (peak resident memory of the day, open file handles) and at
// the end (every day file, every monthly report, every file whole).
#pragma once

#include <string>
#include <vector>

#include "platform/virtual/virtual_pc.h"

namespace pk7::robustness {

struct SoakOptions {
    CivilDateTime start{2004, 2, 27, 0, 0, 0};
    int days = 32;
    std::string com1 = "sim:seed=7";
    bool recordRaw = true;
    bool checkMemory = true;  // off under the sanitizers, whose own bookkeeping grows
};

struct SoakDay {
    CivilDateTime date;      // the day that just ended
    long peakKilobytes = 0;  // highest resident set during that day
    int openFiles = 0;       // file descriptors open at its end
    int echoes = 0;          // the day's hourly counts added up
};

struct SoakResult {
    int exitCode = -1;
    double wallSeconds = 0;
    std::vector<SoakDay> days;
    bool peakPerDay = false;  // false: the kernel cannot reset the peak; figures are run peaks
    std::vector<std::string> faults;
};

SoakResult runSoak(const SoakOptions& options);

// The table of a result, one line a day, and a summary line.
std::string soakTable(const SoakResult& result);

}  // namespace pk7::robustness
