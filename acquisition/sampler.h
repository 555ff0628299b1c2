// The interface sampler: a sampling window of modem status reads, the interface power-up and the
// pre-scan's reference level.
#pragma once

#include <cstdint>

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

// Trace points the pre-scan samples before the first scan.
inline constexpr int PRE_SCAN_WINDOWS = 5;

// What a sampling window reads: its length in the settings, the interface's port.
struct SamplingParts {
    const Settings& settings;
    const InterfaceState& port;

    static SamplingParts of(const AppState& app) { return {app, app}; }
};

// The number of rising CTS edges (reads of exactly 0x11) in ceil(samplingCount) reads, at most 255.
int sampleWindow(Machine& pc, const SamplingParts& parts);

void powerUpInterface(Machine& pc, const InterfaceState& port);

// The mean of the pre-scan's levels (the first PRE_SCAN_WINDOWS of traceLevels).
double preScanAverage(const TraceState& trace);

// Both thresholds brought into 0..MAX_THRESHOLD.
void clampThresholds(Settings& settings);

}  // namespace pk7
