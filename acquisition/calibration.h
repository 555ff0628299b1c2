// The calibration of the sampling window.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

enum class CalibrationEntry { FromConfiguration, Recalibration };

// Adjusts samplingCount until a window's average level lies in (130, 135). Continue on success
// (settings saved, referenceLevel set); InterfaceFailure when the window would reach 60000 reads
// or fall below 0; ShutdownPoint on Esc, Alt+X or Alt+Q, keyCode holding it. A Recalibration
// skips the screen preparation and the interface power-up.
Flow calibrateSampling(Machine& pc, AppState& app, CalibrationEntry entry);

}  // namespace pk7
