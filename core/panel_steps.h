// What the panels' showing needs of the state: the painters of ui/ and the station's screen
// only paint, the steps that show a panel settle its figures first.
#pragma once

#include "state/app_state.h"

namespace pk7 {

// scansPerSave from the save interval and the scan time; unchanged while the scan time is not
// known.
void settleScansPerSave(AppState& app);

}  // namespace pk7
