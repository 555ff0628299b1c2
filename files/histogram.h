// The hourly histogram of the day's counts.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

// The 24 bars from hourlyCounts; touches no file.
void drawHourlyHistogram(Machine& pc, AppState& app);

// Reads the day's hourly file into hourlyCounts, draws the bars from it and restores
// hourCount from the whole count in the line of currentHour (0 for "?"; a figure that cannot be
// read stops the station, IoFailure 106).
void reloadHourlyHistogram(Machine& pc, AppState& app);

// Echoes per pixel for the counts seen so far: 1 while none exceeds 50, otherwise the larger
// of count / 50 and the maximum remembered in `scaleMax`, which it raises.
void applyScaleRule(double& scale, double& scaleMax, EchoCount count);

// The count text of line `k` of an hourly file, taken by position: characters 3 to 6 for
// lines 0 to 9, 4 to 7 from line 10 on (so a count of 12345 reads as 1234).
std::string_view positionalCount(std::string_view line, int k);

}  // namespace pk7
