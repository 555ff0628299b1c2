// The observer form.
#pragma once

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

// Leads the observer through the station description, entry by entry, from the keyboard; Alt+R
// starts it over, Alt+S (or a click on SAVE once every entry is done) saves. Fills every field
// of `observer`, writes the observer file and leaves the work area light grey, `keyCode` 31.
// Alt+X or Alt+Q (a quit request) ends it with `keyCode` 45 or 16 and nothing written; so does
// a pending exit key (27, 45, 16 in `keyCode`) at once, before anything is drawn.
void editObserver(Machine& pc, AppState& app);

}  // namespace pk7
