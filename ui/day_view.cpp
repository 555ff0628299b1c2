/*
 * Draws the date label on a grey strip, plus the trace window's frame and the histogram's ticks,
 * setting the drawing colour itself each time so that the caller's colour does not matter.
 */
#include "ui/day_view.h"

#include "state/numbers.h"

namespace pk7 {

namespace {

constexpr int DATE_STRIP_TOP = 370;
constexpr int DATE_STRIP_BOTTOM = 385;
constexpr int DATE_LABEL_Y = 375;

}  // namespace

void clearDateStrip(Graphics& gfx) {
    gfx.setDrawColor(LIGHT_GREY);
    gfx.drawColumns(35, 608, DATE_STRIP_TOP, DATE_STRIP_BOTTOM);
}

void drawCentredDateLabel(Graphics& gfx, const DayFiles& names) {
    // At 8 pixels a character, half the length gives the offset: 11 characters make 5.5, rounded
    // to 6, and the text starts at 320 - 48 = 272.
    const auto halfLength = roundHalfAway(static_cast<double>(names.dateLabel.size()) / 2.0);
    gfx.setDrawColor(BLACK);
    gfx.drawText(320 - 8 * static_cast<int>(halfLength), DATE_LABEL_Y, names.dateLabel);
}

void drawDateLabel(Graphics& gfx, const DayFiles& names) {
    clearDateStrip(gfx);
    drawCentredDateLabel(gfx, names);
}

void drawTraceFrameAndTicks(Graphics& gfx) {
    gfx.setDrawColor(WHITE);
    gfx.drawRect(28, 98, 287, 358);
    gfx.drawRect(29, 98, 286, 357);

    clearDateStrip(gfx);
    gfx.setDrawColor(BLACK);
    for (int y = 405; y <= 455; y += 10) gfx.drawLine(30, y, 32, y);
}

}  // namespace pk7
