// The dialogs as steps of the program's sequence: each dialog returns what was chosen, and the
// step stores it in the files at the point where the dialog used to.
#pragma once

#include "platform/machine.h"
#include "ui/observer_form.h"
#include "ui/port_dialog.h"

namespace pk7 {

// The port dialog; on an unattended station after the interface error, the failed port goes
// back into the settings file before the pause of the retry.
void portDialogStep(Machine& pc, const PortDialogParts& parts);

// The interface error: the settings file emptied, then the explanation and the port buttons.
void interfaceErrorStep(Machine& pc, const PortDialogParts& parts);

// The observer form; a saved form writes the observer file before the form is cleared.
void observerFormStep(Machine& pc, const ObserverFormParts& parts);

}  // namespace pk7
