// The signal trace window: band lines, dead-time bar, trace segments, drawn at the trace places
// of state/screen_layout.h.
#pragma once

#include "platform/graphics.h"
#include "state/app_state.h"
#include "state/screen_layout.h"

namespace pk7 {

// A horizontal line across the window at `level`, in the current drawing colour, drawn only
// when the level lies strictly between 0 and 255 (the threshold lines and their erasing).
void drawLevelLine(Graphics& gfx, int level);

// Threshold lines in magenta (where their levels lie strictly inside 0..255), then the
// reference line in light blue, always.
void drawBandLines(Graphics& gfx, const TraceState& trace, const Settings& settings);

// The dead-time bar: delayPoints pixels long on row 352 with a tick on rows 351..353 at each
// end, in `colour`.
void drawDelayMarker(Graphics& gfx, const Settings& settings, int colour);

// The line from (prevTracePos, prevLevel) to (tracePos, currentLevel) in the current colour.
void drawTraceSegment(Graphics& gfx, const TraceState& trace);

}  // namespace pk7
