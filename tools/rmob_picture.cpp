/*
 * Draws a month of hourly echo counts: the station's details at the left, a grid with days across
 * and hours down, and a colour scale. draw() finds the month's largest count once and gives it to
 * both grid and scale, so a colour means the same number in both. Backgrounds are filled before
 * what lies on them, because later drawing covers earlier.
 */
#include "tools/rmob_picture.h"
#include "state/numbers.h"

#include <algorithm>
#include <array>

namespace pk7::tools::rmob_picture {

namespace {

namespace cg = colorgramme;

constexpr Rgb TEXT = BLACK_RGB;
constexpr Rgb LABEL{0, 0, 160};
constexpr Rgb BLOCK_BACKGROUND{232, 232, 232};

constexpr std::array<std::string_view, 12> MONTH_NAMES = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    // Text of spaces alone ends here, so the search from the end below is sure to find a
    // character.
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Cutting at a byte cannot split a character, as code page 437 text has one byte for each.
std::string fitted(std::string text) {
    if (text.size() > static_cast<std::size_t>(BLOCK_CHARACTERS))
        text.resize(static_cast<std::size_t>(BLOCK_CHARACTERS));
    return text;
}

void drawStationBlock(RgbImage& image, const ObserverInfo& o, const Coordinates& where) {
    image.fillBox(0, 0, GRID_LEFT - 34, PICTURE_HEIGHT, BLOCK_BACKGROUND);
    // The joined name is trimmed again because an empty first name or surname would leave a space
    // at one end.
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
        // Two text lines, label and value, and a gap of 5 pixels.
        y += 2 * BLOCK_LINE + 5;
    }
}

void drawGrid(RgbImage& image, const MonthCounts& month, int maximum) {
    std::string heading = "RMOB ";
    // A month out of range leaves its name out of the heading instead of reading past the table.
    if (month.month >= 1 && month.month <= 12)
        heading += std::string(MONTH_NAMES[static_cast<std::size_t>(month.month - 1)]) + " ";
    heading += std::to_string(month.year);
    image.drawText(GRID_LEFT, 4, heading, TEXT);
    // This box shows through as the grid lines, since each cell below is filled one pixel smaller
    // than its pitch. It must be drawn before the cells.
    image.fillBox(GRID_LEFT - 1, GRID_TOP - 1, GRID_WIDTH + 1, GRID_HEIGHT + 1, cg::GRID_LINE);
    for (int hour = 0; hour < 24; hour += 3)
        image.drawText(GRID_LEFT - 20, cellTop(hour), twoDigits(hour), TEXT);
    image.drawText(GRID_LEFT - 26, GRID_TOP - 11, "UT", TEXT);
    const int days = static_cast<int>(month.days.size());
    for (int day = 1; day <= days; ++day) {
        // Two-digit numbers are wider than a cell: every fifth day, and the first.
        if (day == 1 || day % 5 == 0)
            image.drawText(cellLeft(day) + CELL_WIDTH / 2 - 8, GRID_TOP - 11, twoDigits(day), TEXT);
        for (int hour = 0; hour < 24; ++hour) {
            const auto& count =
                month.days[static_cast<std::size_t>(day - 1)][static_cast<std::size_t>(hour)];
            // A count of zero still gets a colour from the scale; only an hour without a count
            // gets NO_COUNT.
            image.fillBox(cellLeft(day), cellTop(hour), CELL_WIDTH - 1, CELL_HEIGHT - 1,
                          count ? cg::scaleColour(*count, maximum) : cg::NO_COUNT);
        }
    }
    const int below = GRID_TOP + GRID_HEIGHT + 8;
    image.fillBox(GRID_LEFT, below, CELL_WIDTH - 1, CELL_HEIGHT + 1, cg::NO_COUNT);
    image.drawText(GRID_LEFT + CELL_WIDTH + 4, below, "no count", TEXT);
    image.drawText(GRID_LEFT + CELL_WIDTH + 92, below, "days across, hours UT down", TEXT);
}

void drawLegend(RgbImage& image, int maximum) {
    const int bottom = GRID_TOP + GRID_HEIGHT - 1;
    for (int y = GRID_TOP; y <= bottom; ++y) {
        // The bottom row stands for 0 and the top row for the maximum. Adding half the divisor
        // rounds to the nearest: with a span of 100 rows and a maximum of 50, the row 33 above the
        // bottom gives (1650 + 50) / 100 = 17.
        const int count =
            maximum > 0 ? (maximum * (bottom - y) + (bottom - GRID_TOP) / 2) / (bottom - GRID_TOP)
                        : 0;
        image.fillBox(LEGEND_LEFT, y, LEGEND_WIDTH, 1, cg::scaleColour(count, maximum));
    }
    const int labelLeft = LEGEND_LEFT + LEGEND_WIDTH + 3;
    image.drawText(LEGEND_LEFT - 8, GRID_TOP - 11, "echoes", TEXT);
    image.drawText(labelLeft, bottom - 7, "0", TEXT);
    if (maximum > 0) image.drawText(labelLeft, GRID_TOP, std::to_string(maximum), TEXT);
    // With a maximum of 1 the half would be 0 and repeat the bottom label. The half is rounded
    // down, so 7 shows 3.
    if (maximum > 1)
        image.drawText(labelLeft, GRID_TOP + GRID_HEIGHT / 2 - 4, std::to_string(maximum / 2),
                       TEXT);
}

}  // namespace

std::string pictureFileName(std::string_view code, int year, int month) {
    // Code "X" with May 2024 gives "X_052024.jpg".
    return std::string(code) + "_" + twoDigits(month) + std::to_string(year) + ".jpg";
}

RgbImage draw(const MonthCounts& month, const ObserverInfo& observer, const Coordinates& where) {
    RgbImage image(PICTURE_WIDTH, PICTURE_HEIGHT, cg::BACKGROUND);
    const int maximum = cg::largestCount(month);
    drawStationBlock(image, observer, where);
    drawGrid(image, month, maximum);
    drawLegend(image, maximum);
    return image;
}

}  // namespace pk7::tools::rmob_picture
