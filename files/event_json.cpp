/*
 * Writes events of the record as JSON text and reads times given from outside back into
 * milliseconds. A list is built from single rows, and each row from small helpers that format
 * numbers and escape texts. parseRecordTime goes the other way: it checks every part of the text
 * by position before civilTimeMs, which takes its arguments as they are, turns them into a time.
 */
#include "files/event_json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace pk7 {

namespace {

// The shortest text that reads back as the same double; JSON has no NaN or infinity.
std::string number(double value) {
    if (!std::isfinite(value)) return "null";
    // The shortest form of a double takes at most 24 characters, so to_chars cannot run out of
    // room here.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The record's texts are ASCII (times, days, directions); anything else is escaped anyway.
std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // Unsigned, or bytes from 0x80 up could be negative and fall under the control character
        // test.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Exactly `count` digits from `at`, with no sign or space. A text too short gives nothing, so
// callers may ask past its end.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// `month` must already be 1 to 12, since it indexes the table unchecked.
int daysInMonth(int year, int month) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[month - 1];
}

}  // namespace

// The keys and their order are the layout described in the header. Numbers go in bare; only time,
// direction and count_day are quoted.
std::string eventJson(const EchoEvent& e) {
    std::string row = "{\"id\":" + std::to_string(e.id);
    row += ",\"time\":" + jsonString(isoTimeText(e.timeMs));
    row += ",\"duration_points\":" + std::to_string(e.durationPoints);
    row += ",\"duration_s\":" + number(e.durationSeconds);
    row += ",\"peak\":" + std::to_string(e.peak);
    row += ",\"direction\":" + jsonString(directionText(e.direction));
    row += ",\"reference\":" + std::to_string(e.referenceLevel);
    row += ",\"high_threshold\":" + std::to_string(e.highThreshold);
    row += ",\"low_threshold\":" + std::to_string(e.lowThreshold);
    row += ",\"window_reads\":" + number(e.windowReads);
    row += ",\"point_s\":" + number(e.pointSeconds);
    row += ",\"scan\":" + std::to_string(e.scan);
    row += ",\"first_point\":" + std::to_string(e.firstPoint);
    row += ",\"count_day\":" + jsonString(e.countDay);
    row += ",\"count_hour\":" + std::to_string(e.countHour);
    row += ",\"hour_count\":" + std::to_string(e.hourCount);
    row += std::string(",\"complete\":") + (e.complete ? "true" : "false") + "}";
    return row;
}

std::string eventListJson(std::span<const EchoEvent> events) {
    if (events.empty()) return "[]\n";
    std::string text = "[\n";
    for (std::size_t i = 0; i < events.size(); ++i) {
        text += eventJson(events[i]);
        // The last row gets no comma, which JSON would refuse.
        text += i + 1 < events.size() ? ",\n" : "\n";
    }
    return text + "]\n";
}

std::optional<std::int64_t> parseRecordTime(std::string_view text) {
    if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) text.remove_suffix(1);
    // A day found at 8 and 9 proves at least ten characters, so the reads of text[4] and text[7]
    // on the next line stay inside.
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    if (!year || !month || !day || text[4] != '-' || text[7] != '-') return std::nullopt;
    // The month is tested before daysInMonth is called, and the order of the tests guarantees it.
    // "2003-02-29" is refused, "2004-02-29" is taken.
    if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month))
        return std::nullopt;
    // Parts left out count as zero, so a bare date means its midnight.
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
                // Exactly three decimals: ".234" is 234 ms, while ".2" or ".2345" is refused.
                if (text[19] != '.' || !ms || text.size() != 23) return std::nullopt;
                millisecond = *ms;
            }
        }
    }
    return civilTimeMs(*year, *month, *day, hour, minute, second, millisecond);
}

}  // namespace pk7
