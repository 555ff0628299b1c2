// Date-based file names and the day's count files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/drive_c.h"
#include "platform/services.h"
#include "state/app_state.h"
#include "state/numbers.h"

namespace pk7 {

// Every name of `names` but the two recording names, dateLabel included, from `date` and the
// language ("FR" French, anything else English).
void computeDayNames(DayFiles& names, const CalendarDate& date, std::string_view language);

// The days of `month` (1 to 12) of `year`, February of a leap year 29; 0 for another month.
int daysInMonth(int year, int month);

// The day's key, DD + MM + YYYY: the name of its count files and the marker's line.
std::string dayKeyOf(const CalendarDate& date);

// A day key as "YYYY-MM-DD", the day of the event record and of the broker's messages; a text
// that is no day key is given back as it is.
std::string isoDayOfKey(std::string_view dayKey);

// Whether `hour` of `date` is the hour the counts belong to: `currentHour` of the day `names`
// were built for. The same hour of another date (a clock stepped by whole days) is not.
bool isHourInForce(const DayFiles& names, int currentHour, const CalendarDate& date, int hour);

// The hour's recording names, rawFileName and indexFileName, from shortDayKey and `hour`.
void computeHourNames(DayFiles& names, int hour);

// The day of the marker file's first line; a missing marker reads as no day at all.
std::string readDayMarker(const DriveC& drive);

// The day's count files when missing, and the marker when `marker` (what it held) names
// another day. Today's count files that already exist are never replaced.
void createDayFiles(DriveC& drive, const DayFiles& names, std::string_view marker);

}  // namespace pk7
