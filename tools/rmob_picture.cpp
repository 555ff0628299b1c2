/*
 * Draws a month's hourly counts as one picture of fixed size and builds its file name. The colour
 * scale's top is worked out once per picture and the same cap goes to the grid, the legend and the
 * day chart, so a colour stands for the same count in all three. Each part paints its own area of
 * one shared image, placed by the header's pixel layout. Boxes must go down before the text on
 * them, because text is drawn transparent. No state is kept between calls.
 */
#include "tools/rmob_picture.h"
#include "state/numbers.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace pk7::tools::rmob_picture {

namespace {

namespace cg = colorgramme;

constexpr Rgb TEXT = BLACK_RGB;
constexpr Rgb LABEL{0, 0, 160};
constexpr Rgb BLOCK_BACKGROUND{232, 232, 232};
constexpr Rgb AXIS{96, 96, 96};

constexpr std::array<std::string_view, 12> MONTH_NAMES = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Text that is empty or all blanks has to return early: substr starting at npos would throw.
std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Cuts by bytes, which are characters in code page 437. A value starts at x 14, so 21 characters
// of 8 pixels end at x 182, inside the block's 186.
std::string fitted(std::string text) {
    if (text.size() > static_cast<std::size_t>(BLOCK_CHARACTERS))
        text.resize(static_cast<std::size_t>(BLOCK_CHARACTERS));
    return text;
}

std::string dateText(int year, int month, int day) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

void drawStationBlock(RgbImage& image, const ObserverInfo& o, const Coordinates& where) {
    image.fillBox(0, 0, BLOCK_WIDTH, PICTURE_HEIGHT, BLOCK_BACKGROUND);
    // The outer trim removes the joining blank when the first name or the name is empty.
    const std::pair<std::string_view, std::string> lines[] = {
        {"Observer", trimmed(trimmed(o.firstName) + " " + trimmed(o.name))},
        {"Country", trimmed(o.country)},
        {"City", trimmed(o.city)},
        {"Coordinates", where.longitudeDms + " " + where.latitudeDms},
        {"Frequency", trimmed(o.frequency)},
        {"Antenna", trimmed(o.antenna)},
        {"Receiver", trimmed(o.receiver)},
    };
    int y = BLOCK_TOP;
    for (const auto& [label, value] : lines) {
        image.drawText(BLOCK_LEFT, y, label, LABEL);
        image.drawText(BLOCK_LEFT + 8, y + BLOCK_LINE, fitted(value), TEXT);
        // 2 * 12 + 5 gives 29 pixels an entry: the seven labels start at y 6, 35 and so on to 180,
        // and the last value ends at y 200, within the picture's 220.
        y += 2 * BLOCK_LINE + 5;
    }
}

void drawGrid(RgbImage& image, const MonthCounts& month, int cap) {
    std::string heading = "RMOB ";
    // A month outside 1 to 12 would index past the names, so the heading then holds just "RMOB"
    // and the year.
    if (month.month >= 1 && month.month <= 12)
        heading += std::string(MONTH_NAMES[static_cast<std::size_t>(month.month - 1)]) + " ";
    heading += std::to_string(month.year);
    image.drawText(GRID_LEFT, 4, heading, TEXT);
    // One box in the line colour covers the whole grid, and the smaller cells painted over it
    // leave the lines showing. It must come before the cells.
    image.fillBox(GRID_LEFT - 1, GRID_TOP - 1, GRID_WIDTH + 1, GRID_HEIGHT + 1, cg::GRID_LINE);
    for (int hour = 0; hour < 24; hour += 3)
        image.drawText(GRID_LEFT - 20, cellTop(hour), twoDigits(hour), TEXT);
    image.drawText(GRID_LEFT - 20, GRID_TOP - 11, "UT", TEXT);
    const int days = static_cast<int>(month.days.size());
    // Columns past the month's last day are not painted, so they keep the plain line colour.
    for (int day = 1; day <= days; ++day) {
        // Two-digit numbers are wider than a cell: every fifth day, and the first (clear of "UT").
        if (day == 1)
            image.drawText(cellLeft(day), GRID_TOP - 11, twoDigits(day), TEXT);
        else if (day % 5 == 0)
            image.drawText(cellLeft(day) + CELL_WIDTH / 2 - 8, GRID_TOP - 11, twoDigits(day), TEXT);
        for (int hour = 0; hour < 24; ++hour) {
            // An empty optional is an hour not counted; a count of 0 is a real value and takes its
            // colour from the scale.
            const auto& count =
                month.days[static_cast<std::size_t>(day - 1)][static_cast<std::size_t>(hour)];
            image.fillBox(cellLeft(day), cellTop(hour), CELL_WIDTH - 1, CELL_HEIGHT - 1,
                          count ? cg::scaleColour(*count, cap) : cg::NO_COUNT);
        }
    }
    image.fillBox(GRID_LEFT, FOOT_TOP, CELL_WIDTH - 1, 8, cg::NO_COUNT);
    image.drawText(GRID_LEFT + CELL_WIDTH + 4, FOOT_TOP, "no count", TEXT);
    image.drawText(GRID_LEFT + CELL_WIDTH + 84, FOOT_TOP,
                   "colours capped at the " + std::to_string(SCALE_PERCENTILE) +
                       "th percentile, min " + std::to_string(LOWEST_SCALE_CAP),
                   TEXT);
}

void drawLegend(RgbImage& image, int cap, bool capped) {
    const int bottom = GRID_TOP + GRID_HEIGHT - 1;
    for (int y = GRID_TOP; y <= bottom; ++y) {
        // Maps the row linearly to a count, adding half the divisor to round to nearest. With cap
        // 10 the 168 rows give 1753 / 167 = 10 at the top, 913 / 167 = 5 at y 112 and 83 / 167 = 0
        // at the bottom.
        const int count = (cap * (bottom - y) + (bottom - GRID_TOP) / 2) / (bottom - GRID_TOP);
        image.fillBox(LEGEND_LEFT, y, LEGEND_WIDTH, 1, cg::scaleColour(count, cap));
    }
    const int labelLeft = LEGEND_LEFT + LEGEND_WIDTH + 3;
    image.drawText(LEGEND_LEFT - 8, GRID_TOP - 11, "echoes", TEXT);
    image.drawText(labelLeft, bottom - 7, "0", TEXT);
    // "+": the top colour also stands for the counts above the cap.
    image.drawText(labelLeft, GRID_TOP, std::to_string(cap) + (capped ? "+" : ""), TEXT);
    image.drawText(labelLeft, GRID_TOP + GRID_HEIGHT / 2 - 4, std::to_string(cap / 2), TEXT);
}

// The bars of `day`'s hours, their height on the day's largest count, their colour on the
// month's scale; an hour not counted is a black foot.
void drawDayChart(RgbImage& image, const MonthCounts& month, int day, int cap) {
    // `day` counts from 1 and must lie within month.days; the index is not checked here.
    const DayCounts& counts = month.days[static_cast<std::size_t>(day - 1)];
    const int largest = cg::largestCount(counts);
    image.drawText(CHART_LEFT, GRID_TOP - 11,
                   dateText(month.year, month.month, day) + ", max " + std::to_string(largest),
                   TEXT);
    image.fillBox(CHART_LEFT, CHART_BOTTOM + 1, 24 * CHART_BAR_WIDTH, 1, AXIS);
    for (int hour = 0; hour < 24; ++hour) {
        const auto& count = counts[static_cast<std::size_t>(hour)];
        if (!count) {
            image.fillBox(barLeft(hour), CHART_BOTTOM - 1, CHART_BAR_WIDTH - 1, 2, cg::NO_COUNT);
            continue;
        }
        // Scales to 156 pixels for the largest count: 5 of 20 gives 39. The product is taken in
        // long long so a big count cannot overflow int. A tiny share such as 1 of 400 divides to 0
        // and is raised to one row, and a day whose largest count is 0 skips the division.
        const int height = largest > 0
                               ? std::max(1, static_cast<int>(static_cast<long long>(*count) *
                                                              CHART_HEIGHT / largest))
                               : 1;
        image.fillBox(barLeft(hour), CHART_BOTTOM - height + 1, CHART_BAR_WIDTH - 1, height,
                      cg::scaleColour(*count, cap));
    }
    for (int hour = 0; hour < 24; hour += 6)
        image.drawText(barLeft(hour), CHART_BOTTOM + 3, twoDigits(hour), TEXT);
}

}  // namespace

