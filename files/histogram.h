// The hourly histogram's figures: the scale rule and the day's hourly file read for the bars.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/drive_c.h"
#include "state/app_state.h"

namespace pk7 {

// Echoes per pixel for the counts seen so far: 1 while none exceeds 50, otherwise the larger
// of count / 50 and the maximum remembered in `scaleMax`, which it raises.
void applyScaleRule(double& scale, double& scaleMax, EchoCount count);

struct HistogramScale {
    double scale = 1;     // echoes per pixel for these counts
    double scaleMax = 1;  // the hour's largest scale, raised by them
};

// The scale rule over `counts`, starting from the hour's largest scale so far.
HistogramScale histogramScaleFor(std::span<const EchoCount> counts, double scaleMax);

// What the day's hourly file gives the histogram.
struct HourlyBars {
    // The positional count of every line of the file, extra lines past hour 23 too: all take
    // part in the scale.
    std::vector<EchoCount> scaleCounts;
    std::array<EchoCount, 24> barCounts{};     // the height of each hour's bar
    std::array<bool, 24> unknown{};            // a "?" in the hour's count: labelled "?"
    std::array<EchoCount, 24> hourlyCounts{};  // for memory: -1 for an hour marked "?"
};

// Reads the day's hourly file by position (a missing file: IoFailure 2).
HourlyBars readHourlyBars(const DriveC& drive, const DayFiles& names);

// The count text of line `k` of an hourly file, taken by position: from character 3 for lines
// 0 to 9, from character 4 from line 10 on, to the end of the line (the whole count, 12345 as
// 12345, as the counter beside the bars shows it).
std::string_view positionalCount(std::string_view line, int k);

}  // namespace pk7
