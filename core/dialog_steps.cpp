/*
 * Runs a dialog and then stores its result, except for the interface error, where the settings
 * file is emptied before anything is shown.
 */
#include "core/dialog_steps.h"

#include <string>

#include "files/observer_file.h"
#include "files/observer_layout.h"
#include "files/settings_file.h"

namespace pk7 {

void portDialogStep(Machine& pc, const PortDialogParts& parts) {
    // An empty result skips both the save and the retry.
    if (const auto retry = choosePort(pc, parts)) {
        saveSettings(*pc.drive, parts.settings);
        retryFailedPort(pc, parts, *retry);
    }
}

void interfaceErrorStep(Machine& pc, const PortDialogParts& parts) {
    emptySettingsFile(*pc.drive);
    showInterfaceError(pc, parts);
}

void observerFormStep(Machine& pc, const ObserverFormParts& parts) {
    // Any other outcome leaves the observer file untouched.
    if (editObserver(pc, parts) != FormOutcome::Saved) return;
    parts.observer.observingMethod = std::string(observer_layout::OBSERVING_METHOD);
    writeObserverFile(*pc.drive, parts.observer);
    closeObserverForm(pc.gfx, parts.ui);
}

}  // namespace pk7