std::string pictureFileName(std::string_view code, int year, int month) {
    return std::string(code) + "_" + twoDigits(month) + std::to_string(year) + ".jpg";
}

int scaleCap(const MonthCounts& month) {
    std::vector<int> counts;
    for (const DayCounts& day : month.days)
        for (const auto& count : day)
            if (count) counts.push_back(*count);
    // Without counts there is no rank to look up, and the index below would read an empty vector.
    if (counts.empty()) return LOWEST_SCALE_CAP;
    std::sort(counts.begin(), counts.end());
    // Adding 99 before dividing rounds the rank up: 50 counts give 4999 / 100 = 49, the second
    // largest, and a single count gives 197 / 100 = 1. Ranks start at 1, hence the - 1 on the
    // index.
    const std::size_t rank = (counts.size() * SCALE_PERCENTILE + 99) / 100;
    return std::max(LOWEST_SCALE_CAP, counts[std::max<std::size_t>(rank, 1) - 1]);
}

RgbImage draw(const MonthCounts& month, const ObserverInfo& observer, const Coordinates& where,
              const Stamp& updated) {
    RgbImage image(PICTURE_WIDTH, PICTURE_HEIGHT, cg::BACKGROUND);
    const int cap = scaleCap(month);
    drawStationBlock(image, observer, where);
    drawGrid(image, month, cap);
    drawLegend(image, cap, cg::largestCount(month) > cap);
    // The chart indexes month.days by day, so a month without days gets none.
    if (!month.days.empty()) drawDayChart(image, month, cg::latestCountedDay(month), cap);
    char stamp[96];
    // With a four-digit year this is 27 characters, the width STAMP_LEFT reserves; a longer text
    // would run into the right margin.
    std::snprintf(stamp, sizeof stamp, "updated %s %02d:%02d UT",
                  dateText(updated.year, updated.month, updated.day).c_str(), updated.hour,
                  updated.minute);
    image.drawText(STAMP_LEFT, STAMP_TOP, stamp, TEXT);
    return image;
}

}  // namespace pk7::tools::rmob_picture
