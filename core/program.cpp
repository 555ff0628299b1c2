#include "core/program.h"

namespace pk7 {

int runPelkorv7(Machine& pc) {
    // TODO(#8)
    (void)pc;
    return 0;
}

Flow runConfigurationCycle(Machine& pc, AppState& app) {
    // TODO(#8)
    (void)pc;
    (void)app;
    return Flow::Continue;
}

Flow startAcquisition(Machine& pc, AppState& app) {
    // TODO(#8)
    (void)pc;
    (void)app;
    return Flow::Continue;
}

Flow acquisitionPass(Machine& pc, AppState& app) {
    // TODO(#8)
    (void)pc;
    (void)app;
    return Flow::Continue;
}

void shutdownProgram(Machine& pc, AppState& app) {
    // TODO(#8)
    (void)pc;
    (void)app;
}

}  // namespace pk7
