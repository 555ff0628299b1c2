// The day's hourly count file DDMMYYYY.sta.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/drive_c.h"
#include "state/app_state.h"

namespace pk7 {

// Stores hourCount in the line of currentHour; every other line stays as the file holds it.
// The day's file must exist.
void writeHourlyFile(DriveC& drive, const DayFiles& names, const CountState& counts);

// The count the day's file holds for `hour`, to be continued from (0 for "?"); a figure that
// cannot be read stops the station with the file and line named (IoFailure 106).
EchoCount storedHourCount(const DriveC& drive, const DayFiles& names, int hour);

// Copies the day's file to DDMMYYYY.$$$ (replacing an earlier copy), then empties every hour.
void resetHourlyFile(DriveC& drive, const DayFiles& names);

}  // namespace pk7
