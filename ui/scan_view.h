// What the acquisition screen shows of the scan: the echo counters, the scan time, the flux and
// the lost-signal warning.
#pragma once

#include "platform/graphics.h"
#include "state/app_state.h"

namespace pk7 {

// The hour and ten-minute counters; nothing while the About panel covers them.
void drawCounters(Graphics& gfx, const CountState& counts, const Settings& settings,
                  const UiState& ui, const ScreenImages& images);

enum class ScanTimePatch { Without, With };

// Black "Scan Time : Ns" at (325,310); With first blits countersPatch at (477,300).
void drawScanTime(Graphics& gfx, const Settings& settings, const ScreenImages& images,
                  ScanTimePatch patch);

// The flux value in blue at (370,290) over its patch; nothing while the About panel is open.
void drawFlux(Graphics& gfx, const TraceState& trace, const UiState& ui,
              const ScreenImages& images);

// Black "Flux: " at (325,290), the label of the flux value.
void drawFluxLabel(Graphics& gfx);

// The flux value in blue at (370,290), on what is there (a panel just emptied).
void drawFluxText(Graphics& gfx, const TraceState& trace);

// The flux value in blue at (370,290) over its patch, whatever covers the panel.
void drawFluxValue(Graphics& gfx, const TraceState& trace, const ScreenImages& images);

// The light red warning in the trace window; leaves the drawing colour light red.
void drawSignalLost(Graphics& gfx, const Settings& settings);

}  // namespace pk7
