// The interface sampler: a sampling window of modem status reads, the interface power-up and the
// pre-scan.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

// The number of rising CTS edges (reads of exactly 0x11) in ceil(samplingCount) reads, at most 255.
int sampleWindow(Machine& pc, const AppState& app);

void powerUpInterface(Machine& pc, AppState& app);

void preScan(Machine& pc, AppState& app);

}  // namespace pk7
