// The signal trace window: band lines, dead-time bar, trace segments.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/app_state.h"
#include "platform/machine.h"

namespace pk7 {

void drawBandLines(Machine& pc, AppState& app);

void drawDelayMarker(Machine& pc, AppState& app, int colour);

void drawTraceSegment(Machine& pc, AppState& app);

}  // namespace pk7
