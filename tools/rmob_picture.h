// The month's picture the network shows beside the upload file, <Code>_MMYYYY.jpg: the
// station block on the left (observer, country, city, coordinates, frequency, antenna,
// receiver), the day x hour grid of the month on a colour scale capped at the month's 98th
// percentile, its legend, the last counted day's 24-hour bar chart, the month and the time
// of the update.
#pragma once

#include <string>
#include <string_view>

#include "tools/colorgramme.h"
#include "tools/rmob_upload.h"

namespace pk7::tools::rmob_picture {

// Layout, in pixels. Always 31 day columns, so every month gives the same size.
inline constexpr int PICTURE_WIDTH = 700;
inline constexpr int PICTURE_HEIGHT = 220;
inline constexpr int BLOCK_LEFT = 6;
inline constexpr int BLOCK_TOP = 6;
inline constexpr int BLOCK_LINE = 12;        // a label line, then its value line
inline constexpr int BLOCK_CHARACTERS = 21;  // a longer value is cut to this
inline constexpr int BLOCK_WIDTH = BLOCK_LEFT + 8 + 8 * BLOCK_CHARACTERS + 4;
inline constexpr int GRID_LEFT = 212;
inline constexpr int GRID_TOP = 28;
inline constexpr int CELL_WIDTH = 9;   // the cell's colour fills CELL_WIDTH - 1 ...
inline constexpr int CELL_HEIGHT = 7;  // ... by CELL_HEIGHT - 1 pixels, a grid line between
inline constexpr int GRID_WIDTH = 31 * CELL_WIDTH;
inline constexpr int GRID_HEIGHT = 24 * CELL_HEIGHT;
inline constexpr int LEGEND_LEFT = GRID_LEFT + GRID_WIDTH + 6;
inline constexpr int LEGEND_WIDTH = 8;
inline constexpr int CHART_LEFT = 552;
inline constexpr int CHART_BAR_WIDTH = 6;  // per hour, a one-pixel gap included
inline constexpr int CHART_BOTTOM = GRID_TOP + GRID_HEIGHT - 1;  // the bars' base row
inline constexpr int CHART_HEIGHT = GRID_HEIGHT - 12;            // the day's largest bar
inline constexpr int STAMP_LEFT = PICTURE_WIDTH - 4 - 27 * 8;    // "updated ... UT"
inline constexpr int STAMP_TOP = 4;
inline constexpr int FOOT_TOP = GRID_TOP + GRID_HEIGHT + 13;

// The colour scale never ends below this many echoes, so a quiet month is not all red.
inline constexpr int LOWEST_SCALE_CAP = 10;
inline constexpr int SCALE_PERCENTILE = 98;

inline constexpr int cellLeft(int day) {
    return GRID_LEFT + (day - 1) * CELL_WIDTH;
}
inline constexpr int cellTop(int hour) {
    return GRID_TOP + hour * CELL_HEIGHT;
}
inline constexpr int barLeft(int hour) {
    return CHART_LEFT + hour * CHART_BAR_WIDTH;
}

// When the picture was drawn, UT.
struct Stamp {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
};

// "<Code>_MMYYYY.jpg".
std::string pictureFileName(std::string_view code, int year, int month);

// The top of the colour scale: the 98th percentile (nearest rank) of the month's counted
// hours, never below LOWEST_SCALE_CAP; a count above it is drawn in the top colour.
int scaleCap(const MonthCounts& month);

RgbImage draw(const MonthCounts& month, const ObserverInfo& observer, const Coordinates& where,
              const Stamp& updated);

}  // namespace pk7::tools::rmob_picture
