// The end-of-scan work: scan index, scan time, periodic save, reference level, clock checks.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/app_state.h"
#include "platform/machine.h"

namespace pk7 {

enum class ScanTimePatch { Without, With };

// Continue, or Recalibrate when the scan's mean level reached 255.
Flow endOfScan(Machine& pc, AppState& app);

void measureScanTime(Machine& pc, AppState& app);

void drawScanTime(Machine& pc, AppState& app, ScanTimePatch patch);

void drawFlux(Machine& pc, AppState& app);

void showSignalLost(Machine& pc, AppState& app);

}  // namespace pk7
