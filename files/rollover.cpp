#include "files/rollover.h"

namespace pk7 {

void handleHourChange(Machine& pc, AppState& app) {
    // TODO(#5)
    (void)pc;
    (void)app;
}

}  // namespace pk7
