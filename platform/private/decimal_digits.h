// A whole number written as decimal digits alone, shared by the option and script parsers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pk7 {

// `text` as digits only (no sign, no blank), at most `maxDigits` (up to 18) of them, from
// `lowest` to `highest`; nothing otherwise.
constexpr std::optional<std::int64_t> parseDigits(std::string_view text, std::size_t maxDigits,
                                                  std::int64_t lowest, std::int64_t highest) {
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < lowest || value > highest) return std::nullopt;
    return value;
}

// A TCP port, PORT from `lowest` (0 or 1) to 65535.
constexpr std::optional<int> parsePortNumber(std::string_view text, int lowest) {
    const auto value = parseDigits(text, 5, lowest, 65535);
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
}

}  // namespace pk7
