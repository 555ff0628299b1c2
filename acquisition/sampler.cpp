#include "acquisition/sampler.h"

namespace pk7 {

int sampleWindow(Machine& pc, const AppState& app) {
    // TODO(#3)
    (void)pc;
    (void)app;
    return 0;
}

void powerUpInterface(Machine& pc, AppState& app) {
    // TODO(#3)
    (void)pc;
    (void)app;
}

void preScan(Machine& pc, AppState& app) {
    // TODO(#3)
    (void)pc;
    (void)app;
}

}  // namespace pk7
