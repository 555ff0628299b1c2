// The control panels: thresholds, delay, save interval, RAW switch.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

enum class ThresholdSide { High, Low };

inline constexpr double GAUGE_SCALE = 0.68;  // gauge pixels per threshold unit

// Both threshold boxes with their labels, values and gauges, and both threshold lines in the
// trace window (magenta). Leaves the drawing colour light green.
void drawThresholdPanel(Machine& pc, AppState& app);

// The bar of one box, rows 220 - round(value * GAUGE_SCALE) through 220 (row 220 even for 0):
// blue draws, white erases.
void drawThresholdGauge(Machine& pc, AppState& app, ThresholdSide which, int value, int colour);

// The value patch over the old number, then the threshold of `which` in blue at (x, y).
void showThresholdValue(Machine& pc, AppState& app, ThresholdSide which, int x, int y);

// The delay box with the dead time in seconds and, when it is positive, the resulting count
// per hour; then saves the settings.
void drawDelayPanel(Machine& pc, AppState& app);

// Recomputes scansPerSave and draws the four save-interval choices with the current one
// marked; does nothing at all while the scan time is not known.
void drawSaveIntervalPanel(Machine& pc, AppState& app);

// The RAW check box at (490,228), with its "X" when recording is on.
void drawRawCheckBox(Machine& pc, AppState& app);

}  // namespace pk7
