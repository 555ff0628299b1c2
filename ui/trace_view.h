// The signal trace window: band lines, dead-time bar, trace segments, drawn at the trace places
// of state/screen_layout.h.
#pragma once

#include "platform/graphics.h"
#include "state/app_state.h"
#include "state/echo_band.h"
#include "state/screen_layout.h"

namespace pk7 {

// How a trace segment is drawn: red during the calibration; in the acquisition light red in an
// echo and its dead time, light green otherwise (the pre-scan's points too).
enum class TraceLook { Calibration, NoEcho, InEcho };

// A horizontal line across the window at `level`, in the current drawing colour, drawn only
// when the level lies strictly between 0 and 255 (the threshold lines and their erasing).
void drawLevelLine(Graphics& gfx, int level);

// Both threshold lines, at the band's edges, in magenta (where their levels lie strictly inside
// 0..255).
void drawThresholdLines(Graphics& gfx, const EchoBand& band);

// The threshold lines, then the reference line in light blue, always.
void drawBandLines(Graphics& gfx, const EchoParts& parts);

// The dead-time bar: delayPoints pixels long on row 352 with a tick on rows 351..353 at each
// end, in `colour`.
void drawDelayMarker(Graphics& gfx, const Settings& settings, int colour);

// The line from (prevTracePos, prevLevel) to (tracePos, currentLevel) in the colour of `look`,
// which it leaves as the drawing colour.
void drawTraceSegment(Graphics& gfx, const TraceState& trace, TraceLook look);

}  // namespace pk7
