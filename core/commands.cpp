#include "core/commands.h"

namespace pk7 {

Flow dispatchCommands(Machine& pc, AppState& app) {
    // TODO(#7)
    (void)pc;
    (void)app;
    return Flow::Continue;
}

Flow drainKeyboard(Machine& pc, AppState& app) {
    // TODO(#7)
    (void)pc;
    (void)app;
    return Flow::Continue;
}

}  // namespace pk7
