#include "ui/histogram_view.h"

#include <string>

#include "state/numbers.h"

namespace pk7 {

namespace {

constexpr int BASELINE_Y = 455;
constexpr int HIGHEST_TOP_Y = 400;
constexpr int BAR_WIDTH = 18;  // right edge minus left edge
constexpr int BAR_DEPTH = 20;
// From this count on a label is wider than a bar's spacing: it is drawn after every bar, so
// the next bar does not hide its last figures.
constexpr EchoCount WIDE_LABEL_COUNT = 1000;

int barLeft(int hour) {
    return 35 + 23 * hour;
}

// At scale 2 a count of 30 is 15 pixels high, with its top at 440; a count of 200 would be 100
// high, more than the 55 available, and stops at 400.
int barTop(EchoCount count, double scale) {
    const auto height = roundHalfAway(static_cast<double>(count) / scale);
    return height > BASELINE_Y - HIGHEST_TOP_Y ? HIGHEST_TOP_Y
                                               : BASELINE_Y - static_cast<int>(height);
}

void clearBars(Graphics& gfx) {
    gfx.setDrawColor(LIGHT_GREY);
    gfx.drawColumns(35, 608, 454, 385);
}

// One bar for `count` (-1: an hour without a count, as held in memory) labelled `label`:
// above the bar below 10, inside its foot from 10 on.
void drawBar(Graphics& gfx, int x, EchoCount count, double scale, const std::string& label) {
    const int top = barTop(count, scale);
    gfx.setDrawColor(WHITE);
    gfx.fillBox3d(x, BASELINE_Y, x + BAR_WIDTH, top, BAR_DEPTH, true);
    if (count > 0) gfx.floodFill(x + BAR_WIDTH, top - 2, WHITE);
    gfx.setDrawColor(BLACK);
    if (count >= 0 && count < 10) gfx.drawText(x + 16, top - 11, label);
    gfx.setDrawColor(DARK_GREY);
    gfx.fillBox3d(x, BASELINE_Y, x + BAR_WIDTH, top, BAR_DEPTH, true);
    gfx.setDrawColor(BLACK);
    if (count == -1) {
        gfx.drawText(x + 16, top - 11, label);
    } else if (count >= 10 && count < 100) {
        gfx.drawText(x + 2, 448, label);
    } else if (count >= 100 && count < WIDE_LABEL_COUNT) {
        gfx.drawText(x - 2, 448, label);
    }
}

}  // namespace

void drawHistogramBars(Graphics& gfx, const std::array<EchoCount, 24>& counts,
                       const std::array<bool, 24>& unknown, double scale) {
    gfx.setFill(WHITE);
    clearBars(gfx);
    for (std::size_t h = 0; h < counts.size(); ++h)
        drawBar(gfx, barLeft(static_cast<int>(h)), counts[h], scale,
                unknown[h] ? "?" : std::to_string(counts[h]));
    gfx.setDrawColor(BLACK);
    for (std::size_t h = 0; h < counts.size(); ++h)
        if (!unknown[h] && counts[h] >= WIDE_LABEL_COUNT)
            gfx.drawText(barLeft(static_cast<int>(h)) - 2, 448, std::to_string(counts[h]));
}

void drawHourlyHistogram(Graphics& gfx, const CountState& counts, double scale) {
    std::array<bool, 24> unknown{};
    for (std::size_t h = 0; h < unknown.size(); ++h) unknown[h] = counts.hourlyCounts[h] == -1;
    drawHistogramBars(gfx, counts.hourlyCounts, unknown, scale);
}

}  // namespace pk7
