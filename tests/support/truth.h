// The simulated box's truth file (one line per echo it made) read back, and matched against the
// echoes a station counted: what the benchmarks and the journey tests hold the counts to.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/virtual/virtual_pc.h"

namespace pk7::test {

struct TruthEcho {
    VirtualTimeUs startUs = 0;  // the echo's start on the station's clock
    std::int64_t durationMs = 0;
    int depthPercent = 0;  // change of the edge rate; negative when it falls
};

// "2004-01-05T14:03:07.250Z;420;-65", or nothing when the line is not one.
std::optional<TruthEcho> parseTruthLine(std::string_view line);

struct TruthFile {
    std::vector<TruthEcho> echoes;      // in the file's order, which is the order they were made
    std::vector<std::string> badLines;  // "line N: text" of lines that do not parse
};
// A missing file reads as no echo at all.
TruthFile readTruthFile(const std::filesystem::path& path);

// The start of the clock hour holding `time`.
VirtualTimeUs hourStartOf(VirtualTimeUs time);
// Echoes made in each clock hour, keyed by the hour's start; hours with none are left out.
std::map<VirtualTimeUs, std::int64_t> echoesPerHour(const std::vector<TruthEcho>& echoes);

enum class DurationClass { Short, Medium, Long };  // under 0.5 s, 0.5 to 2 s, over 2 s
inline constexpr int DURATION_CLASSES = 3;
DurationClass durationClassOf(std::int64_t durationMs);
std::string_view durationClassName(DurationClass c);

// When a count may stand for an echo: an echo is counted by a count that falls within the
// trace point holding its start or the dead time after that point.
struct MatchRule {
    double pointUs = 0;    // time from one trace point to the next (a scan's length / 255)
    int delayPoints = 10;  // the station's dead time
};

struct MatchResult {
    std::vector<bool> counted;               // per echo of the truth, in its order
    std::vector<VirtualTimeUs> falseCounts;  // counts that match no echo
    std::int64_t countedEchoes() const;
};

// `countsAt`: the clock at the end of each counting point's window, one entry per count, in
// time order. Each count stands for at most one echo and each echo for at most one count; a
// count goes to the earliest echo still waiting whose span holds it.
MatchResult matchCounts(const std::vector<TruthEcho>& echoes,
                        const std::vector<VirtualTimeUs>& countsAt, const MatchRule& rule);

}  // namespace pk7::test
