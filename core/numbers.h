// Number rules shared by every layer: rounding to the nearest integer with halves away from
// zero, and the decimal forms the screens and files use.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace pk7 {

// 2.5 -> 3, -2.5 -> -3, 0.4 -> 0. A value beyond the 64-bit range (a hand-edited setting)
// gives the nearest end of it, and NaN gives 0.
inline std::int64_t roundHalfAway(double value) {
    const double rounded = value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5);
    if (std::isnan(rounded)) return 0;
    if (rounded >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
    if (rounded < -0x1p63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

// `value` right-aligned in `width` characters with leading spaces, wider when it needs more.
inline std::string rightAligned(std::int64_t value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
    return digits;
}

}  // namespace pk7
