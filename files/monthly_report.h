// The monthly report RMOBMMYY.txt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/drive_c.h"
#include "platform/services.h"
#include "state/app_state.h"

namespace pk7 {

// The report of `date`'s month (the clock's), the station block from the observer file read
// into `observer`; sets reportYearText and reportFileName from `date`.
void writeMonthlyReport(DriveC& drive, DayFiles& names, ObserverInfo& observer,
                        const CalendarDate& date);

// The report of the month the day names in force were built for, under its own name; reads
// no clock and changes no name.
void writeEndedMonthReport(DriveC& drive, const DayFiles& names, ObserverInfo& observer);

// The station description of the observer file into `observer`, by line position.
void readObserverFile(const DriveC& drive, ObserverInfo& observer);

// The table cell of a day file's line, its closing "|" included: a count centred in four
// characters, "??? " for "?". A count wider than four digits is written whole, widening its
// row: the report never shows a figure other than the one the day file holds.
std::string reportCell(std::string_view line);

}  // namespace pk7
