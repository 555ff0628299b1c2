/*
 * Turns echo events into a text listing, day statistics and two pictures. Days travel as
 * YYYY-MM-DD text: dayStartMs() makes them milliseconds through parseTime() so that plotPicture()
 * can count days and hours by division, and dayOf() makes them text again for its labels.
 * StatsCollector holds the one state kept between calls: add() files durations and hours under
 * their counting day, days() reduces them to medians and shares, and statsText() prints the
 * result. The other functions work from their arguments alone. Both pictures are painted back to
 * front, so the order of the drawing calls decides what stays visible.
 */
#include "tools/pk7_events_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "files/record_time.h"
#include "state/echo_band.h"

namespace pk7::tools::events {

namespace {

// 24 x 60 x 60 x 1000. UT days have no clock changes, so dividing a difference of day starts by
// this gives whole days.
constexpr std::int64_t MS_PER_DAY = 86'400'000;
constexpr Rgb AXIS_RGB{0, 0, 0};
constexpr Rgb GRID_RGB{215, 215, 215};
constexpr Rgb LABEL_RGB{60, 60, 60};

// The pattern must hold exactly one conversion for a double. Text beyond 63 characters is cut to
// fit the buffer.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// A day that cannot be parsed becomes time 0 instead of an error, and the caller gets no sign of
// it.
std::int64_t dayStartMs(const std::string& isoDay) {
    const auto ms = parseTime(isoDay);
    return ms ? *ms : 0;
}

// A right-aligned number label ending at `right`.
void labelRight(RgbImage& image, int right, int y, const std::string& text) {
    // Counts 8 pixels a character: "255" ending at 52 starts at 52 - 24 = 28.
    image.drawText(right - 8 * static_cast<int>(text.size()), y, text, LABEL_RGB);
}

}  // namespace

// The length tells a date alone from a date with a time: YYYY-MM-DD has 10 characters,
// YYYY-MM-DDTHH:MM has 16 and keeps its exact moment even with `dayEnd`.
std::optional<std::int64_t> parseTime(std::string_view text, bool dayEnd) {
    const auto ms = parseRecordTime(text);
    // A date alone as the end of a span takes in its whole day.
    if (ms && dayEnd && text.size() == 10) return *ms + MS_PER_DAY;
    return ms;
}

std::string dayOf(std::int64_t ms) {
    // Relies on the ISO text beginning with the ten characters YYYY-MM-DD.
    return isoTimeText(ms).substr(0, 10);
}

std::string listing(const std::vector<EchoEvent>& events) {
    std::string out =
        "      id  first point (UT)          duration s  points  peak  side  reference  "
        "high   low  hourly file and count\n";
    char line[200];
    for (const EchoEvent& e : events) {
        // The widths line up with the header above, so change both together. The temporary strings
        // behind c_str() live until the call ends, and a line longer than the buffer is cut, its
        // newline included.
        std::snprintf(
            line, sizeof line, "%8lld  %s  %10.3f  %6d  %4d  %-4s  %9d  %4d %5d  %s %02d #%lld%s\n",
            static_cast<long long>(e.id), isoTimeText(e.timeMs).c_str(), e.durationSeconds,
            e.durationPoints, e.peak, std::string(directionText(e.direction)).c_str(),
            e.referenceLevel, e.highThreshold, e.lowThreshold, e.countDay.c_str(), e.countHour,
            static_cast<long long>(e.hourCount), e.complete ? "" : " (cut short)");
        out += line;
    }
    return out;
}

// Copies just the fields the statistics use and hands them on, so both overloads count by the same
// rules.
void StatsCollector::add(const EchoEvent& event) {
    EventReader::Summary summary;
    summary.timeMs = event.timeMs;
    summary.countDay = event.countDay;
    summary.countHour = event.countHour;
    summary.durationSeconds = event.durationSeconds;
    add(summary);
}

void StatsCollector::add(const EventReader::Summary& event) {
    // The null test covers the first event, when no day has been looked up yet and lastName_ says
    // nothing.
    if (!last_ || event.countDay != lastName_) {
        lastName_ = std::string(event.countDay);
        // try_emplace finds a day already there or adds it, so a day that comes back later goes on
        // with its old tally. The pointer stays good while other days are added, because std::map
        // does not move its elements.
        last_ = &days_.try_emplace(lastName_).first->second;
    }
    Day& day = *last_;
    day.durations.push_back(static_cast<float>(event.durationSeconds));
    // An hour outside 0 to 23 adds its duration but no hourly count, so the 24 counts can sum to
    // less than the day's echoes.
    if (event.countHour >= 0 && event.countHour < 24)
        ++day.hourly[static_cast<std::size_t>(event.countHour)];
}

// The map sorts by name, and YYYY-MM-DD sorts as text in date order. Not const, because finding
// the median reorders the stored durations; none are lost, so more events may be added afterwards
// and days() called again.
std::vector<DayStats> StatsCollector::days() {
    std::vector<DayStats> out;
    for (auto& [name, day] : days_) {
        DayStats stats;
        stats.day = name;
        stats.hourly = day.hourly;
        std::vector<float>& d = day.durations;
        stats.echoes = static_cast<std::int64_t>(d.size());
        if (!d.empty()) {
            const std::size_t middle = d.size() / 2;
            // nth_element puts the upper middle value in its sorted place with nothing greater
            // before it, without sorting the rest. For an even count the lower middle value is
            // then the greatest of the front part: of 4, 1, 3, 2 the upper is 3, the lower 2, the
            // median 2.5.
            std::nth_element(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(middle), d.end());
            double median = d[middle];
            if (d.size() % 2 == 0)
                median =
                    (median + *std::max_element(d.begin(),
                                                d.begin() + static_cast<std::ptrdiff_t>(middle))) /
                    2;
            stats.medianSeconds = median;
            // Strictly more: an echo of exactly 1 s is not counted. The share is a fraction;
            // statsText() makes it a percentage.
            const auto over = std::count_if(d.begin(), d.end(), [](float s) { return s > 1.0f; });
            stats.shareOverOneSecond = static_cast<double>(over) / static_cast<double>(d.size());
        }
        out.push_back(stats);
    }
    return out;
}

std::string statsText(const std::vector<DayStats>& days) {
    std::string out = "day         echoes  median s  over 1 s  echoes per hour 00-23\n";
    char line[96];
    for (const DayStats& day : days) {
        // The buffer takes the fixed columns alone; the 24 hourly counts go straight to the
        // string, whatever their length.
        std::snprintf(line, sizeof line, "%s  %6lld  %8.3f  %6.1f %%  ", day.day.c_str(),
                      static_cast<long long>(day.echoes), day.medianSeconds,
                      100 * day.shareOverOneSecond);
        out += line;
        for (std::size_t h = 0; h < 24; ++h) {
            if (h > 0) out += ' ';
            out += std::to_string(day.hourly[h]);
        }
        out += '\n';
    }
    return out;
}

int durationBin(double seconds) {
    // The logarithm of 0 is minus infinity, which has no int value, so such durations go to bin 0
    // before it is taken.
    if (seconds <= 0) return 0;
    // 3 s has the logarithm 0.477, and (0.477 + 1.5) / 0.1 = 19.8 gives bin 19. 0.01 s gives -5
    // and is clamped to 0; 200 s gives 38 and is clamped to 34.
    const int bin =
        static_cast<int>(std::floor((std::log10(seconds) - FIRST_BIN_LOG) / BIN_DECADES));
    return std::clamp(bin, 0, DURATION_BINS - 1);
}

RgbImage plotPicture(const std::vector<EchoEvent>& events, const std::string& firstDay,
                     const std::string& lastDay) {
    RgbImage image(PLOT_WIDTH, PLOT_HEIGHT, WHITE_RGB);
    const std::int64_t firstMs = dayStartMs(firstDay);
    // Both days are included: the same day twice gives 1, a last day six days later gives 7. A
    // last day before the first still gives one day, so the divisions by `days` and `hours` below
    // hold.
    const int days =
        std::max<int>(1, static_cast<int>((dayStartMs(lastDay) - firstMs) / MS_PER_DAY) + 1);
    const int hours = days * 24;
    std::vector<std::int64_t> perHour(static_cast<std::size_t>(hours), 0);
    std::array<std::int64_t, DURATION_BINS> perBin{};
    for (const EchoEvent& e : events) {
        // Placed by the counting day and hour, not by the time of the first point: hour 5 of the
        // third day is 2 * 24 + 5 = 53. An event outside the days plotted gets no hour bar but
        // still counts among the durations.
        const std::int64_t day = (dayStartMs(e.countDay) - firstMs) / MS_PER_DAY;
        const std::int64_t hour = day * 24 + e.countHour;
        if (hour >= 0 && hour < hours) ++perHour[static_cast<std::size_t>(hour)];
        ++perBin[static_cast<std::size_t>(durationBin(e.durationSeconds))];
    }

    // Echoes per hour.
    image.drawText(PLOT_LEFT, HOURS_TOP - 24,
                   "Echoes per hour (UT), " + firstDay + (days > 1 ? " to " + lastDay : ""),
                   AXIS_RGB);
    // At least 1, so an empty plot does not divide by zero.
    const std::int64_t mostPerHour =
        std::max<std::int64_t>(1, *std::max_element(perHour.begin(), perHour.end()));
    const int width = PLOT_RIGHT - PLOT_LEFT;
    const int height = HOURS_BOTTOM - HOURS_TOP;
    // Runs one past the last day to close the grid at the right edge. The grid comes before the
    // bars, which cover it, and the axes after them.
    for (int d = 0; d <= days; ++d) {
        const int x = PLOT_LEFT + width * d / days;
        image.drawLine(x, HOURS_TOP, x, HOURS_BOTTOM, GRID_RGB);
        // As many day labels as there is room for.
        const int every = std::max(1, days * 88 / width + 1);
        // Beyond three days the label drops the year and its dash, leaving MM-DD.
        if (d < days && d % every == 0)
            image.drawText(x + 2, HOURS_BOTTOM + 6,
                           dayOf(firstMs + d * MS_PER_DAY).substr(days > 3 ? 5 : 0), LABEL_RGB);
    }
    for (int h = 0; h < hours; ++h) {
        const std::int64_t count = perHour[static_cast<std::size_t>(h)];
        if (count == 0) continue;
        const int left = PLOT_LEFT + width * h / hours;
        // Up to 8 days (192 hours) the comparison takes one pixel off as a gap between bars;
        // longer spans have none. The minimum of one pixel matters once there are more hours than
        // the 728 columns, as in a month of 31 days.
        const int right = std::max(left + 1, PLOT_LEFT + width * (h + 1) / hours - (hours < 200));
        // Multiplied before dividing to keep the precision: 2 of at most 8 echoes on 210 pixels is
        // 420 / 8 = 52, so the bar starts at row 198.
        const int top = HOURS_BOTTOM - static_cast<int>(count * height / mostPerHour);
        image.fillBox(left, top, right - left, HOURS_BOTTOM - top, HOUR_BAR_RGB);
    }
    image.drawLine(PLOT_LEFT, HOURS_BOTTOM, PLOT_RIGHT, HOURS_BOTTOM, AXIS_RGB);
    image.drawLine(PLOT_LEFT, HOURS_TOP, PLOT_LEFT, HOURS_BOTTOM, AXIS_RGB);
    labelRight(image, PLOT_LEFT - 4, HOURS_TOP, std::to_string(mostPerHour));
    labelRight(image, PLOT_LEFT - 4, HOURS_BOTTOM - 8, "0");

    // Durations on a log scale.
    image.drawText(PLOT_LEFT, DURATIONS_TOP - 24,
                   "Durations (s, log scale): " + std::to_string(events.size()) + " echoes",
                   AXIS_RGB);
    const std::int64_t mostPerBin =
        std::max<std::int64_t>(1, *std::max_element(perBin.begin(), perBin.end()));
    const int binsHeight = DURATIONS_BOTTOM - DURATIONS_TOP;
    for (int b = 0; b < DURATION_BINS; ++b) {
        const int left = PLOT_LEFT + width * b / DURATION_BINS;
        const int right = PLOT_LEFT + width * (b + 1) / DURATION_BINS - 1;
        const std::int64_t count = perBin[static_cast<std::size_t>(b)];
        if (count == 0) continue;
        const int top = DURATIONS_BOTTOM - static_cast<int>(count * binsHeight / mostPerBin);
        image.fillBox(left, top, right - left, DURATIONS_BOTTOM - top, DURATION_BAR_RGB);
    }
    const char* decades[] = {"0.1", "1", "10", "100"};
    for (int k = 0; k < 4; ++k) {
        const double log = k - 1.0;
        // Uses the scale of durationBin(), so marks and bars agree: 1 s lies 15 bins in, 15 * 728
        // / 35 = 312 pixels, at column 368, the left edge of bin 15. Drawn after the bars, the
        // marks show across them.
        const int x = PLOT_LEFT + static_cast<int>(std::lround((log - FIRST_BIN_LOG) / BIN_DECADES *
                                                               width / DURATION_BINS));
        image.drawLine(x, DURATIONS_TOP, x, DURATIONS_BOTTOM + 3, GRID_RGB);
        // Half of 8 pixels a character centres the label under its mark.
        image.drawText(x - 4 * static_cast<int>(std::string_view(decades[k]).size()),
                       DURATIONS_BOTTOM + 8, decades[k], LABEL_RGB);
    }
    image.drawLine(PLOT_LEFT, DURATIONS_BOTTOM, PLOT_RIGHT, DURATIONS_BOTTOM, AXIS_RGB);
    image.drawLine(PLOT_LEFT, DURATIONS_TOP, PLOT_LEFT, DURATIONS_BOTTOM, AXIS_RGB);
    labelRight(image, PLOT_LEFT - 4, DURATIONS_TOP, std::to_string(mostPerBin));
    labelRight(image, PLOT_LEFT - 4, DURATIONS_BOTTOM - 8, "0");
    return image;
}

int levelRow(int level) {
    // Rows grow downwards, so the level is subtracted: 0 gives row 290, 128 gives 290 - 127 = 163,
    // 255 gives 36.
    return SHOW_BOTTOM - std::clamp(level, 0, 255) * (SHOW_BOTTOM - SHOW_TOP) / 255;
}

RgbImage snapshotPicture(const EchoEvent& event) {
    RgbImage image(SHOW_WIDTH, SHOW_HEIGHT, WHITE_RGB);
    // At least 2, because columnOf() divides by points - 1; this covers a snapshot with no level
    // or a single one.
    const int points = std::max<int>(2, static_cast<int>(event.snapshot.size()));
    const int width = SHOW_RIGHT - SHOW_LEFT;
    const auto columnOf = [&](int point) { return SHOW_LEFT + width * point / (points - 1); };

    image.drawText(8, 6,
                   "Echo " + std::to_string(event.id) + "  " + isoTimeText(event.timeMs) + "  " +
                       format("%.2f s", event.durationSeconds) + " (" +
                       std::to_string(event.durationPoints) + " points)",
                   AXIS_RGB);
    image.drawText(8, 18,
                   "peak " + std::to_string(event.peak) + " " +
                       std::string(directionText(event.direction)) + ", reference " +
                       std::to_string(event.referenceLevel) + ", thresholds " +
                       std::to_string(event.highThreshold) + "/" +
                       std::to_string(event.lowThreshold) + (event.complete ? "" : ", cut short"),
                   LABEL_RGB);

    const int first = event.snapshotBefore;
    // The echo may last longer than its snapshot, so the shading stops at the last point shown.
    const int last = std::min(points - 1, first + event.durationPoints - 1);
    if (!event.snapshot.empty())
        image.fillBox(columnOf(first), SHOW_TOP, std::max(1, columnOf(last) - columnOf(first) + 1),
                      SHOW_BOTTOM - SHOW_TOP, ECHO_SHADE_RGB);
    image.drawLine(SHOW_LEFT, SHOW_TOP, SHOW_LEFT, SHOW_BOTTOM, AXIS_RGB);
    image.drawLine(SHOW_LEFT, SHOW_BOTTOM, SHOW_RIGHT, SHOW_BOTTOM, AXIS_RGB);
    labelRight(image, SHOW_LEFT - 4, SHOW_TOP - 4, "255");
    labelRight(image, SHOW_LEFT - 4, SHOW_BOTTOM - 4, "0");

    const int reference = event.referenceLevel;
    const EchoBand band = echoBandAround(reference, event.highThreshold, event.lowThreshold);
    image.drawLine(SHOW_LEFT, levelRow(reference), SHOW_RIGHT, levelRow(reference), REFERENCE_RGB);
    // An edge outside 0 to 255 is left out, since levelRow() would clamp it to the plot's border
    // and show a threshold at a level it does not have.
    for (int line : {band.highEdge, band.lowEdge})
        if (line >= 0 && line <= 255)
            image.drawLine(SHOW_LEFT, levelRow(line), SHOW_RIGHT, levelRow(line), THRESHOLD_RGB);

    // Starts at 1 because each segment joins a level to the one before; fewer than two levels draw
    // no trace.
    for (std::size_t i = 1; i < event.snapshot.size(); ++i)
        image.drawLine(columnOf(static_cast<int>(i) - 1), levelRow(event.snapshot[i - 1]),
                       columnOf(static_cast<int>(i)), levelRow(event.snapshot[i]), TRACE_RGB);

    // Seconds from the first point under the axis.
    const double point = event.pointSeconds > 0 ? event.pointSeconds : 0;
    // With 10 points before the echo at 0.05 s a point this reads "-0.5 s"; of 131 points the last
    // is then "+6.0 s".
    image.drawText(SHOW_LEFT, SHOW_BOTTOM + 8, format("%+.1f s", -first * point), LABEL_RGB);
    image.drawText(columnOf(first) - 4, SHOW_BOTTOM + 8, "0", LABEL_RGB);
    const std::string end = format("%+.1f s", (points - 1 - first) * point);
    image.drawText(SHOW_RIGHT - 8 * static_cast<int>(end.size()), SHOW_BOTTOM + 8, end, LABEL_RGB);
    return image;
}

}  // namespace pk7::tools::events
