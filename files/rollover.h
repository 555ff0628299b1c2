// The hour change and the month rollover.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

void handleHourChange(Machine& pc, AppState& app);

}  // namespace pk7
