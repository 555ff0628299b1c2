// The texts of the station's web pages, built from a snapshot (pure).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/station_board.h"

namespace pk7 {

// /status.json: one object; the README lists its fields.
std::string statusJson(const StationStatus& status);
// What /metrics tells of the process and the host, read when the page is asked for.
struct ProcessFigures {
    double cpuSeconds = 0;                      // user and system
    std::optional<double> startTimeSeconds;     // Unix time the process started
    std::optional<std::int64_t> residentBytes;  // resident memory
    std::optional<int> openFds;                 // open file descriptors
    std::optional<std::int64_t> lastUpload;     // Unix time of pk7-rmob's last upload
};

// /metrics in the Prometheus text format.
std::string metricsText(const StationStatus& status, const ProcessFigures& process);
// / : the page itself, with no outside resources; it polls /status.json and /screen.png.
std::string_view indexHtml();

}  // namespace pk7
