// What the screen shows of the day: the date under the histogram, the trace window's frame
// and the histogram's ticks.
#pragma once

#include "platform/graphics.h"
#include "state/app_state.h"

namespace pk7 {

// Paints the strip under the histogram light grey, where the date label goes.
void clearDateStrip(Graphics& gfx);

// dateLabel in black, centred on x = 320 in the strip.
void drawCentredDateLabel(Graphics& gfx, const DayFiles& names);

// Clears the date strip and draws dateLabel centred on x = 320.
void drawDateLabel(Graphics& gfx, const DayFiles& names);

// The white frame of the trace window, then the date strip cleared and the histogram's scale
// ticks beside it.
void drawTraceFrameAndTicks(Graphics& gfx);

}  // namespace pk7
