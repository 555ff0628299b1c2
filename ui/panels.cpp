#include "ui/panels.h"

namespace pk7 {

void drawThresholdPanel(Machine& pc, AppState& app) {
    // TODO(#4)
    (void)pc;
    (void)app;
}

void drawThresholdGauge(Machine& pc, AppState& app, ThresholdSide which, int value, int colour) {
    // TODO(#4)
    (void)pc;
    (void)app;
    (void)colour;
    (void)which;
    (void)value;
}

void showThresholdValue(Machine& pc, AppState& app, ThresholdSide which, int x, int y) {
    // TODO(#4)
    (void)pc;
    (void)app;
    (void)which;
    (void)x;
    (void)y;
}

void drawDelayPanel(Machine& pc, AppState& app) {
    // TODO(#4)
    (void)pc;
    (void)app;
}

void drawSaveIntervalPanel(Machine& pc, AppState& app) {
    // TODO(#4)
    (void)pc;
    (void)app;
}

void drawRawCheckBox(Machine& pc, AppState& app) {
    // TODO(#4)
    (void)pc;
    (void)app;
}

}  // namespace pk7
