// Date-based file names and the day rollover.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/app_state.h"
#include "platform/machine.h"

namespace pk7 {

void computeDayNames(Machine& pc, AppState& app);

void drawDateLabel(Machine& pc, AppState& app);

void prepareDayFiles(Machine& pc, AppState& app);

}  // namespace pk7
