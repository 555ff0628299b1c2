// Small display helpers of the main program shared by several layers.
#pragma once

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

// Black "ETAT  :" / "STATUS :" at (34,75).
void drawStatusLabel(Machine& pc, AppState& app);
// The status message at (110,75): the RAW file in progress, or acquisition without recording.
// Callers clear the message area first.
void showAcquisitionMessage(Machine& pc, AppState& app);
// Yellow "OBS: " + first name + " " + name at (50,48).
void drawObserverLabel(Machine& pc, AppState& app);
// Stores the pointer position and buttons in mouseX, mouseY and mouseButtons.
void mouseRead(Machine& pc, AppState& app);

}  // namespace pk7
