// The station's record of the time without signal (the layout: files/no_signal_layout.h).
// It is kept apart from the count files, which stay exactly as they are.
#pragma once

#include <cstdint>
#include <string>

#include "files/no_signal_layout.h"
#include "platform/drive_c.h"
#include "platform/services.h"
#include "state/app_state.h"

namespace pk7 {

struct CivilDay {
    int year = 0;
    int month = 0;
    int day = 0;
};

// The day before.
CivilDay previousDay(const CivilDay& day);

// "DDMMYYYY.nsg".
std::string noSignalFileName(const CivilDay& day);

// `seconds` without signal ending at `endSecondOfDay` of `day`: what falls in each hour is
// added to it (an hour holds at most 3600), what lies before midnight to the day before.
// Calls `update(day, hour, seconds)` for each hour touched, in time order.
template <class Update>
void splitAcrossHours(const CivilDay& day, int endSecondOfDay, int seconds, Update update) {
    CivilDay current = day;
    int end = endSecondOfDay;
    // A scan never spans more than a day; anything longer is cut to one.
    int left = seconds < 0 ? 0 : (seconds > 86400 ? 86400 : seconds);
    while (left > 0) {
        if (end <= 0) {
            current = previousDay(current);
            end = 86400;
        }
        const int hourStart = (end - 1) / 3600 * 3600;
        const int here = std::min(left, end - hourStart);
        update(current, hourStart / 3600, here);
        left -= here;
        end -= here;
    }
}

// After a scan whose mean level was 0, ended at `date` and `time` after `seconds`: adds them to
// the record of the hours it ran in, creating the folder and the day's file when missing (each
// file replaced whole).
void recordScanWithoutSignal(DriveC& drive, std::int64_t seconds, const CalendarDate& date,
                             const TimeOfDay& time);

}  // namespace pk7
