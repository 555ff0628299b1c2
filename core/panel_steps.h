// Panels whose showing goes with a change of the state or of the settings file: the program
// shows them through these steps, the painters of ui/ only paint.
#pragma once

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

// The delay box, then the settings file rewritten with the dead time it shows.
void showDelayPanel(Machine& pc, AppState& app);

// scansPerSave from the save interval and the scan time, then the save-interval choices; nothing
// at all while the scan time is not known.
void showSaveIntervalPanel(Machine& pc, AppState& app);

}  // namespace pk7
