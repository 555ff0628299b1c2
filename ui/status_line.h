// The status strip and the observer line of the title bar.
#pragma once

#include "platform/graphics.h"
#include "state/app_state.h"

namespace pk7 {

// Black "ETAT  :" / "STATUS :" at (34,75), on its cells cleared light grey.
void drawStatusLabel(Graphics& gfx, const Settings& settings);
// The status message at (110,75): the RAW file in progress, or acquisition without recording.
// Callers clear the message area first.
void showAcquisitionMessage(Graphics& gfx, const Settings& settings, const DayFiles& names);
// Yellow "OBS: " + first name + " " + name at (50,48).
void drawObserverLabel(Graphics& gfx, const ObserverInfo& observer);

}  // namespace pk7
