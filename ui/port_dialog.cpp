#include "ui/port_dialog.h"

namespace pk7 {

void choosePort(Machine& pc, AppState& app) {
    // TODO(#6)
    (void)pc;
    (void)app;
}

void showInterfaceError(Machine& pc, AppState& app) {
    // TODO(#6)
    (void)pc;
    (void)app;
}

void applyPortChoice(Machine& pc, AppState& app, int portNumber) {
    // TODO(#6)
    (void)pc;
    (void)app;
    (void)portNumber;
}

}  // namespace pk7
