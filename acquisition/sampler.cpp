/*
 * Turns a window of port reads into one level, powers up the interface, and derives the pre-scan
 * mean and the bounded thresholds.
 */
#include "acquisition/sampler.h"

#include <cmath>

#include "state/echo_band.h"

namespace pk7 {

namespace {

constexpr int LEVEL_CEILING = 255;
constexpr int POWER_UP_PAUSE_MS = 1000;

}  // namespace

int sampleWindow(Machine& pc, const SamplingParts& parts) {
    const Settings& settings = parts.settings;
    // A real read counter compared with samplingCount makes ceil(samplingCount) reads; none
    // for 0 or less (and for a value that is not a number).
    if (!(settings.samplingCount > 0)) return 0;
    const double wanted = std::ceil(settings.samplingCount);
    // Converting a double beyond the int64 range is undefined, so huge or infinite counts are held
    // at 9e18; 128.2 gives 129 reads.
    const std::int64_t reads = wanted < 9.0e18 ? static_cast<std::int64_t>(wanted)
                                               : std::int64_t{9'000'000'000'000'000'000};
    const std::int64_t count = pc.ports->at(parts.port.portBase).countRisingEdges(reads);
    // Compared at 64 bits before narrowing, so a large count cannot wrap to a small or negative
    // level.
    return count > LEVEL_CEILING ? LEVEL_CEILING : static_cast<int>(count);
}

void powerUpInterface(Machine& pc, const InterfaceState& port) {
    pc.writeModemControl(port.portBase, MODEM_CONTROL_POWER_ON);
    pc.pauseMs(POWER_UP_PAUSE_MS);
}

double preScanAverage(const TraceState& trace) {
    int sum = 0;
    for (int i = 0; i < PRE_SCAN_WINDOWS; ++i)
        sum += trace.traceLevels[static_cast<std::size_t>(i)];
    // Dividing as double keeps the fraction: a sum of 648 gives 129.6, not 129.
    return sum / static_cast<double>(PRE_SCAN_WINDOWS);
}

void clampThresholds(Settings& settings) {
    for (ThresholdSide side : THRESHOLD_SIDES) {
        std::int16_t& threshold = thresholdOf(settings, side);
        threshold = static_cast<std::int16_t>(clampedThreshold(threshold));
    }
}

}  // namespace pk7
