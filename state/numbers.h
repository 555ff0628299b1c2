// Number rules shared by every layer: rounding to the nearest integer with halves away from
// zero, and the decimal forms the screens and files use.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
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
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
    return digits;
}

// `value` in decimal with a "0" in front from 0 to 9: the days, months, hours of file names.
inline std::string twoDigits(int value) {
    return value >= 0 && value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

// `value` with `decimals` digits after the point (0 to 6), the exact binary value rounded with
// halves away from zero: 1.125 -> "1.13", -0.005 -> "-0.01". Not finite gives 0.
inline std::string fixedDecimals(double value, int decimals) {
    if (!std::isfinite(value)) value = 0;
    if (decimals < 0) decimals = 0;
    if (decimals > 6) decimals = 6;
    // Enough digits that the text is the exact value of the double, which decides a tie.
    char exact[400];
    std::snprintf(exact, sizeof exact, "%.*f", decimals + 60, std::fabs(value));
    std::string digits(exact);
    const std::size_t point = digits.find('.');
    std::string kept =
        digits.substr(0, point) + digits.substr(point + 1, static_cast<std::size_t>(decimals));
    if (digits[point + 1 + static_cast<std::size_t>(decimals)] >= '5') {
        std::size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
        if (i == 0) {
            kept.insert(kept.begin(), '1');
        } else {
            ++kept[i - 1];
        }
    }
    std::string out;
    if (value < 0 && kept.find_first_not_of('0') != std::string::npos) out += '-';
    const std::size_t whole = kept.size() - static_cast<std::size_t>(decimals);
    out.append(kept, 0, whole);
    if (decimals > 0) {
        out += '.';
        out.append(kept, whole, std::string::npos);
    }
    return out;
}

}  // namespace pk7
