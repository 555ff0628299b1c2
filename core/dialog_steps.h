// The dialogs as steps of the program's sequence: each dialog returns what was chosen, and the
// step stores it in the files at the point where the dialog used to.
#pragma once

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

// The port dialog; on an unattended station after the interface error, the failed port goes
// back into the settings file before the pause of the retry.
void portDialogStep(Machine& pc, AppState& app);

// The interface error: the settings file emptied, then the explanation and the port buttons.
void interfaceErrorStep(Machine& pc, AppState& app);

// The observer form; a saved form writes the observer file before the form is cleared.
void observerFormStep(Machine& pc, AppState& app);

}  // namespace pk7
