#include "ui/language_dialog.h"

namespace pk7 {

void chooseLanguage(Machine& pc, AppState& app) {
    // TODO(#6)
    (void)pc;
    (void)app;
}

}  // namespace pk7
