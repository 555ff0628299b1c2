#include "files/histogram.h"

namespace pk7 {

void drawHourlyHistogram(Machine& pc, AppState& app) {
    // TODO(#5)
    (void)pc;
    (void)app;
}

void reloadHourlyHistogram(Machine& pc, AppState& app) {
    // TODO(#5)
    (void)pc;
    (void)app;
}

}  // namespace pk7
