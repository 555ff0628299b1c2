#include "acquisition/echo.h"

namespace pk7 {

void detectEcho(Machine& pc, AppState& app) {
    // TODO(#7)
    (void)pc;
    (void)app;
}

void drawCounters(Machine& pc, AppState& app) {
    // TODO(#7)
    (void)pc;
    (void)app;
}

}  // namespace pk7
