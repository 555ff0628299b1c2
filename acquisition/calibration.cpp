#include "acquisition/calibration.h"

namespace pk7 {

Flow calibrateSampling(Machine& pc, AppState& app, CalibrationEntry entry) {
    // TODO(#7)
    (void)pc;
    (void)app;
    (void)entry;
    return Flow::Continue;
}

}  // namespace pk7
