#include "files/ten_minute_file.h"

namespace pk7 {

void writeTenMinuteFile(Machine& pc, AppState& app) {
    // TODO(#5)
    (void)pc;
    (void)app;
}

void closeTenMinuteSlot(Machine& pc, AppState& app) {
    // TODO(#5)
    (void)pc;
    (void)app;
}

void checkTenMinuteBoundary(Machine& pc, AppState& app, int minute) {
    // TODO(#5)
    (void)pc;
    (void)app;
    (void)minute;
}

void loadTenMinuteCount(Machine& pc, AppState& app) {
    // TODO(#5)
    (void)pc;
    (void)app;
}

}  // namespace pk7
