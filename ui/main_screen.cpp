#include "ui/main_screen.h"

namespace pk7 {

void buildMainScreen(Machine& pc, AppState& app) {
    // TODO(#4)
    (void)pc;
    (void)app;
}

void drawFrames(Machine& pc, AppState& app) {
    // TODO(#4)
    (void)pc;
    (void)app;
}

void paintBackground(Machine& pc) {
    // TODO(#4)
    (void)pc;
}

void clearWorkArea(Machine& pc) {
    // TODO(#4)
    (void)pc;
}

void clearStatusMessage(Machine& pc) {
    // TODO(#4)
    (void)pc;
}

}  // namespace pk7
