/*
 * Takes a port device text apart from its right end and turns a read time option into nanoseconds.
 * The name and options are views into the caller's text, which must outlive them. The lower limit
 * of parseReadTimeUs, 0.001 microseconds, is exactly the one nanosecond that readNsOf gives at the
 * least.
 */
#include "platform/private/device_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pk7 {

std::string_view trimmedSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

NamedOptions splitTrailingOptions(std::string_view text, bool (*isOption)(std::string_view item)) {
    NamedOptions out;
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t comma = text.rfind(',', end - 1);
        if (comma == std::string_view::npos) break;
        const std::string_view item = trimmedSpaces(text.substr(comma + 1, end - comma - 1));
        if (!isOption(item)) break;
        // Items are met from right to left, so each goes in at the front: for "X,a,b", b is met
        // first and a then lands before it.
        out.options.insert(out.options.begin(), item);
        end = comma;
    }
    out.name = text.substr(0, end);
    // An option with no name before it ("read=5" alone) is an option too.
    if (out.name.find(',') == std::string_view::npos && isOption(trimmedSpaces(out.name))) {
        out.options.insert(out.options.begin(), trimmedSpaces(out.name));
        out.name = {};
    }
    return out;
}

bool parseReadTimeUs(std::string_view value, double& readUs, std::string& error) {
    double number = 0;
    const char* end = value.data() + value.size();
    auto [ptr, ec] = std::from_chars(value.data(), end, number);
    // The ptr test refuses a number with anything after it, such as "5us"; readUs is left
    // untouched on failure.
    if (value.empty() || ec != std::errc() || ptr != end || !std::isfinite(number) ||
        number < 0.001 || number > 1e6) {
        error = "read needs microseconds from 0.001 to 1000000, not '" + std::string(value) + "'";
        return false;
    }
    readUs = number;
    return true;
}

std::int64_t readNsOf(double readUs) {
    return std::max<std::int64_t>(1, std::llround(readUs * 1000));
}

}  // namespace pk7
