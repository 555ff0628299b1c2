/*
 * Paints one month of hourly counts into a picture of fixed size. draw finds the month's largest
 * count once and hands it to the grid, the legend and the day chart, so a colour stands for the
 * same count in all three. A count becomes a fraction of that maximum in scaleColour, and scaleAt
 * blends the two neighbouring colour stops for it. The drawing helpers paint straight into the
 * image they are given and keep no state, and later boxes cover earlier ones.
 */
#include "tools/colorgramme.h"
#include "state/numbers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace pk7::tools::colorgramme {

namespace {

// The stops are evenly spaced, so these five split the scale into four equal parts. scaleAt reads
// their number from the array and needs at least two.
constexpr std::array<Rgb, 5> SCALE_STOPS = {{
    {0, 0, 128},    // dark blue: no echo
    {0, 255, 255},  // cyan
    {0, 255, 0},    // green
    {255, 255, 0},  // yellow
    {255, 0, 0},    // red: the month's largest count
}};

constexpr std::array<std::string_view, 12> MONTH_NAMES = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

constexpr Rgb TEXT = BLACK_RGB;
constexpr Rgb AXIS{96, 96, 96};

// The difference is taken as int, so a falling channel works too: from 255 to 0 at 0.5 gives
// 127.5, rounded to 128. With t from 0 to 1 the result lies between the two ends and fits the
// byte.
std::uint8_t mix(std::uint8_t from, std::uint8_t to, double t) {
    return static_cast<std::uint8_t>(std::lround(from + (to - from) * t));
}

// The colour at t from 0 to 1 along the stops.
Rgb scaleAt(double t) {
    t = std::clamp(t, 0.0, 1.0);
    const double position = t * (SCALE_STOPS.size() - 1);
    // At t = 1 the position is 4, the last stop, which has no successor; the limit picks stop 3
    // with a fraction of 1, which is exactly red. For t = 0.3 the position is 1.2: a fifth of the
    // way from cyan to green, {0, 255, 204}.
    const auto stop = std::min(static_cast<std::size_t>(position), SCALE_STOPS.size() - 2);
    const double within = position - static_cast<double>(stop);
    const Rgb& a = SCALE_STOPS[stop];
    const Rgb& b = SCALE_STOPS[stop + 1];
    return {mix(a.r, b.r, within), mix(a.g, b.g, within), mix(a.b, b.b, within)};
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    // Empty text and text of spaces alone end here; substr would throw if it were given npos as
    // its start.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string stationTitle(const ObserverInfo& o) {
    // The outer trim removes the joining space when the first name or the name is empty.
    std::string title = trimmed(trimmed(o.firstName) + " " + trimmed(o.name));
    const std::string city = trimmed(o.city);
    const std::string country = trimmed(o.country);
    if (!city.empty() || !country.empty()) {
        title += " - " + city;
        if (!city.empty() && !country.empty()) title += ", ";
        title += country;
    }
    return title;
}

void drawGrid(RgbImage& image, const MonthCounts& month, int maximum) {
    // The whole area is filled with the line colour first. Each cell is then painted one pixel
    // short in both directions, and what stays visible between the cells is the grid.
    image.fillBox(GRID_LEFT - 1, GRID_TOP - 1, GRID_WIDTH + 1, GRID_HEIGHT + 1, GRID_LINE);
    for (int hour = 0; hour < 24; ++hour)
        image.drawText(GRID_LEFT - 20, cellTop(hour) + 2, twoDigits(hour), TEXT);
    image.drawText(GRID_LEFT - 36, GRID_TOP - 12, "UT", TEXT);
    const int days = static_cast<int>(month.days.size());
    for (int day = 1; day <= 31; ++day) {
        if (day <= days) image.drawText(cellLeft(day) + 1, GRID_TOP - 12, twoDigits(day), TEXT);
        for (int hour = 0; hour < 24; ++hour) {
            // Columns past the month's end stay as the grid's background.
            if (day > days) continue;
            // An empty optional means nothing was counted and is painted NO_COUNT; a count of 0 is
            // a real value and gets the dark blue end of the scale.
            const auto& count =
                month.days[static_cast<std::size_t>(day - 1)][static_cast<std::size_t>(hour)];
            image.fillBox(cellLeft(day), cellTop(hour), CELL_WIDTH - 1, CELL_HEIGHT - 1,
                          count ? scaleColour(*count, maximum) : NO_COUNT);
        }
    }
    const int below = GRID_TOP + GRID_HEIGHT + 8;
    image.fillBox(GRID_LEFT, below, CELL_WIDTH - 1, CELL_HEIGHT - 1, NO_COUNT);
    image.drawText(GRID_LEFT + CELL_WIDTH + 6, below + 2, "no count", TEXT);
    image.drawText(GRID_LEFT + CELL_WIDTH + 100, below + 2, "days across, hours (UT) down", TEXT);
}

void drawLegend(RgbImage& image, int maximum) {
    const int bottom = GRID_TOP + GRID_HEIGHT - 1;
    for (int y = GRID_TOP; y <= bottom; ++y) {
        // Runs from 1 in the top row to 0 in the bottom row. The divisor is one less than the
        // number of rows, so both ends of the scale are reached exactly.
        const double t = static_cast<double>(bottom - y) / (bottom - GRID_TOP);
        image.fillBox(LEGEND_LEFT, y, LEGEND_WIDTH, 1, scaleAt(maximum > 0 ? t : 0.0));
    }
    const int labelLeft = LEGEND_LEFT + LEGEND_WIDTH + 4;
    image.drawText(LEGEND_LEFT - 8, GRID_TOP - 12, "echoes", TEXT);
    image.drawText(labelLeft, bottom - 7, "0", TEXT);
    if (maximum > 0) {
        image.drawText(labelLeft, GRID_TOP, std::to_string(maximum), TEXT);
        // The middle label is a whole-number half, 2 for a maximum of 5. For a maximum of 1 it
        // would be a second "0", so it is left out.
        if (maximum > 1) {
            image.drawText(labelLeft, GRID_TOP + GRID_HEIGHT / 2 - 4, std::to_string(maximum / 2),
                           TEXT);
        }
    }
}

// The caller must pass a day that exists in the month, since it is used as an index unchecked. Bar
// heights follow the day's own maximum but colours follow the month's, so a quiet day still fills
// the chart, in the colours its cells have in the grid.
void drawDayChart(RgbImage& image, const MonthCounts& month, int day, int monthMaximum) {
    const DayCounts& counts = month.days[static_cast<std::size_t>(day - 1)];
    const int dayMaximum = largestCount(counts);
    const int baseline = GRID_TOP + GRID_HEIGHT - 1;
    const int tallest = GRID_HEIGHT - 12;
    image.drawText(CHART_LEFT, GRID_TOP - 24,
                   twoDigits(day) + " " + std::string(monthAbbreviation(month.month)) + " " +
                       std::to_string(month.year),
                   TEXT);
    image.drawText(CHART_LEFT, GRID_TOP - 12, "max " + std::to_string(dayMaximum), TEXT);
    image.drawLine(CHART_LEFT - 2, GRID_TOP, CHART_LEFT - 2, baseline + 1, AXIS);
    image.drawLine(CHART_LEFT - 2, baseline + 1, CHART_LEFT + CHART_WIDTH, baseline + 1, AXIS);
    for (int hour = 0; hour < 24; ++hour) {
        const int left = CHART_LEFT + hour * CHART_BAR_WIDTH;
        const auto& count = counts[static_cast<std::size_t>(hour)];
        if (!count) {
            // Below the axis, so an hour without a count differs from an hour without echoes.
            image.fillBox(left, baseline + 3, CHART_BAR_WIDTH - 1, 3, NO_COUNT);
            continue;
        }
        // With 276 pixels for the tallest bar, a count of 5 on a day whose maximum is 20 gives 69.
        // A day whose counts are all 0 would divide by zero without the test.
        const int height =
            dayMaximum > 0
                ? static_cast<int>(std::lround(static_cast<double>(*count) * tallest / dayMaximum))
                : 0;
        // The box starts so that its last row is the baseline, just above the axis line.
        image.fillBox(left, baseline - height + 1, CHART_BAR_WIDTH - 1, height,
                      scaleColour(*count, monthMaximum));
    }
    for (int hour = 0; hour < 24; hour += 6)
        image.drawText(CHART_LEFT + hour * CHART_BAR_WIDTH, baseline + 9, twoDigits(hour), TEXT);
}

}  // namespace

