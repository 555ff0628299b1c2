// The colorgramme of a month: one cell per day (across) and hour UT (down), coloured by its
// echo count on a scale from dark blue (0) through cyan, green and yellow to red (the month's
// largest count), black where nothing was counted; with the scale's legend, the station and
// the month written above, and the 24-hour bar chart of one day beside it.
#pragma once

#include <optional>

#include "state/app_state.h"
#include "tools/readers.h"
#include "tools/rgb_image.h"

namespace pk7::tools::colorgramme {

// Picture layout, in pixels. Always 31 day columns, so every month gives the same size.
inline constexpr int GRID_LEFT = 40;
inline constexpr int GRID_TOP = 50;
inline constexpr int CELL_WIDTH = 18;   // the cell's colour fills CELL_WIDTH - 1 ...
inline constexpr int CELL_HEIGHT = 12;  // ... by CELL_HEIGHT - 1 pixels, a grid line between
inline constexpr int GRID_WIDTH = 31 * CELL_WIDTH;
inline constexpr int GRID_HEIGHT = 24 * CELL_HEIGHT;
inline constexpr int LEGEND_LEFT = GRID_LEFT + GRID_WIDTH + 16;
inline constexpr int LEGEND_WIDTH = 16;
inline constexpr int CHART_LEFT = LEGEND_LEFT + LEGEND_WIDTH + 72;
inline constexpr int CHART_BAR_WIDTH = 10;  // per hour, a one-pixel gap included
inline constexpr int CHART_WIDTH = 24 * CHART_BAR_WIDTH;
inline constexpr int PICTURE_WIDTH = CHART_LEFT + CHART_WIDTH + 16;
inline constexpr int PICTURE_HEIGHT = GRID_TOP + GRID_HEIGHT + 40;

inline constexpr Rgb BACKGROUND{255, 255, 255};
inline constexpr Rgb GRID_LINE{192, 192, 192};
inline constexpr Rgb NO_COUNT{0, 0, 0};

// Top-left pixel of the cell of `day` (1..31) and `hour` (0..23).
inline constexpr int cellLeft(int day) {
    return GRID_LEFT + (day - 1) * CELL_WIDTH;
}
inline constexpr int cellTop(int hour) {
    return GRID_TOP + hour * CELL_HEIGHT;
}

// The scale's colour of `count` for a month whose largest count is `maximum`: dark blue for 0,
// red for the maximum (every count is dark blue when the maximum is 0).
Rgb scaleColour(int count, int maximum);

// The month's largest count; 0 when it has none.
int largestCount(const MonthCounts& month);
// The day's largest count; 0 when it has none.
int largestCount(const DayCounts& day);

// The last day of the month with a count, else day 1: the default day of the bar chart.
int latestCountedDay(const MonthCounts& month);

// `chartDay` from 1 to the month's last day.
RgbImage draw(const MonthCounts& month, const ObserverInfo& observer, int chartDay);

}  // namespace pk7::tools::colorgramme
