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
void writeHourlyFile(Machine& pc, AppState& app) {
    count_file::rewriteCount(*pc.drive, std::string(STA_DIR) + app.dayFiles.hourlyFileName,
                             count_file::HOURLY_LINES, app.currentHour, app.hourCount);
}

void resetHourlyFile(Machine& pc, AppState& app) {
    const std::string hourly = std::string(STA_DIR) + app.dayFiles.hourlyFileName;
    const std::string backup = std::string(STA_DIR) + app.dayFiles.dayKey + ".$$$";
    pc.drive->writeFile(backup, joinCrlf(readAllLines(pc.drive->readFile(hourly))));
    pc.drive->writeFile(hourly, count_file::unknownCounts(count_file::HOURLY_LINES));
}

EchoCount storedHourCount(Machine& pc, AppState& app) {
    return count_file::continuedCount(*pc.drive, std::string(STA_DIR) + app.dayFiles.hourlyFileName,
                                      count_file::HOURLY_LINES, app.currentHour);
}

}  // namespace pk7
