// The day's hourly count file DDMMYYYY.sta.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

// Stores hourCount in the line of currentHour; every other line stays as the file holds it.
// The day's file must exist.
void writeHourlyFile(Machine& pc, AppState& app);

// The count the day's file holds for currentHour, to be continued from (0 for "?"); a figure
// that cannot be read stops the station with the file and line named (IoFailure 106).
EchoCount storedHourCount(Machine& pc, AppState& app);

// Copies the day's file to DDMMYYYY.$$$ (replacing an earlier copy), then empties every hour.
void resetHourlyFile(Machine& pc, AppState& app);

}  // namespace pk7
