/*
 * Turns each paint request into a single call of a ui drawing function, handing it just the parts
 * of the state which that function takes. It stores no figures of its own, so a call shows the
 * state as it stands at that moment, and whether something is really painted is decided in the ui
 * functions.
 */
#include "core/station_screen.h"

#include "ui/calibration_view.h"
#include "ui/panels.h"
#include "ui/status_line.h"

namespace pk7 {

// Binds references and copies nothing: `gfx` and `app` must outlive this object, and a later
// change in `app` is seen by the next draw.
StationScreen::StationScreen(Graphics& gfx, const AppState& app)
    : gfx_(gfx),
      settings_(app),
      trace_(app),
      counts_(app),
      ui_(app),
      names_(app.dayFiles),
      images_(app.images) {}

void StationScreen::counters() const {
    drawCounters(gfx_, counts_, settings_, ui_, images_);
}

void StationScreen::scanTime(ScanTimePatch patch) const {
    drawScanTime(gfx_, settings_, images_, patch);
}

void StationScreen::flux() const {
    drawFlux(gfx_, trace_, ui_, images_);
}

void StationScreen::fluxValue() const {
    drawFluxValue(gfx_, trace_, images_);
}

void StationScreen::thresholdPanel() const {
    drawThresholdPanel(gfx_, settings_, trace_, images_);
}

void StationScreen::thresholdValue(ThresholdSide side, ThresholdStep step) const {
    showThresholdValue(gfx_, settings_, images_, side, step);
}

void StationScreen::rawCheckBox() const {
    drawRawCheckBox(gfx_, settings_, images_);
}

void StationScreen::delayPanel() const {
    drawDelayPanel(gfx_, settings_, images_);
}

void StationScreen::saveIntervalPanel() const {
    drawSaveIntervalPanel(gfx_, settings_, trace_, images_);
}

void StationScreen::acquisitionMessage() const {
    showAcquisitionMessage(gfx_, settings_, names_);
}

void StationScreen::calibrationScreen() const {
    drawCalibrationScreen(gfx_, settings_, trace_, images_);
}

void StationScreen::calibrationScanWrap() const {
    drawCalibrationScanWrap(gfx_, settings_, trace_, images_);
}

void StationScreen::calibrationEnd() const {
    drawCalibrationEnd(gfx_, trace_, images_);
}

}  // namespace pk7
