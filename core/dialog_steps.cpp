/*
 * Passes the state to the dialogs, then writes the settings or observer file from what they left
 * in it.
 */
#include "core/dialog_steps.h"

#include <string>

#include "files/observer_file.h"
#include "files/observer_layout.h"
#include "files/settings_file.h"
#include "ui/observer_form.h"
#include "ui/port_dialog.h"

namespace pk7 {

void portDialogStep(Machine& pc, AppState& app) {
    // An empty result skips both the save and the retry.
    if (const auto retry = choosePort(pc, app, app, app, app, app.images)) {
        saveSettings(*pc.drive, app);
        retryFailedPort(pc, app, app, app, app, app.images, *retry);
    }
}

void interfaceErrorStep(Machine& pc, AppState& app) {
    emptySettingsFile(*pc.drive);
    showInterfaceError(pc, app, app, app, app.images);
}

void observerFormStep(Machine& pc, AppState& app) {
    // Without a save, the observer file stays untouched.
    if (editObserver(pc, app, app, app.observer, app.images) != FormOutcome::Saved) return;
    // Set before the write, replacing whatever method the record held.
    app.observer.observingMethod = std::string(observer_layout::OBSERVING_METHOD);
    writeObserverFile(*pc.drive, app.observer);
    closeObserverForm(pc.gfx, app);
}

}  // namespace pk7
