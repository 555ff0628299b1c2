// The language screen.
#pragma once

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

// Waits in the work area for French or English, by key or by a click on a flag. On return
// `language` holds the choice ("FR", "GB", or unchanged), `keyCode` tells how the screen ended
// (KEY_FLAG_CLICKED after a flag click, the key's code, KEY_ESC after Quit, which also sets
// `comPortName` to " "), the pointer is hidden, the work area cyan and the drawing colour white.
void chooseLanguage(Machine& pc, Settings& settings, UiState& ui, const ScreenImages& images);

}  // namespace pk7
