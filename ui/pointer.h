// The pointer as the program reads it.
#pragma once

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

// Stores the pointer position and buttons in mouseX, mouseY and mouseButtons.
void mouseRead(Machine& pc, UiState& ui);

// Whether the pointer's left button alone is down strictly inside `zone`: a click on it.
inline bool isClick(const UiState& ui, const Zone& zone) {
    return ui.mouseButtons == 1 && zone.strictlyContains(ui.mouseX, ui.mouseY);
}

}  // namespace pk7
