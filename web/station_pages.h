// The station's web pages: their texts, written from the field list (pure), and the board's
// pages that serve them.
#pragma once

#include <string>
#include <string_view>

#include "platform/live/process_figures.h"
#include "platform/station_board.h"
#include "web/station_status.h"

namespace pk7 {

// /status.json: one object; the README lists its fields.
std::string statusJson(const StationStatus& status);
// /metrics in the Prometheus text format.
std::string metricsText(const StationStatus& status, const ProcessFigures& process);
// / : the page itself, with no outside resources; it polls /status.json and /screen.png.
std::string_view indexHtml();
// The README's tables of the fields of /status.json and of the metrics of /metrics.
std::string fieldTableMarkdown();
std::string metricTableMarkdown();

// Adds /, /status.json and /metrics to the board's pages, from what was last published on it.
void offerStationPages(StationBoard& board);

}  // namespace pk7
