/*
 * Builds the fixed main screen and, on the way, fills the set of saved images by drawing each
 * piece on the screen and grabbing its pixels. The screen thus serves as the workshop: the
 * templates for the threshold box and check boxes are painted over again after the grab, while the
 * delay box stays. The order in buildMainScreen matters, because later fills cover earlier blocks.
 * The small clearing helpers repaint one area each and leave a known drawing colour for other
 * screens to build on.
 */
#include "ui/main_screen.h"

#include <string>

#include "state/screen_layout.h"
#include "ui/buttons.h"
#include "ui/private/dialog_helpers.h"

namespace pk7 {

namespace {

void drawHourScale(Graphics& gfx) {
    gfx.setFill(WHITE);
    gfx.setDrawColor(BLUE);
    for (int hour = 0; hour < 24; ++hour) {
        const int x = 35 + 23 * hour;
        // Hours are 23 pixels apart and their bars 18 wide: hour 23 starts at 35 + 529 = 564 and
        // ends at 582, just before the unit at 585.
        gfx.fillRect(x, 455, x + 18, 455);
        const char digits[] = {static_cast<char>('0' + hour / 10),
                               static_cast<char>('0' + hour % 10)};
        // The array has no closing null, so the length 2 must be given.
        gfx.drawText(x + 2, 458, std::string_view(digits, 2));
    }
    gfx.drawText(585, 458, "(h)");
    for (int y = 405; y <= 455; y += 10) gfx.drawLine(30, y, 32, y);
}

// The threshold box template, grabbed and then removed from the panel.
void grabThresholdBox(Graphics& gfx, ScreenImages& images) {
    gfx.setDrawColor(WHITE);
    gfx.drawRect(325, 120, 393, 238);
    gfx.setFill(WHITE);
    // The fill stops at white, so the closed white outline has to be there first, or the colour
    // would spread over the panel.
    gfx.floodFill(340, 125, WHITE);
    gfx.blitImage(375, 120, images.arrowUpReleased);
    gfx.blitImage(375, 220, images.arrowDownReleased);
    gfx.setDrawColor(BLACK);
    // The black outlines come after the arrows, whose images would otherwise paint over the edges
    // they share.
    gfx.drawRect(325, 120, 393, 238);
    gfx.drawRect(375, 120, 393, 238);
    images.thresholdBoxImage = gfx.grabImage(325, 120, 393, 238);
    dialog::paintColumns(gfx, 323, 400, 119, 240, LIGHT_GREY);
}

// The delay box template: the down arrow covers the last two rows of the up arrow, and the grab
// takes one more column and two more rows of panel. It stays on the screen.
void grabDelayBox(Graphics& gfx, ScreenImages& images) {
    dialog::paintColumns(gfx, 490, 558, 120, 184, WHITE);
    gfx.blitImage(540, 120, images.arrowUpReleased);
    gfx.blitImage(540, 136, images.arrowDownReleased);
    gfx.setDrawColor(BLACK);
    gfx.drawRect(490, 120, 558, 184);
    gfx.drawRect(540, 120, 558, 154);
    images.delayBoxImage = gfx.grabImage(490, 120, 559, 186);
}

// The check box templates, grabbed with a one-pixel panel margin and then removed.
void grabCheckBoxes(Graphics& gfx, ScreenImages& images) {
    dialog::paintColumns(gfx, 325, 335, 290, 300, WHITE);
    gfx.setDrawColor(BLACK);
    gfx.drawRect(325, 290, 335, 300);
    images.checkBoxImage = gfx.grabImage(324, 289, 336, 301);
    // Written after the first grab, so that `checkBoxImage` holds the bare box and `rawCheckImage`
    // the box with its word.
    gfx.drawText(345, 292, "RAW");
    images.rawCheckImage = gfx.grabImage(324, 289, 370, 301);
    dialog::paintColumns(gfx, 324, 370, 289, 301, LIGHT_GREY);
}

}  // namespace

void paintBackground(Graphics& gfx) {
    gfx.setFill(BLUE);
    gfx.floodFill(10, 20, BLUE);
}

void clearWorkArea(Graphics& gfx) {
    dialog::paintColumns(gfx, WORK_AREA.x1, WORK_AREA.x2, WORK_AREA.y1, WORK_AREA.y2, CYAN);
}

void clearStatusMessage(Graphics& gfx) {
    dialog::paintColumns(gfx, 110, 608, 65, 85, LIGHT_GREY);
}

void drawFrames(Graphics& gfx, const ScreenImages& images) {
    // Status strip.
    gfx.setDrawColor(WHITE);
    gfx.drawRect(28, 92, 610, 63);
    gfx.drawRect(29, 91, 609, 64);
    gfx.setDrawColor(LIGHT_GREY);
    gfx.drawRect(30, 90, 608, 65);
    gfx.setFill(LIGHT_GREY);
    // The light grey rectangle just drawn is the border of this fill; the cyan fill of the work
    // area below relies on its own rectangle in the same way.
    gfx.floodFill(31, 80, LIGHT_GREY);

    // Work area.
    gfx.setDrawColor(WHITE);
    gfx.drawRect(28, 98, 610, 358);
    gfx.drawRect(29, 99, 609, 357);
    gfx.setDrawColor(CYAN);
    gfx.drawRect(WORK_AREA.x1, WORK_AREA.y1, WORK_AREA.x2, WORK_AREA.y2);
    gfx.setFill(CYAN);
    gfx.floodFill(40, 110, CYAN);

    // Trace window frame; the black trace background later covers its right-hand side.
    gfx.setDrawColor(WHITE);
    gfx.drawRect(28, 98, 257, 358);
    gfx.drawRect(29, 99, 256, 357);

    // Histogram area.
    dialog::paintColumns(gfx, 30, 608, 370, 470, LIGHT_GREY);
    gfx.setDrawColor(WHITE);
    gfx.drawRect(28, 368, 610, 472);
    gfx.drawRect(29, 369, 609, 471);
    drawHourScale(gfx);

    // Control panel.
    dialog::paintColumns(gfx, 320, 575, 110, 347, LIGHT_GREY);

    // Title bar.
    gfx.setDrawColor(WHITE);
    gfx.drawRect(29, 5, 609, 58);
    gfx.drawRect(28, 4, 610, 59);

    drawQuitButton(gfx, images, ButtonLook::Released);
}

void buildMainScreen(Graphics& gfx, ScreenImages& images) {
    gfx.clearScreen();
    gfx.setDrawColor(WHITE);
    buildButtonImages(gfx, images);

    // Starts again from an empty screen, so that nothing drawn for the button images stays and
    // paintBackground's fill meets no obstacle.
    gfx.clearScreen();
    paintBackground(gfx);

    // The patches are grabbed before the frames' flood fills paint over their blocks.
    dialog::paintColumns(gfx, 300, 330, 110, 130, WHITE);
    images.valuePatch = gfx.grabImage(300, 120, 330, 130);
    dialog::paintColumns(gfx, 320, 575, 240, 345, LIGHT_GREY);
    images.fluxPatch = gfx.grabImage(420, 245, 465, 275);
    images.countersPatch = gfx.grabImage(480, 321, 548, 345);

    drawFrames(gfx, images);

    gfx.blitImage(255, 20, images.wideButtonReleased);
    gfx.blitImage(335, 20, images.wideButtonReleased);
    gfx.blitImage(415, 20, images.wideButtonReleased);

    dialog::paintColumns(gfx, TRACE_LEFT_X, TRACE_RIGHT_X, TRACE_TOP_Y, 356, BLACK);
    // Grabbed while the window is still plain black; blitting this image later empties the trace
    // in one step.
    images.traceBackground = gfx.grabImage(TRACE_LEFT_X, TRACE_TOP_Y, TRACE_RIGHT_X, 356);

    drawStartStop(gfx, images, StartStopState::Idle);
    drawResetButton(gfx, images, ButtonLook::Released, 497);
    drawComButton(gfx, images, ButtonLook::Released);
    drawHelpButton(gfx, images, ButtonLook::Released);

    gfx.setDrawColor(WHITE);
    gfx.drawText(50, 25, "PELKOR v 7.1");

    grabThresholdBox(gfx, images);
    grabDelayBox(gfx, images);
    gfx.setDrawColor(WHITE);
    gfx.drawRect(319, 109, 576, 347);

    grabCheckBoxes(gfx, images);
}

void clearControlPanel(Graphics& gfx) {
    gfx.setDrawColor(LIGHT_GREY);
    gfx.drawColumns(320, 575, 110, 347);
    // Row 347 belongs to both the grey and the outline, so the outline must follow the grey or
    // lose its lower edge.
    gfx.setDrawColor(WHITE);
    gfx.drawRect(319, 109, 576, 347);
}

}  // namespace pk7
