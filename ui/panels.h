// The control panels: thresholds, delay, save interval, RAW switch.
#pragma once

#include "platform/graphics.h"
#include "state/app_state.h"
#include "state/echo_band.h"
#include "ui/buttons.h"

namespace pk7 {

// An arrow of a threshold box: the threshold one up, or one down.
enum class ThresholdStep { Up, Down };

inline constexpr double GAUGE_SCALE = 0.68;  // gauge pixels per threshold unit

// The empty threshold boxes and the RAW check box, as the panel stands before the acquisition
// fills it.
void drawEmptyPanels(Graphics& gfx, const ScreenImages& images);

// Both threshold boxes with their labels, values and gauges, and both threshold lines in the
// trace window (magenta). Leaves the drawing colour light green.
void drawThresholdPanel(Graphics& gfx, const Settings& settings, const TraceState& trace,
                        const ScreenImages& images);

// The bar of one box, rows 220 - round(value * GAUGE_SCALE) through 220 (row 220 even for 0):
// blue draws, white erases.
void drawThresholdGauge(Graphics& gfx, ThresholdSide which, int value, int colour);

// After a step of one of its arrows: the value patch over the old number, then the threshold of
// `which` in blue at the place that arrow writes it.
void showThresholdValue(Graphics& gfx, const Settings& settings, const ScreenImages& images,
                        ThresholdSide which, ThresholdStep step);

// One arrow of a threshold box, pressed or released.
void drawThresholdArrow(Graphics& gfx, const ScreenImages& images, ThresholdSide which,
                        ThresholdStep step, ButtonLook look);

// The delay box with the dead time in seconds and, when it is positive, the resulting count
// per hour.
void drawDelayPanel(Graphics& gfx, const Settings& settings, const ScreenImages& images);

// The four save-interval choices with the current one marked; nothing at all while the scan
// time is not known.
void drawSaveIntervalPanel(Graphics& gfx, const Settings& settings, const TraceState& trace,
                           const ScreenImages& images);

// The RAW check box, with its mark when recording is on.
void drawRawCheckBox(Graphics& gfx, const Settings& settings, const ScreenImages& images);

// The black "X" of the RAW check box.
void drawRawMark(Graphics& gfx);

}  // namespace pk7
