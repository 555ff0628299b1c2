/*
 * Classifies a sampled point against the band and counts new echoes; detectEcho changes no state,
 * so its caller must store the returned deadTimeLeft before testing the next point.
 */
#include "acquisition/echo.h"

#include <limits>

#include "state/echo_band.h"

namespace pk7 {

bool isEchoPoint(const EchoParts& parts) {
    return !echoBandOf(parts).holds(parts.trace.currentLevel);
}

EchoOutcome detectEcho(const EchoParts& parts) {
    const TraceState& trace = parts.trace;
    if (isEchoPoint(parts))
        return {.newEcho = trace.deadTimeLeft == 0,
                .echoPoint = true,
                .inEcho = true,
                .deadTimeLeft = parts.settings.delayPoints};
    // With 10 left, nine quiet points return 9 down to 1 with inEcho still set; the tenth returns
    // 0, and an echo point after it is new.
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
