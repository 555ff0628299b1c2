#include "ui/panels.h"

#include <string>

#include "platform/cp437.h"
#include "state/numbers.h"
#include "state/screen_layout.h"
#include "ui/private/placed_text.h"
#include "ui/trace_view.h"

namespace pk7 {

namespace {

constexpr PlacedText HIGH_TITLE{{"Seuil"_cp437, "Thres."_cp437}, 330, 125, 329, 125};
constexpr PlacedText LOW_TITLE{{"Seuil"_cp437, "Thres."_cp437}, 407, 125, 405, 125};
constexpr PlacedText LOW_NAME{{" Bas"_cp437, " Low"_cp437}, 405, 140, 405, 140};
constexpr PlacedText HIGH_NAME{{" Haut"_cp437, " High"_cp437}, 330, 140, 330, 140};
constexpr PlacedText DELAY_TITLE{{"Délai"_cp437, "Delay"_cp437}, 495, 125, 495, 125};
constexpr PlacedText COUNT_TITLE{{"Compt."_cp437, "Count"_cp437}, 500, 163, 500, 163};
constexpr PlacedText SAVE_TITLE{
    {"Sauvegarde des Données à"_cp437, "Saving Data at Time"_cp437}, 325, 250, 325, 250};
constexpr PlacedText SAVE_EVERY_ECHO{{"Perm."_cp437, "Every"_cp437}, 325, 263, 325, 263};

struct Place {
    int x, y;
};

// One threshold box: where it stands, its gauge's columns, its arrows, the value patch, and where
// its value is written: by the full panel, and after a step of each arrow (a step may write it a
// pixel off the panel's own place).
struct ThresholdBox {
    int boxX;                     // the box image, at y BOX_Y
    int gaugeFirstX, gaugeLastX;  // the bar's columns
    int arrowX;                   // both arrows: the up one at y ARROW_UP_Y, the down one below
    Place patch;                  // the value patch, blitted before the value is redrawn
    Place panelValue;             // the value in the full panel
    Place afterUp, afterDown;     // the value after a step of each arrow
};

constexpr int BOX_Y = 120;
constexpr int ARROW_UP_Y = 120, ARROW_DOWN_Y = 220;
constexpr ThresholdBox HIGH_BOX{325, 376, 392, 375, {339, 175}, {340, 176}, {340, 176}, {339, 175}};
constexpr ThresholdBox LOW_BOX{400, 451, 467, 450, {415, 175}, {415, 176}, {416, 176}, {416, 176}};
// The bottom row of both bars. Screen rows grow downwards, so a taller bar ends at a smaller y.
constexpr int GAUGE_BASE_Y = 220;

const ThresholdBox& boxOf(ThresholdSide which) {
    return which == ThresholdSide::High ? HIGH_BOX : LOW_BOX;
}

void drawEmptyThresholdBoxes(Graphics& gfx, const ScreenImages& images) {
    for (ThresholdSide side : THRESHOLD_SIDES)
        gfx.blitImage(boxOf(side).boxX, BOX_Y, images.thresholdBoxImage);
}

// The save-interval choices and where the mark of each goes (inside its box).
struct SaveChoice {
    int minutes;
    int markX;
};

// Each mark stands 3 pixels right of the left edge of its box in drawSaveIntervalPanel(): boxes at
// 370, 440, 510 and 562 give marks at 373, 443, 513 and 565. Move a box and its `markX` together.
constexpr SaveChoice SAVE_CHOICES[] = {
    {.minutes = 0, .markX = 373},
    {.minutes = 15, .markX = 443},
    {.minutes = 30, .markX = 513},
    {.minutes = 60, .markX = 565},
};
constexpr int SAVE_BOX_Y = 260, SAVE_TEXT_Y = 263;

}  // namespace

void drawThresholdGauge(Graphics& gfx, ThresholdSide which, int value, int colour) {
    const ThresholdBox& box = boxOf(which);
    const int height = static_cast<int>(roundHalfAway(value * GAUGE_SCALE));
    gfx.setDrawColor(colour);
    for (int x = box.gaugeFirstX; x <= box.gaugeLastX; ++x)
        gfx.drawLine(x, GAUGE_BASE_Y, x, GAUGE_BASE_Y - height);
}

void showThresholdValue(Graphics& gfx, const Settings& settings, const ScreenImages& images,
                        ThresholdSide which, ThresholdStep step) {
    const ThresholdBox& box = boxOf(which);
    const Place value = step == ThresholdStep::Up ? box.afterUp : box.afterDown;
    gfx.blitImage(box.patch.x, box.patch.y, images.valuePatch);
    gfx.setDrawColor(BLUE);
    gfx.drawText(value.x, value.y, std::to_string(thresholdOf(settings, which)));
}

void drawThresholdArrow(Graphics& gfx, const ScreenImages& images, ThresholdSide which,
                        ThresholdStep step, ButtonLook look) {
    const bool up = step == ThresholdStep::Up;
    const bool pressed = look == ButtonLook::Pressed;
    const Image& face = up ? (pressed ? images.arrowUpPressed : images.arrowUpReleased)
                           : (pressed ? images.arrowDownPressed : images.arrowDownReleased);
    gfx.blitImage(boxOf(which).arrowX, up ? ARROW_UP_Y : ARROW_DOWN_Y, face);
}

void drawEmptyPanels(Graphics& gfx, const ScreenImages& images) {
    drawEmptyThresholdBoxes(gfx, images);
    gfx.blitImage(RAW_BOX_X, RAW_BOX_Y, images.rawCheckImage);
}

void drawThresholdPanel(Graphics& gfx, const Settings& settings, const TraceState& trace,
                        const ScreenImages& images) {
    drawEmptyThresholdBoxes(gfx, images);

    gfx.setDrawColor(BLACK);
    for (const PlacedText* text : {&HIGH_TITLE, &LOW_TITLE, &LOW_NAME, &HIGH_NAME})
        drawPlaced(gfx, *text, settings.language);

    gfx.setDrawColor(BLUE);
    for (ThresholdSide side : THRESHOLD_SIDES) {
        const Place value = boxOf(side).panelValue;
        gfx.drawText(value.x, value.y, std::to_string(thresholdOf(settings, side)));
    }

    for (ThresholdSide side : THRESHOLD_SIDES)
        drawThresholdGauge(gfx, side, thresholdOf(settings, side), BLUE);

    drawThresholdLines(gfx, echoBandOf({trace, settings}));

    gfx.setDrawColor(LIGHT_GREEN);
}

void drawDelayPanel(Graphics& gfx, const Settings& settings, const ScreenImages& images) {
    gfx.blitImage(490, 120, images.delayBoxImage);
    gfx.setDrawColor(BLACK);
    drawPlaced(gfx, DELAY_TITLE, settings.language);

    // The delay is kept in points; 20 points of 0.5 s show as "10.00s" and, below, as 3600 / 10 =
    // "360/h".
    const double seconds = settings.delayPoints * settings.pointPeriod;
    gfx.setDrawColor(BLUE);
    gfx.drawText(495, 140, fixedDecimals(seconds, 2) + "s");

    // Without a positive dead time in seconds there is no count per hour to show: a delay of 0
    // points, and also a delay counted in points whose period is not known yet.
    if (settings.delayPoints != 0 && seconds > 0) {
        gfx.setDrawColor(BLACK);
        drawPlaced(gfx, COUNT_TITLE, settings.language);
        gfx.setDrawColor(BLUE);
        gfx.drawText(500, 172, std::to_string(roundHalfAway(3600 / seconds)) + "/h");
    }
}

void drawSaveIntervalPanel(Graphics& gfx, const Settings& settings, const TraceState& trace,
                           const ScreenImages& images) {
    if (!scanTimeIsKnown(trace)) return;
    gfx.setDrawColor(BLACK);
    drawPlaced(gfx, SAVE_TITLE, settings.language);
    drawPlaced(gfx, SAVE_EVERY_ECHO, settings.language);

    const Image& box = images.checkBoxImage;
    gfx.blitImage(370, SAVE_BOX_Y, box);
    gfx.drawText(396, SAVE_TEXT_Y, "15 MN");
    gfx.blitImage(440, SAVE_BOX_Y, box);
    gfx.drawText(466, SAVE_TEXT_Y, "30 MN");
    gfx.blitImage(510, SAVE_BOX_Y, box);
    gfx.drawText(536, SAVE_TEXT_Y, "1 h");
    gfx.blitImage(562, SAVE_BOX_Y, box);

    for (const SaveChoice& choice : SAVE_CHOICES)
        if (choice.minutes == settings.saveInterval) gfx.drawText(choice.markX, SAVE_TEXT_Y, "X");
}

void drawRawCheckBox(Graphics& gfx, const Settings& settings, const ScreenImages& images) {
    gfx.blitImage(RAW_BOX_X, RAW_BOX_Y, images.rawCheckImage);
    if (settings.recordRaw) drawRawMark(gfx);
}

void drawRawMark(Graphics& gfx) {
    gfx.setDrawColor(BLACK);
    gfx.drawText(RAW_MARK_X, RAW_MARK_Y, RAW_MARK);
}

}  // namespace pk7
