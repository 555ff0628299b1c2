/*
 * Reads a time by fixed character positions, from the date down to the milliseconds, and turns it
 * into a millisecond count. Each optional part is looked at only when the text is long enough to
 * hold more, and parts left out count as 0.
 */
#include "files/record_time.h"

#include "files/day_files.h"
#include "files/event_record.h"

namespace pk7 {

namespace {

// Exactly `count` digits are needed, so a sign, a space or a text that ends too soon gives
// nothing.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::optional<std::int64_t> parseRecordTime(std::string_view text) {
    // Dropped first, so that the length tests below see the same text with or without it.
    if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) text.remove_suffix(1);
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    // The day's digits prove that ten characters exist, so positions 4 and 7 can be read after
    // them.
    if (!year || !month || !day || text[4] != '-' || text[7] != '-') return std::nullopt;
    // The month is checked before daysInMonth is asked about it. 2023-02-29 is refused here.
    if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month))
        return std::nullopt;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    if (text.size() > 10) {
        if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return std::nullopt;
        const auto h = digits(text, 11, 2), m = digits(text, 14, 2);
        if (!h || !m || text.size() < 16 || text[13] != ':' || *h > 23 || *m > 59)
            return std::nullopt;
        hour = *h;
        minute = *m;
        if (text.size() > 16) {
            const auto s = digits(text, 17, 2);
            if (text[16] != ':' || !s || *s > 59) return std::nullopt;
            second = *s;
            if (text.size() > 19) {
                const auto ms = digits(text, 20, 3);
                // The fraction is three digits and ends the text: ".5" or ".1234" is refused.
                if (text[19] != '.' || !ms || text.size() != 23) return std::nullopt;
                millisecond = *ms;
            }
        }
    }
    return civilTimeMs(*year, *month, *day, hour, minute, second, millisecond);
}

}  // namespace pk7
