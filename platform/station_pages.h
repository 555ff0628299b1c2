// The texts of the station's web pages, built from a snapshot (pure).
#pragma once

#include <string>
#include <string_view>

#include "platform/station_board.h"

namespace pk7 {

// /status.json: one object; the field list is in platform/README.md.
std::string statusJson(const StationStatus& status);
// /metrics in the Prometheus text format; `cpuSeconds` is the process's processor time.
std::string metricsText(const StationStatus& status, double cpuSeconds);
// / : the page itself, with no outside resources; it polls /status.json and /screen.png.
std::string_view indexHtml();

}  // namespace pk7
