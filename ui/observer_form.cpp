#include "ui/observer_form.h"

namespace pk7 {

void editObserver(Machine& pc, AppState& app) {
    // TODO(#6)
    (void)pc;
    (void)app;
}

}  // namespace pk7
