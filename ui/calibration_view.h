// The screen of the sampling window's calibration.
#pragma once

#include "platform/graphics.h"
#include "state/app_state.h"

namespace pk7 {

// The emptied work area with the black trace window, the waiting text, the title with the
// window's limit and the reference level mark; leaves the drawing colour red.
void drawCalibrationScreen(Graphics& gfx, const Settings& settings, const TraceState& trace,
                           const ScreenImages& images);

// The trace window emptied for the next calibration scan: the mid-scale line at level 127 and
// the waiting text; leaves the drawing colour red.
void drawCalibrationScanWrap(Graphics& gfx, const Settings& settings, const TraceState& trace,
                             const ScreenImages& images);

// The window's reads, rounded, right-aligned at (450,75) over a light grey patch; leaves the
// drawing colour black.
void drawSamplingCount(Graphics& gfx, const Settings& settings);

// The trace window emptied, the reference mark covered, the control panel emptied.
void drawCalibrationEnd(Graphics& gfx, const TraceState& trace, const ScreenImages& images);

}  // namespace pk7
