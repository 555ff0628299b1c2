/*
 * Stores, reads back and resets the day's hourly counts. Storing and reading pass the path and the
 * 24-line layout to the shared count_file routines, while resetHourlyFile rewrites the whole file
 * itself.
 */
#include "files/hourly_file.h"

#include <string>

#include "files/private/count_file.h"
#include "files/text_lines.h"

namespace pk7 {

// Layout of DDMMYYYY.sta, 24 lines with CR LF, hour 0 first, "?" for an hour not counted:
//   0;?
//   1;17
//   ...
//   23;?
void writeHourlyFile(DriveC& drive, const DayFiles& names, const CountState& counts) {
    count_file::rewriteCount(drive, std::string(STA_DIR) + names.hourlyFileName,
                             count_file::HOURLY_LINES, counts.currentHour, counts.hourCount);
}

void resetHourlyFile(DriveC& drive, const DayFiles& names) {
    const std::string hourly = std::string(STA_DIR) + names.hourlyFileName;
    const std::string backup = std::string(STA_DIR) + names.dayKey + ".$$$";
    // The copy is written before the original is emptied, so a stop between the two writes still
    // leaves the counts on disk.
    drive.writeFile(backup, joinCrlf(readAllLines(readTextFile(drive, hourly))));
    drive.writeFile(hourly, count_file::unknownCounts(count_file::HOURLY_LINES));
}

EchoCount storedHourCount(const DriveC& drive, const DayFiles& names, int hour) {
    return count_file::continuedCount(drive, std::string(STA_DIR) + names.hourlyFileName,
                                      count_file::HOURLY_LINES, hour);
}

}  // namespace pk7
