// The language screen.
#pragma once

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

// The parts of the record the screen reads and changes, with the saved button faces it draws.
struct LanguageDialogParts {
    Settings& settings;
    UiState& ui;
    const ScreenImages& images;

    static LanguageDialogParts of(AppState& app) { return {app, app, app.images}; }
};

// Waits in the work area for French or English, by key or by a click on a flag. On return
// `language` holds the choice ("FR", "GB", or unchanged), `keyCode` tells how the screen ended
// (KEY_FLAG_CLICKED after a flag click, the key's code, KEY_ESC after Quit, which also sets
// `comPortName` to " "), the pointer is hidden, the work area cyan and the drawing colour white.
void chooseLanguage(Machine& pc, const LanguageDialogParts& parts);

}  // namespace pk7
