// The signal trace window: band lines, dead-time bar, trace segments. A trace position p is
// drawn at x = p + 30, a level v at y = v + 100 (level 0 is the top row).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

inline constexpr int TRACE_LEFT_X = 30;
inline constexpr int TRACE_RIGHT_X = 285;
inline constexpr int TRACE_TOP_Y = 100;

// A horizontal line across the window at `level`, in the current drawing colour, drawn only
// when the level lies strictly between 0 and 255 (the threshold lines and their erasing).
void drawLevelLine(Machine& pc, int level);

// Threshold lines in magenta (where their levels lie strictly inside 0..255), then the
// reference line in light blue, always.
void drawBandLines(Machine& pc, AppState& app);

// The dead-time bar: delayPoints pixels long on row 352 with a tick on rows 351..353 at each
// end, in `colour`.
void drawDelayMarker(Machine& pc, AppState& app, int colour);

// The line from (prevTracePos, prevLevel) to (tracePos, currentLevel) in the current colour.
void drawTraceSegment(Machine& pc, AppState& app);

}  // namespace pk7
