#include "files/histogram.h"

#include <string>

#include "files/private/count_file.h"
#include "files/text_lines.h"
#include "state/numbers.h"

namespace pk7 {

namespace {

constexpr int BASELINE_Y = 455;
constexpr int HIGHEST_TOP_Y = 400;
constexpr int BAR_WIDTH = 18;  // right edge minus left edge
constexpr int BAR_DEPTH = 20;
constexpr int FULL_SCALE_COUNT = 50;

int barLeft(int hour) {
    return 35 + 23 * hour;
}

int barTop(EchoCount count, double scale) {
    const auto height = roundHalfAway(static_cast<double>(count) / scale);
    return height > BASELINE_Y - HIGHEST_TOP_Y ? HIGHEST_TOP_Y
                                               : BASELINE_Y - static_cast<int>(height);
}

void clearBars(Machine& pc) {
    pc.gfx.setDrawColor(LIGHT_GREY);
    for (int x = 35; x <= 608; ++x) pc.gfx.drawLine(x, 454, x, 385);
}

// One bar for `count` (-1: an hour without a count, as held in memory) labelled `label`:
// above the bar below 10, inside its foot from 10 on.
void drawBar(Machine& pc, int x, EchoCount count, double scale, const std::string& label) {
    const int top = barTop(count, scale);
    pc.gfx.setDrawColor(WHITE);
    pc.gfx.fillBox3d(x, BASELINE_Y, x + BAR_WIDTH, top, BAR_DEPTH, true);
    if (count > 0) pc.gfx.floodFill(x + BAR_WIDTH, top - 2, WHITE);
    pc.gfx.setDrawColor(BLACK);
    if (count >= 0 && count < 10) pc.gfx.drawText(x + 16, top - 11, label);
    pc.gfx.setDrawColor(DARK_GREY);
    pc.gfx.fillBox3d(x, BASELINE_Y, x + BAR_WIDTH, top, BAR_DEPTH, true);
    pc.gfx.setDrawColor(BLACK);
    if (count == -1) {
        pc.gfx.drawText(x + 16, top - 11, label);
    } else if (count >= 10 && count < 100) {
        pc.gfx.drawText(x + 2, 448, label);
    } else if (count >= 100) {
        pc.gfx.drawText(x - 2, 448, label);
    }
}

}  // namespace

void applyScaleRule(double& scale, double& scaleMax, EchoCount count) {
    if (count <= FULL_SCALE_COUNT) return;
    double s = static_cast<double>(count) / FULL_SCALE_COUNT;
    if (s <= scaleMax) s = scaleMax;
    scaleMax = s;
    scale = s;
}

std::string_view positionalCount(std::string_view line, int k) {
    const std::size_t first = k < 10 ? 2 : 3;
    if (line.size() <= first) return {};
    return line.substr(first, 4);
}

void drawHourlyHistogram(Machine& pc, AppState& app) {
    pc.gfx.setFill(WHITE);
    double scale = 1;
    for (EchoCount count : app.hourlyCounts) applyScaleRule(scale, app.histogramScaleMax, count);
    clearBars(pc);
    for (int h = 0; h < 24; ++h) {
        const EchoCount count = app.hourlyCounts[static_cast<std::size_t>(h)];
        drawBar(pc, barLeft(h), count, scale, count == -1 ? "?" : std::to_string(count));
    }
}

void reloadHourlyHistogram(Machine& pc, AppState& app) {
    pc.gfx.setFill(WHITE);
    double scale = 1;
    const std::string hourlyPath = std::string(STA_DIR) + app.dayFiles.hourlyFileName;
    const std::string content = readTextFile(*pc.drive, hourlyPath);

    // Every line of the file takes part in the scale, extra lines past hour 23 too.
    const auto allLines = readAllLines(content);
    for (std::size_t k = 0; k < allLines.size(); ++k) {
        const int count = decimalOrZero(positionalCount(allLines[k], static_cast<int>(k)));
        applyScaleRule(scale, app.histogramScaleMax, count);
    }
    clearBars(pc);

    const auto lines = readLines(content, count_file::HOURLY_LINES);
    for (int k = 0; k < count_file::HOURLY_LINES; ++k) {
        const std::string_view text = positionalCount(lines[static_cast<std::size_t>(k)], k);
        const bool noCount = text.find('?') != std::string_view::npos;
        const EchoCount value = decimalOrZero(text);
        app.hourlyCounts[static_cast<std::size_t>(k)] = noCount ? EchoCount{-1} : value;
        // An hour without a count is drawn flat, with its "?" above it like a small count.
        drawBar(pc, barLeft(k), value, scale, noCount ? "?" : std::to_string(value));
    }
    // The counter resumes from the whole stored count: the four characters the bars read
    // would turn 12345 into 1234, and the next write of the hour would lose the rest.
    app.hourCount = count_file::continuedCount(*pc.drive, hourlyPath, count_file::HOURLY_LINES,
                                               app.currentHour);
}

}  // namespace pk7
