// The end-of-scan work: scan index, scan time, periodic save, reference level, clock checks.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

enum class ScanTimePatch { Without, With };

// Continue, or Recalibrate when the scan's mean level reached 255.
Flow endOfScan(Machine& pc, AppState& app);

// The timed scan's length in seconds since scanStartSeconds, across midnight too; sets
// scanTime, pointPeriod and the dead time of 10 points, and redraws what depends on them.
void measureScanTime(Machine& pc, AppState& app);

// Black "Scan Time : Ns" at (325,310); With first blits countersPatch at (477,300).
void drawScanTime(Machine& pc, AppState& app, ScanTimePatch patch);

// The flux value in blue at (370,290) over its patch; nothing while the About panel is open.
void drawFlux(Machine& pc, AppState& app);

// The light red warning in the trace window and a beep.
void showSignalLost(Machine& pc, AppState& app);

}  // namespace pk7
