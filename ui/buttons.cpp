#include "ui/buttons.h"

namespace pk7 {

void buildButtonImages(Machine& pc, AppState& app) {
    // TODO(#4)
    (void)pc;
    (void)app;
}

void drawQuitButton(Machine& pc, AppState& app, ButtonLook look) {
    // TODO(#4)
    (void)pc;
    (void)app;
    (void)look;
}

void drawStartStop(Machine& pc, AppState& app, StartStopState state) {
    // TODO(#4)
    (void)pc;
    (void)app;
    (void)state;
}

void drawComButton(Machine& pc, AppState& app, ButtonLook look) {
    // TODO(#4)
    (void)pc;
    (void)app;
    (void)look;
}

void drawResetButton(Machine& pc, AppState& app, ButtonLook look, int labelX) {
    // TODO(#4)
    (void)pc;
    (void)app;
    (void)look;
    (void)labelX;
}

void drawHelpButton(Machine& pc, AppState& app, ButtonLook look) {
    // TODO(#4)
    (void)pc;
    (void)app;
    (void)look;
}

void drawPortButtons(Machine& pc, AppState& app) {
    // TODO(#4)
    (void)pc;
    (void)app;
}

void drawPortButtonPressed(Machine& pc, AppState& app, int portNumber) {
    // TODO(#4)
    (void)pc;
    (void)app;
    (void)portNumber;
}

}  // namespace pk7
