// The echo band around the reference level, and the two thresholds that set its edges: the one
// rule the echo test, the trace window, the threshold panel and its arrows follow.
#pragma once

#include <cstdint>

#include "state/app_state.h"

namespace pk7 {

// The high threshold sets the edge below the reference level (drawn above the reference line),
// the low threshold the edge above it.
enum class ThresholdSide { High, Low };

// The levels of the band's two edges. Both edges belong to the echo side: the band is strictly
// between them, and a level on an edge or beyond it is an echo point.
struct EchoBand {
    int highEdge = 0;  // referenceLevel - highThreshold
    int lowEdge = 0;   // referenceLevel + lowThreshold

    constexpr bool holds(int level) const { return level > highEdge && level < lowEdge; }
    constexpr int edge(ThresholdSide side) const {
        return side == ThresholdSide::High ? highEdge : lowEdge;
    }
};

constexpr EchoBand echoBandAround(int referenceLevel, int highThreshold, int lowThreshold) {
    return {.highEdge = referenceLevel - highThreshold, .lowEdge = referenceLevel + lowThreshold};
}

// What the echo test and the band read: the point and the reference of the trace, the
// thresholds and the dead time of the settings.
struct EchoParts {
    const TraceState& trace;
    const Settings& settings;

    static EchoParts of(const AppState& app) { return {app, app}; }
};

constexpr EchoBand echoBandOf(const EchoParts& parts) {
    return echoBandAround(parts.trace.referenceLevel, parts.settings.highThreshold,
                          parts.settings.lowThreshold);
}

constexpr std::int16_t& thresholdOf(Settings& settings, ThresholdSide side) {
    return side == ThresholdSide::High ? settings.highThreshold : settings.lowThreshold;
}
constexpr std::int16_t thresholdOf(const Settings& settings, ThresholdSide side) {
    return side == ThresholdSide::High ? settings.highThreshold : settings.lowThreshold;
}

inline constexpr ThresholdSide THRESHOLD_SIDES[] = {ThresholdSide::High, ThresholdSide::Low};

// Both thresholds at DEFAULT_THRESHOLD, as a new port has them.
constexpr void setDefaultThresholds(Settings& settings) {
    for (ThresholdSide side : THRESHOLD_SIDES) thresholdOf(settings, side) = DEFAULT_THRESHOLD;
}

}  // namespace pk7
