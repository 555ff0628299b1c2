// The monthly report RMOBMMYY.txt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

// The report of the clock's month; sets reportYearText and reportFileName from the clock.
void writeMonthlyReport(Machine& pc, AppState& app);

// The report of the month the day names in force were built for, under its own name; reads
// no clock and changes no name.
void writeEndedMonthReport(Machine& pc, AppState& app);

// The station description of the observer file into app.observer, by line position.
void readObserverFile(Machine& pc, AppState& app);

// The table cell of a day file's line, its closing "|" included: a count centred in four
// characters, "??? " for "?". A count wider than four digits is written whole, widening its
// row: the report never shows a figure other than the one the day file holds.
std::string reportCell(std::string_view line);

}  // namespace pk7
