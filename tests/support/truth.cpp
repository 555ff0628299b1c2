/*
 * Reads echo lines strictly, groups echoes by clock hour and pairs echoes with counts.
 * readTruthFile hands each line to parseTruthLine and keeps the refused ones as text, so a damaged
 * file shows up in badLines and does not stop the reading. matchCounts makes one greedy pass over
 * the echoes sorted by start, but reports its flags in the caller's order. Starts and counts are
 * in microseconds of the virtual clock, durations in milliseconds.
 */
#include "tests/support/truth.h"

#include <algorithm>
#include <charconv>
#include <fstream>

namespace pk7::test {

namespace {

constexpr VirtualTimeUs US_PER_HOUR = 3'600'000'000;

// The whole text must be the number: from_chars stops at the first foreign character, so "2x"
// fails on ptr != end, and a value too large for 64 bits fails on ec. A leading minus is accepted,
// a plus or a space is not.
bool readInt(std::string_view text, std::int64_t& value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

bool readDigits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::optional<TruthEcho> parseTruthLine(std::string_view line) {
    // getline removes only the LF, so the CR of a CR LF file is still here.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // YYYY-MM-DDTHH:MM:SS.mmmZ is 24 characters.
    if (line.size() < 28 || line.substr(24, 1) != ";") return std::nullopt;
    // At least 28 characters got this far: the stamp's 24, two semicolons and one digit for each
    // number. The fixed offsets below therefore stay inside the stamp.
    const std::string_view stamp = line.substr(0, 24);
    CivilDateTime when;
    int ms = 0;
    // isValidCivil comes last because it needs every field filled; it refuses dates such as 30
    // February, whose digits alone look right.
    if (!readDigits(stamp, 0, 4, when.year) || stamp[4] != '-' ||
        !readDigits(stamp, 5, 2, when.month) || stamp[7] != '-' ||
        !readDigits(stamp, 8, 2, when.day) || stamp[10] != 'T' ||
        !readDigits(stamp, 11, 2, when.hour) || stamp[13] != ':' ||
        !readDigits(stamp, 14, 2, when.minute) || stamp[16] != ':' ||
        !readDigits(stamp, 17, 2, when.second) || stamp[19] != '.' ||
        !readDigits(stamp, 20, 3, ms) || stamp[23] != 'Z' || !isValidCivil(when))
        return std::nullopt;
    const std::string_view rest = line.substr(25);
    const std::size_t semicolon = rest.find(';');
    if (semicolon == std::string_view::npos) return std::nullopt;
    std::int64_t duration = 0, depth = 0;
    // A third semicolon would stay in the depth's text and fail there. The depth's bounds also
    // keep the cast to int below from losing anything.
    if (!readInt(rest.substr(0, semicolon), duration) || duration < 0 ||
        !readInt(rest.substr(semicolon + 1), depth) || depth < -100 || depth > 100000)
        return std::nullopt;
    return TruthEcho{.startUs = toVirtualTime(when) + ms * 1000,
                     .durationMs = duration,
                     .depthPercent = static_cast<int>(depth)};
}

TruthFile readTruthFile(const std::filesystem::path& path) {
    TruthFile out;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Bad lines are numbered too, so "line N" is the line's place in the file, from 1. An
        // empty line counts as a bad one.
        ++number;
        if (auto echo = parseTruthLine(line)) {
            out.echoes.push_back(*echo);
        } else {
            out.badLines.push_back("line " + std::to_string(number) + ": " + line);
        }
    }
    return out;
}

VirtualTimeUs hourStartOf(VirtualTimeUs time) {
    // Rounds down, since the clock's whole hours are multiples of US_PER_HOUR: 14:59:59.999999
    // gives 14:00, and 15:00 gives itself.
    return time - time % US_PER_HOUR;
}

std::map<VirtualTimeUs, std::int64_t> echoesPerHour(const std::vector<TruthEcho>& echoes) {
    std::map<VirtualTimeUs, std::int64_t> out;
    for (const TruthEcho& echo : echoes) ++out[hourStartOf(echo.startUs)];
    return out;
}

DurationClass durationClassOf(std::int64_t durationMs) {
    // Both limits belong to Medium: 499 is Short, 500 and 2000 are Medium, 2001 is Long.
    if (durationMs < 500) return DurationClass::Short;
    if (durationMs <= 2000) return DurationClass::Medium;
    return DurationClass::Long;
}

std::string_view durationClassName(DurationClass c) {
    switch (c) {
        case DurationClass::Short:
            return "under 0.5 s";
        case DurationClass::Medium:
            return "0.5-2 s";
        case DurationClass::Long:
            return "over 2 s";
    }
    return "";
}

std::int64_t MatchResult::countedEchoes() const {
    return std::count(counted.begin(), counted.end(), true);
}

MatchResult matchCounts(const std::vector<TruthEcho>& echoes,
                        const std::vector<VirtualTimeUs>& countsAt, const MatchRule& rule) {
    MatchResult out;
    out.counted.assign(echoes.size(), false);
    // Echoes by start; the span of each: from its start to the end of the point after it
    // (the point holding the start ends at most one point later) and the dead time.
    std::vector<std::size_t> order(echoes.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The indices are sorted, not the echoes, so the flags can be set at the caller's positions.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return echoes[a].startUs < echoes[b].startUs;
    });
    // With points of 100,000 us and a delay of 10, the reach is 1,100,000 us. A negative delay
    // counts as 0, which leaves the one point.
    const auto reachUs =
        static_cast<VirtualTimeUs>(rule.pointUs * (1.0 + std::max(0, rule.delayPoints)));
    std::size_t first = 0;  // the earliest echo whose span may still hold a count
    for (VirtualTimeUs count : countsAt) {
        // An echo passed here is never looked at again. That holds only because counts come in
        // time order and all echoes have the same reach: what is too old for this count is too old
        // for the later ones.
        while (first < order.size() &&
               (out.counted[order[first]] || echoes[order[first]].startUs + reachUs < count))
            ++first;
        bool matched = false;
        for (std::size_t k = first; k < order.size(); ++k) {
            const TruthEcho& echo = echoes[order[k]];
            if (echo.startUs >= count) break;  // starts after the count's window ended
            if (out.counted[order[k]] || echo.startUs + reachUs < count) continue;
            // Taking the earliest echo leaves the later ones for later counts. With a reach of 1.1
            // s, echoes at 0 and 0.2 s and counts at 0.3 and 1.25 s both match; had the first
            // count taken the second echo, the other count would be false.
            out.counted[order[k]] = true;
            matched = true;
            break;
        }
        if (!matched) out.falseCounts.push_back(count);
    }
    return out;
}

}  // namespace pk7::test
