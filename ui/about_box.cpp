#include "ui/about_box.h"

namespace pk7 {

void showAbout(Machine& pc, AppState& app) {
    // TODO(#6)
    (void)pc;
    (void)app;
}

}  // namespace pk7
