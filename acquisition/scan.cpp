#include "acquisition/scan.h"

namespace pk7 {

Flow endOfScan(Machine& pc, AppState& app) {
    // TODO(#7)
    (void)pc;
    (void)app;
    return Flow::Continue;
}

void measureScanTime(Machine& pc, AppState& app) {
    // TODO(#7)
    (void)pc;
    (void)app;
}

void drawScanTime(Machine& pc, AppState& app, ScanTimePatch patch) {
    // TODO(#7)
    (void)pc;
    (void)app;
    (void)patch;
}

void drawFlux(Machine& pc, AppState& app) {
    // TODO(#7)
    (void)pc;
    (void)app;
}

void showSignalLost(Machine& pc, AppState& app) {
    // TODO(#7)
    (void)pc;
    (void)app;
}

}  // namespace pk7
