// The observer form.
#pragma once

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

enum class FormOutcome { Saved, Quit };

// The parts of the record the form reads and changes, with the saved button faces it draws.
struct ObserverFormParts {
    const Settings& settings;
    UiState& ui;
    ObserverInfo& observer;
    const ScreenImages& images;

    static ObserverFormParts of(AppState& app) { return {app, app, app.observer, app.images}; }
};

// Leads the observer through the station description, entry by entry, from the keyboard; Alt+R
// starts it over, Alt+S (or a click on SAVE once every entry is done) saves. Saved: every field
// of `observer` but the observing method is filled, the form still on screen; the caller
// stores the description and then calls `closeObserverForm`. Alt+X or Alt+Q (a quit request)
// ends it as Quit with `keyCode` KEY_ALT_X or KEY_ALT_Q; so does a pending exit key in
// `keyCode`, at once, before anything is drawn.
[[nodiscard]] FormOutcome editObserver(Machine& pc, const ObserverFormParts& parts);

// After a saved form: the work area light grey, `keyCode` KEY_FORM_SAVED.
void closeObserverForm(Graphics& gfx, UiState& ui);

}  // namespace pk7
