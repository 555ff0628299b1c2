// Date-based file names and the day rollover.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

// Every name of dayFiles but the two recording names, from the clock's date; draws the label.
void computeDayNames(Machine& pc, AppState& app);

// Clears the date strip under the histogram and draws dateLabel centred on x = 320.
void drawDateLabel(Machine& pc, AppState& app);

// The day's and the hour's preparation: names, the new day's count files and marker, the
// hour's recording files, currentHour and tenMinuteSlot, and the screen parts that follow the
// date. Today's count files that already exist are never replaced.
void prepareDayFiles(Machine& pc, AppState& app);

// `value` in decimal with a "0" in front below 10.
std::string twoDigits(int value);

}  // namespace pk7
