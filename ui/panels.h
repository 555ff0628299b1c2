// The control panels: thresholds, delay, save interval, RAW switch.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/app_state.h"
#include "platform/machine.h"

namespace pk7 {

enum class ThresholdSide { High, Low };

inline constexpr double GAUGE_SCALE = 0.68;

void drawThresholdPanel(Machine& pc, AppState& app);

void drawThresholdGauge(Machine& pc, AppState& app, ThresholdSide which, int value, int colour);

void showThresholdValue(Machine& pc, AppState& app, ThresholdSide which, int x, int y);

void drawDelayPanel(Machine& pc, AppState& app);

void drawSaveIntervalPanel(Machine& pc, AppState& app);

void drawRawCheckBox(Machine& pc, AppState& app);

}  // namespace pk7
