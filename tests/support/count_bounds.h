// What a default station (the default box, thresholds 70 and 70, the dead time of 10 points)
// must count, held by the tests and stated in the README ("How many echoes the station
// counts"), set from pk7_bench_count_accuracy's figures over 72 hours: all echoes over 2 s
// counted, one false count in 72 hours, an hour's count 26 % to 100 % of the echoes made.
#pragma once

#include <cmath>
#include <cstdint>

namespace pk7::test {

// Echoes over 2 s (overdense trails) counted, at least this share of those made.
inline constexpr double MIN_SHARE_COUNTED_OVER_2S = 0.90;
// Counts with no echo behind them, at most this many an hour on average (a box with no echoes).
inline constexpr double MAX_FALSE_COUNTS_PER_HOUR = 0.1;
// One clock hour's count against the echoes the box made in it: never more than those made
// plus HOUR_EXTRA_COUNTS, never fewer than HOUR_MIN_SHARE of them less HOUR_MISSING_SLACK.
inline constexpr std::int64_t HOUR_EXTRA_COUNTS = 2;
inline constexpr double HOUR_MIN_SHARE = 0.20;
inline constexpr std::int64_t HOUR_MISSING_SLACK = 2;

inline bool hourCountWithinBounds(std::int64_t made, std::int64_t counted) {
    const auto fewest =
        static_cast<std::int64_t>(std::floor(HOUR_MIN_SHARE * static_cast<double>(made))) -
        HOUR_MISSING_SLACK;
    return counted <= made + HOUR_EXTRA_COUNTS && counted >= fewest;
}

}  // namespace pk7::test
