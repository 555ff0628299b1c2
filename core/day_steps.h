// The steps of the day and the hour: the day's names and files with the screen that follows
// the date, the hour change with the month's report, the ten-minute slots, and the hourly
// histogram from memory or from the day's file.
#pragma once

#include "core/count_files.h"
#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

// The day's and the hour's preparation: names, the new day's count files and marker, the
// hour's recording files, currentHour and tenMinuteSlot, and the screen parts that follow the
// date. Today's count files that already exist are never replaced.
void prepareDayFiles(Machine& pc, AppState& app);

// Whether the clock, at `now`, has left the hour the counts belong to: another hour, or the
// same hour of another date.
bool clockLeftCurrentHour(const AppState& app, const CalendarDate& today, const TimeOfDay& now);

// The ending hour (and month) written under the names they had, then the new hour's names,
// files and counts, continued from what the files hold for them.
void handleHourChange(Machine& pc, AppState& app);

// At a scan end, with the minute just read: closes the slot once per boundary minute
// (0, 10, ..., 50), however many scans end in it.
void checkTenMinuteBoundary(Machine& pc, AppState& app, int minute);

// The 24 bars from hourlyCounts, at the scale rule's scale (raising histogramScaleMax);
// touches no file.
void showHourlyHistogram(Graphics& gfx, CountState& counts);

// Reads the day's hourly file into hourlyCounts, draws the bars from it and restores
// hourCount from the whole count in the line of currentHour (0 for "?"; a figure that cannot be
// read stops the station, IoFailure 106).
void reloadHourlyHistogram(Graphics& gfx, CountFiles files);

}  // namespace pk7
