// The month's picture the network shows beside the upload file, <Code>_MMYYYY.jpg: the
// station block on the left (observer, country, city, coordinates, frequency, antenna,
// receiver), the day x hour grid of the month on the scale of the colorgramme, its legend and
// the month above the grid.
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
inline constexpr int BLOCK_CHARACTERS = 24;  // a longer value is cut to this
inline constexpr int GRID_LEFT = 244;
inline constexpr int GRID_TOP = 28;
inline constexpr int CELL_WIDTH = 12;  // the cell's colour fills CELL_WIDTH - 1 ...
inline constexpr int CELL_HEIGHT = 7;  // ... by CELL_HEIGHT - 1 pixels, a grid line between
inline constexpr int GRID_WIDTH = 31 * CELL_WIDTH;
inline constexpr int GRID_HEIGHT = 24 * CELL_HEIGHT;
inline constexpr int LEGEND_LEFT = GRID_LEFT + GRID_WIDTH + 10;
inline constexpr int LEGEND_WIDTH = 10;

inline constexpr int cellLeft(int day) {
    return GRID_LEFT + (day - 1) * CELL_WIDTH;
}
inline constexpr int cellTop(int hour) {
    return GRID_TOP + hour * CELL_HEIGHT;
}

// "<Code>_MMYYYY.jpg".
std::string pictureFileName(std::string_view code, int year, int month);

RgbImage draw(const MonthCounts& month, const ObserverInfo& observer, const Coordinates& where);

}  // namespace pk7::tools::rmob_picture
