/*
 * Turns the day's hourly count file into bar heights and works out how many echoes one pixel
 * stands for. readHourlyBars reads the file once, cuts each line by position and parses the rest,
 * with unreadable text counting as 0. histogramScaleFor folds the scale rule over a list of
 * counts.
 */
#include "files/histogram.h"

#include <charconv>
#include <string>

#include "files/text_lines.h"

namespace pk7 {

namespace {

constexpr int FULL_SCALE_COUNT = 50;

// The whole count of a count text (spaces around it allowed); 0 when it is not a plain
// non-negative decimal that fits.
EchoCount countOrZero(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    EchoCount value = 0;
    const char* end = text.data() + text.size();
    // Parsing stops at the first non-digit, so the ptr == end test makes "12x" 0 instead of 12.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty() && text.front() != '-' ? value : 0;
}

}  // namespace

void applyScaleRule(double& scale, double& scaleMax, EchoCount count) {
    // Small counts leave both values alone: histogramScaleFor then returns scale 1 even when
    // scaleMax is 3.
    if (count <= FULL_SCALE_COUNT) return;
    double s = static_cast<double>(count) / FULL_SCALE_COUNT;
    // With scaleMax 3, a count of 100 gives 2 and is lifted to 3; 200 gives 4 and raises the
    // maximum.
    if (s <= scaleMax) s = scaleMax;
    scaleMax = s;
    scale = s;
}

HistogramScale histogramScaleFor(std::span<const EchoCount> counts, double scaleMax) {
    HistogramScale result{1, scaleMax};
    for (EchoCount count : counts) applyScaleRule(result.scale, result.scaleMax, count);
    return result;
}

std::string_view positionalCount(std::string_view line, int k) {
    const std::size_t first = k < 10 ? 2 : 3;
    if (line.size() <= first) return {};
    return line.substr(first);
}

HourlyBars readHourlyBars(const DriveC& drive, const DayFiles& names) {
    HourlyBars bars;
    const std::string content = readTextFile(drive, std::string(STA_DIR) + names.hourlyFileName);

    const auto allLines = readAllLines(content);
    for (std::size_t k = 0; k < allLines.size(); ++k)
        bars.scaleCounts.push_back(countOrZero(positionalCount(allLines[k], static_cast<int>(k))));

    // The loop indexes lines[k] for all 24 hours, so it relies on readLines returning that many
    // entries.
    const auto lines = readLines(content, bars.barCounts.size());
    for (std::size_t k = 0; k < bars.barCounts.size(); ++k) {
        const std::string_view text = positionalCount(lines[k], static_cast<int>(k));
        const bool noCount = text.find('?') != std::string_view::npos;
        const EchoCount value = countOrZero(text);
        bars.barCounts[k] = value;
        bars.unknown[k] = noCount;
        // An hour without a count is drawn flat, with its "?" above it like a small count.
        bars.hourlyCounts[k] = noCount ? EchoCount{-1} : value;
    }
    return bars;
}

}  // namespace pk7
