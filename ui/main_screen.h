// The fixed main screen and the small painting helpers.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/app_state.h"
#include "platform/machine.h"

namespace pk7 {

void buildMainScreen(Machine& pc, AppState& app);

void drawFrames(Machine& pc, AppState& app);

void paintBackground(Machine& pc);

void clearWorkArea(Machine& pc);

void clearStatusMessage(Machine& pc);

}  // namespace pk7
