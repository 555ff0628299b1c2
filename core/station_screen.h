// The station's screen with the parts of the record it shows, taken once: the steps of the
// program draw through it, so no call hands the record over part by part. It only paints.
#pragma once

#include "platform/graphics.h"
#include "state/app_state.h"
#include "ui/panels.h"
#include "ui/scan_view.h"

namespace pk7 {

class StationScreen {
  public:
    StationScreen(Graphics& gfx, const AppState& app);

    // The hour and ten-minute counters (nothing while the About panel covers them).
    void counters() const;
    void scanTime(ScanTimePatch patch) const;
    // The flux value over its patch (nothing while the About panel is open).
    void flux() const;
    // The flux value over its patch, whatever covers the panel.
    void fluxValue() const;
    void thresholdPanel() const;
    // After a step of a threshold's arrow: its new value where that arrow writes it.
    void thresholdValue(ThresholdSide side, ThresholdStep step) const;
    void rawCheckBox() const;
    // The delay box with the dead time it holds.
    void delayPanel() const;
    // The save-interval choices; nothing at all while the scan time is not known.
    void saveIntervalPanel() const;
    // The status message of a running acquisition (the RAW file, or none).
    void acquisitionMessage() const;
    void calibrationScreen() const;
    void calibrationScanWrap() const;
    void calibrationEnd() const;

  private:
    Graphics& gfx_;
    const Settings& settings_;
    const TraceState& trace_;
    const CountState& counts_;
    const UiState& ui_;
    const DayFiles& names_;
    const ScreenImages& images_;
};

}  // namespace pk7
