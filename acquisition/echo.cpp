#include "acquisition/echo.h"

#include <limits>

#include "state/echo_band.h"

namespace pk7 {

bool isEchoPoint(const TraceState& trace, const Settings& settings) {
    return !echoBandOf(trace, settings).holds(trace.currentLevel);
}

EchoOutcome detectEcho(const TraceState& trace, const Settings& settings) {
    if (isEchoPoint(trace, settings))
        return {.newEcho = trace.deadTimeLeft == 0,
                .inEcho = true,
                .deadTimeLeft = settings.delayPoints};
    const auto left =
        static_cast<std::int16_t>(trace.deadTimeLeft > 1 ? trace.deadTimeLeft - 1 : 0);
    return {.newEcho = false, .inEcho = left != 0, .deadTimeLeft = left};
}

void countNewEcho(CountState& counts) {
    // Counts go on from stored figures, so even a wide counter is kept from wrapping.
    if (counts.hourCount < std::numeric_limits<EchoCount>::max()) ++counts.hourCount;
    if (counts.tenMinuteCount < std::numeric_limits<EchoCount>::max()) ++counts.tenMinuteCount;
    counts.hourlyCounts[static_cast<std::size_t>(counts.currentHour)] = counts.hourCount;
}

}  // namespace pk7
