// The calibration of the sampling window.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/app_state.h"
#include "platform/machine.h"

namespace pk7 {

enum class CalibrationEntry { FromConfiguration, Recalibration };

// Success gives Flow::Continue; otherwise InterfaceFailure or ShutdownPoint.
Flow calibrateSampling(Machine& pc, AppState& app, CalibrationEntry entry);

}  // namespace pk7
