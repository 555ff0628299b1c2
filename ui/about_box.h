// The About panel.
#pragma once

#include <string>

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

// Draws the whole panel over the counters area, in French for "FR" and in English otherwise.
// Draws only: no waiting, no input, no state changed; leaves the drawing colour brown.
void showAbout(Machine& pc, std::string language);

// The panel in the language in force.
void showAbout(Machine& pc, AppState& app);

}  // namespace pk7
