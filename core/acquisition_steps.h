// The steps of the acquisition: the calibration, the pre-scan, the echo test of each point and
// the end of each scan. Each asks acquisition/ for its decisions, and acts on them with the
// files and the screen.
#pragma once

#include "acquisition/echo.h"
#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

enum class CalibrationEntry { FromConfiguration, Recalibration };

// Adjusts samplingCount until a window's average level lies in (130, 135). Continue on success
// (settings saved, referenceLevel set); InterfaceFailure when the window would reach 60000 reads
// or fall below 0; ShutdownPoint on Esc, Alt+X or Alt+Q, keyCode holding it. A Recalibration
// skips the screen preparation and the interface power-up.
Flow calibrateSampling(Machine& pc, AppState& app, CalibrationEntry entry);

// Five windows before the first scan: their mean is the first reference level and flux.
void preScan(Machine& pc, AppState& app);

// The echo test of the point just sampled, and what a new echo brings: the counters, the beep
// when asked, the hourly file when every echo is saved, the hour's bar; returns the outcome,
// whose inEcho is how the point is drawn.
EchoOutcome countEchoPoint(Machine& pc, AppState& app);

// One point of the acquisition: its sampling window, the echo test with what a new echo brings
// (countEchoPoint), and the segment to it, light red in an echo and its dead time, light green
// otherwise. Returns the echo's outcome.
EchoOutcome acquireTracePoint(Machine& pc, AppState& app);

// Continue, or Recalibrate when the scan's mean level reached 255 (or a recalibration was
// asked for).
Flow endOfScan(Machine& pc, AppState& app);

// The timed scan's length in seconds since scanStartSeconds, across midnight too; sets
// scanTime, pointPeriod and the dead time of 10 points, and redraws what depends on them.
void measureScanTime(Machine& pc, AppState& app);

// The light red warning in the trace window and a beep.
void showSignalLost(Machine& pc, const Settings& settings);

}  // namespace pk7
