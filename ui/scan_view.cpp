/*
 * Draws the scan readouts: echo counts, scan time, flux and the lost-signal warning. Because text
 * is transparent, a changing value is redrawn by laying a patch image over the old one first. The
 * regular updates drawCounters() and drawFlux() do nothing while `aboutShown` is set; the other
 * functions draw regardless, so their callers must know that the area is free.
 */
#include "ui/scan_view.h"

#include <string>

#include "platform/cp437.h"

namespace pk7 {

namespace {

// Within a language this label and SLOT_COUNTER are equally long (26 characters in French, 24 in
// English), so in a fixed-width font both counts start in the same column.
constexpr BilingualText HOUR_COUNTER{"Echo(s) détecté(s) Heure: "_cp437,
                                     "Detected Echoe(s) Hour: "_cp437};
constexpr BilingualText SLOT_COUNTER{"Echo(s) détecté(s) 10mn : "_cp437,
                                     "Detected Echoe(s) 10mn: "_cp437};
constexpr BilingualText SCAN_TIME_LABEL{"Durée du Balayage : "_cp437, "Scan Time : "_cp437};
constexpr int FLUX_LABEL_X = 325, FLUX_VALUE_X = 370, FLUX_Y = 290;

constexpr BilingualText SIGNAL_LOST{"PERTE DU SIGNAL !"_cp437, "Input signal lost ! "_cp437};

}  // namespace

void drawCounters(Graphics& gfx, const CountState& counts, const Settings& settings,
                  const UiState& ui, const ScreenImages& images) {
    if (ui.aboutShown) return;
    gfx.setDrawColor(BLACK);
    gfx.blitImage(480, 321, images.countersPatch);
    gfx.drawText(
        325, 325,
        std::string(pick(HOUR_COUNTER, settings.language)) + std::to_string(counts.hourCount));
    gfx.drawText(
        325, 335,
        std::string(pick(SLOT_COUNTER, settings.language)) + std::to_string(counts.tenMinuteCount));
}

void drawScanTime(Graphics& gfx, const Settings& settings, const ScreenImages& images,
                  ScanTimePatch patch) {
    // Needed when an earlier scan time is on screen; without the patch the new digits would mix
    // with the old.
    if (patch == ScanTimePatch::With) gfx.blitImage(477, 300, images.countersPatch);
    gfx.setDrawColor(BLACK);
    gfx.drawText(325, 310,
                 std::string(pick(SCAN_TIME_LABEL, settings.language)) +
                     std::to_string(settings.scanTime) + "s");
}

void drawFluxLabel(Graphics& gfx) {
    gfx.setDrawColor(BLACK);
    gfx.drawText(FLUX_LABEL_X, FLUX_Y, "Flux: ");
}

// Expects a clear background; drawFluxValue() is the variant that covers the old value first.
void drawFluxText(Graphics& gfx, const TraceState& trace) {
    gfx.setDrawColor(BLUE);
    gfx.drawText(FLUX_VALUE_X, FLUX_Y, trace.fluxText);
}

void drawFluxValue(Graphics& gfx, const TraceState& trace, const ScreenImages& images) {
    gfx.blitImage(369, 278, images.fluxPatch);
    drawFluxText(gfx, trace);
}

void drawFlux(Graphics& gfx, const TraceState& trace, const UiState& ui,
              const ScreenImages& images) {
    if (ui.aboutShown) return;
    drawFluxValue(gfx, trace, images);
}

void drawSignalLost(Graphics& gfx, const Settings& settings) {
    gfx.setDrawColor(LIGHT_RED);
    gfx.drawText(90, 120, pick(SIGNAL_LOST, settings.language));
}

}  // namespace pk7
