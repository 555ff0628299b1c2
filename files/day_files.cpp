#include "files/day_files.h"

namespace pk7 {

void computeDayNames(Machine& pc, AppState& app) {
    // TODO(#5)
    (void)pc;
    (void)app;
}

void drawDateLabel(Machine& pc, AppState& app) {
    // TODO(#5)
    (void)pc;
    (void)app;
}

void prepareDayFiles(Machine& pc, AppState& app) {
    // TODO(#5)
    (void)pc;
    (void)app;
}

}  // namespace pk7
