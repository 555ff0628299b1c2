// The hourly histogram of the day's counts.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/app_state.h"
#include "platform/machine.h"

namespace pk7 {

void drawHourlyHistogram(Machine& pc, AppState& app);

void reloadHourlyHistogram(Machine& pc, AppState& app);

}  // namespace pk7
