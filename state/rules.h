// Number rules of the station that more than one layer applies.
#pragma once

#include <cstdint>

#include "state/numbers.h"

namespace pk7 {

// The echo margins above and below the reference level: 0..MAX_THRESHOLD, and the value a
// setting out of that range, or a new port, starts from.
inline constexpr int MAX_THRESHOLD = 120;
inline constexpr std::int16_t DEFAULT_THRESHOLD = 70;

constexpr bool thresholdInRange(int value) {
    return value >= 0 && value <= MAX_THRESHOLD;
}

// A threshold moved past either end of its range stops there.
constexpr int clampedThreshold(int value) {
    return value < 0 ? 0 : value > MAX_THRESHOLD ? MAX_THRESHOLD : value;
}

// The echo dead time in trace points.
inline constexpr int MAX_DELAY_POINTS = 255;

// The ten-minute slot of a clock time, 0 (00:00-00:09) to 143 (23:50-23:59).
constexpr std::int16_t tenMinuteSlotOf(int hour, int minute) {
    return static_cast<std::int16_t>(hour * 6 + minute / 10);
}

// The hour a ten-minute slot lies in.
constexpr int hourOfSlot(int slot) {
    return slot / 6;
}

// Scans between two periodic saves of the hourly file: round(60 * saveInterval / scanTime), a
// scan time of 0 counting as one second.
inline std::int16_t scansPerSaveFor(int saveIntervalMinutes, int scanTimeSeconds) {
    const int scanSeconds = scanTimeSeconds == 0 ? 1 : scanTimeSeconds;
    return static_cast<std::int16_t>(roundHalfAway(60.0 * saveIntervalMinutes / scanSeconds));
}

}  // namespace pk7