Rgb scaleColour(int count, int maximum) {
    if (maximum <= 0) return SCALE_STOPS.front();
    // Without the cast, whole-number division would turn every count below the maximum into 0. A
    // count of 5 with a maximum of 20 gives 0.25, which is exactly cyan.
    return scaleAt(static_cast<double>(count) / maximum);
}

int largestCount(const MonthCounts& month) {
    int largest = 0;
    for (const DayCounts& day : month.days) largest = std::max(largest, largestCount(day));
    return largest;
}

int largestCount(const DayCounts& day) {
    int largest = 0;
    for (const auto& count : day)
        if (count) largest = std::max(largest, *count);
    return largest;
}

int latestCountedDay(const MonthCounts& month) {
    // The index runs one above the element it reads, so the unsigned counter ends at 0 without
    // wrapping. An hour with a count of 0 also makes its day a counted one.
    for (std::size_t day = month.days.size(); day > 0; --day)
        for (const auto& count : month.days[day - 1])
            if (count) return static_cast<int>(day);
    return 1;
}

RgbImage draw(const MonthCounts& month, const ObserverInfo& observer, int chartDay) {
    RgbImage image(PICTURE_WIDTH, PICTURE_HEIGHT, BACKGROUND);
    const int maximum = largestCount(month);
    image.drawText(GRID_LEFT - 36, 6, stationTitle(observer), TEXT);
    std::string heading = "Radio meteor echoes per hour, ";
    // A month number outside 1 to 12 leaves the name out of the heading instead of indexing past
    // MONTH_NAMES.
    if (month.month >= 1 && month.month <= 12)
        heading += std::string(MONTH_NAMES[static_cast<std::size_t>(month.month - 1)]) + " ";
    heading += std::to_string(month.year);
    image.drawText(GRID_LEFT - 36, 20, heading, TEXT);
    drawGrid(image, month, maximum);
    drawLegend(image, maximum);
    // This test is what keeps drawDayChart's index in range; for any other day the chart's area
    // stays background.
    if (chartDay >= 1 && chartDay <= static_cast<int>(month.days.size()))
        drawDayChart(image, month, chartDay, maximum);
    return image;
}

}  // namespace pk7::tools::colorgramme
