#include "acquisition/trace.h"

namespace pk7 {

void drawBandLines(Machine& pc, AppState& app) {
    // TODO(#4)
    (void)pc;
    (void)app;
}

void drawDelayMarker(Machine& pc, AppState& app, int colour) {
    // TODO(#4)
    (void)pc;
    (void)app;
    (void)colour;
}

void drawTraceSegment(Machine& pc, AppState& app) {
    // TODO(#4)
    (void)pc;
    (void)app;
}

}  // namespace pk7
