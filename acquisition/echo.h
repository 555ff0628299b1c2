// Echo detection and the echo counters.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/app_state.h"
#include "platform/machine.h"

namespace pk7 {

void detectEcho(Machine& pc, AppState& app);

void drawCounters(Machine& pc, AppState& app);

}  // namespace pk7
