/*
 * Adds a silent scan's seconds to day files that hold one total for each hour. The scan is walked
 * back from its end by splitAcrossHours, which may cross midnight into the day before. Day records
 * are gathered in memory first, and the files are written only after the walk.
 */
#include "files/no_signal_record.h"

#include <algorithm>
#include <map>
#include <utility>

#include "files/day_files.h"

namespace pk7 {

// The year matters for the length of February: 1 March 2024 gives 29 February, 1 March 2023 gives
// the 28th.
CivilDay previousDay(const CivilDay& day) {
    if (day.day > 1) return {day.year, day.month, day.day - 1};
    if (day.month > 1) return {day.year, day.month - 1, daysInMonth(day.year, day.month - 1)};
    return {day.year - 1, 12, 31};
}

std::string noSignalFileName(const CivilDay& day) {
    return twoDigits(day.day) + twoDigits(day.month) + std::to_string(day.year) +
           no_signal::EXTENSION;
}

void recordScanWithoutSignal(DriveC& drive, std::int64_t seconds, const CalendarDate& date,
                             const TimeOfDay& time) {
    if (seconds <= 0) return;
    const CivilDay today{date.year, date.month, date.day};
    const int end = time.hour * 3600 + time.minute * 60 + time.second;

    // One rewrite per day file touched, whatever the number of hours.
    std::map<std::string, no_signal::DaySeconds> changed;
    // Cut to a day while still 64 bits wide, so that a huge value cannot wrap in the int. With
    // 1800 seconds ending at 00:10:00, hour 0 gets 600 and hour 23 of the day before gets 1200.
    splitAcrossHours(today, end, static_cast<int>(std::min<std::int64_t>(seconds, 86400)),
                     [&](const CivilDay& day, int hour, int hourSeconds) {
                         const std::string path =
                             std::string(no_signal::FOLDER) + noSignalFileName(day);
                         auto found = changed.find(path);
                         if (found == changed.end()) {
                             no_signal::DaySeconds record{};
                             // Read at the day's first hour only; later hours add to the record in
                             // memory. A day without a file starts from zeros.
                             if (drive.exists(path))
                                 record = no_signal::parse(drive.readFile(path));
                             found = changed.emplace(path, record).first;
                         }
                         int& held = found->second[static_cast<std::size_t>(hour)];
                         held = std::min(held + hourSeconds, no_signal::SECONDS_PER_HOUR);
                     });
    if (!drive.isDirectory(no_signal::DIRECTORY)) drive.makeDirectory(no_signal::DIRECTORY);
    for (const auto& [path, record] : changed) drive.writeFile(path, no_signal::format(record));
}

}  // namespace pk7
