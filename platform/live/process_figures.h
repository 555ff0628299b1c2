// The figures of this process and the upload stamp, as /metrics gives them.
#pragma once

#include <cstdint>
#include <optional>

namespace pk7 {

struct ProcessFigures {
    double cpuSeconds = 0;                      // user and system
    std::optional<double> startTimeSeconds;     // Unix time the process started
    std::optional<std::int64_t> residentBytes;  // resident memory
    std::optional<int> openFds;                 // open file descriptors
    std::optional<std::int64_t> lastUpload;     // Unix time of pk7-rmob's last upload
};

// From /proc (processor time, start time, resident memory, open descriptors) and the upload
// stamp of the tools; a figure that cannot be read is left out.
ProcessFigures readProcessFigures();

}  // namespace pk7
