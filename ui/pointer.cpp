/*
 * Copies one mouse reading into the UI state as 16-bit values, where isClick() tests them.
 */
#include "ui/pointer.h"

namespace pk7 {

void mouseRead(Machine& pc, UiState& ui) {
    const MouseReading reading = pc.mouse->read();
    ui.mouseX = static_cast<std::int16_t>(reading.x);
    ui.mouseY = static_cast<std::int16_t>(reading.y);
    ui.mouseButtons = static_cast<std::int16_t>(reading.buttons);
}

}  // namespace pk7
