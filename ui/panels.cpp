/*
 * Draws the control panels at fixed screen positions; it reads the settings and the trace state
 * and changes neither. The threshold, delay and RAW functions lay down their box images first and
 * then draw labels, values and marks over them. The gauge bar and the threshold number can also be
 * redrawn alone, and then the old drawing has to be removed first, by a white bar or by the value
 * patch. Label wording and place follow `settings.language` through drawPlaced().
 */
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

struct GaugeBox {
    int firstX, lastX;   // the bar's columns
    int patchX, patchY;  // where the value patch goes before the value is redrawn
};

constexpr GaugeBox HIGH_BOX{.firstX = 376, .lastX = 392, .patchX = 339, .patchY = 175};
constexpr GaugeBox LOW_BOX{.firstX = 451, .lastX = 467, .patchX = 415, .patchY = 175};
// The bottom row of both bars. Screen rows grow downwards, so a taller bar ends at a smaller y.
constexpr int GAUGE_BASE_Y = 220;

const GaugeBox& boxOf(ThresholdSide which) {
    return which == ThresholdSide::High ? HIGH_BOX : LOW_BOX;
}

int thresholdOf(const Settings& settings, ThresholdSide which) {
    return which == ThresholdSide::High ? settings.highThreshold : settings.lowThreshold;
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

// Only paints, so lowering a threshold takes two calls: the old value in white, then the new one
// in blue. Going from 100 to 50 without the white call would leave rows 152 to 185 blue.
void drawThresholdGauge(Graphics& gfx, ThresholdSide which, int value, int colour) {
    const GaugeBox& box = boxOf(which);
    // A value of 50 gives 50 * 0.68 = 34 pixels, a bar from row 186 to row 220.
    const int height = static_cast<int>(roundHalfAway(value * GAUGE_SCALE));
    gfx.setDrawColor(colour);
    for (int x = box.firstX; x <= box.lastX; ++x)
        gfx.drawLine(x, GAUGE_BASE_Y, x, GAUGE_BASE_Y - height);
}

void showThresholdValue(Graphics& gfx, const Settings& settings, const ScreenImages& images,
                        ThresholdSide which, int x, int y) {
    const GaugeBox& box = boxOf(which);
    // Text is drawn transparently, so the old digits must be covered first. The patch has a fixed
    // place while the number goes to the caller's (x, y), which therefore has to fall on the
    // patch.
    gfx.blitImage(box.patchX, box.patchY, images.valuePatch);
    gfx.setDrawColor(BLUE);
    gfx.drawText(x, y, std::to_string(thresholdOf(settings, which)));
}

void drawThresholdPanel(Graphics& gfx, const Settings& settings, const TraceState& trace,
                        const ScreenImages& images) {
    gfx.blitImage(325, 120, images.thresholdBoxImage);
    gfx.blitImage(400, 120, images.thresholdBoxImage);

    gfx.setDrawColor(BLACK);
    for (const PlacedText* text : {&HIGH_TITLE, &LOW_TITLE, &LOW_NAME, &HIGH_NAME})
        drawPlaced(gfx, *text, settings.language);

    gfx.setDrawColor(BLUE);
    gfx.drawText(340, 176, std::to_string(settings.highThreshold));
    gfx.drawText(415, 176, std::to_string(settings.lowThreshold));

    drawThresholdGauge(gfx, ThresholdSide::High, settings.highThreshold, BLUE);
    drawThresholdGauge(gfx, ThresholdSide::Low, settings.lowThreshold, BLUE);

    gfx.setDrawColor(MAGENTA);
    // The thresholds lie on opposite sides of the reference level: with a reference of 200, low 20
    // and high 30, the lines go to 220 and 170.
    drawLevelLine(gfx, trace.referenceLevel + settings.lowThreshold);
    drawLevelLine(gfx, trace.referenceLevel - settings.highThreshold);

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
    if (trace.scanTimeKnown == 0) return;
    gfx.setDrawColor(BLACK);
    drawPlaced(gfx, SAVE_TITLE, settings.language);
    drawPlaced(gfx, SAVE_EVERY_ECHO, settings.language);

    const Image& box = images.checkBoxImage;
    // Each label stands to the left of its box: the "Perm."/"Every" text belongs to the box at
    // 370, "15 MN" to the one at 440, and so on.
    gfx.blitImage(370, SAVE_BOX_Y, box);
    gfx.drawText(396, SAVE_TEXT_Y, "15 MN");
    gfx.blitImage(440, SAVE_BOX_Y, box);
    gfx.drawText(466, SAVE_TEXT_Y, "30 MN");
    gfx.blitImage(510, SAVE_BOX_Y, box);
    gfx.drawText(536, SAVE_TEXT_Y, "1 h");
    gfx.blitImage(562, SAVE_BOX_Y, box);

    // An interval that is not in the table leaves all four boxes unmarked.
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
