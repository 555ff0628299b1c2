/*
 * Builds a month's report in memory, from the hour header through the day rows to the station
 * block, and writes it out in one go. Both public writers read the observer file first and then
 * call writeReport; they differ in where month, year and file name come from, a date in one case
 * and the stored day names in the other.
 */
#include "files/monthly_report.h"

#include <array>

#include "files/day_files.h"
#include "files/observer_file.h"
#include "files/observer_layout.h"
#include "files/private/count_file.h"
#include "files/report_layout.h"
#include "files/text_lines.h"
#include "platform/cp437.h"

namespace pk7 {

namespace {

using report_layout::BLOCK_KEYS;

constexpr std::string_view UNKNOWN_CELL = "??? |";
constexpr std::string_view DEGREE = "°"_cp437;

// A day file that cannot be opened gives a row of unknown cells, not an error.
bool canOpen(const DriveC& drive, const std::string& dosPath) {
    return drive.exists(dosPath) && !drive.isDirectory(dosPath);
}

// Day 5 of month 03 in 2024 is looked up as 05032024.sta. A day the month lacks, such as 31 April,
// normally has no file and so becomes a row of 24 unknown cells. An existing file gives one cell
// per line, so the row is only as long as the file.
std::string dayRow(const DriveC& drive, int day, const std::string& mm, const std::string& yyyy) {
    const std::string dd = twoDigits(day);
    std::string row = " " + dd + "|";
    const std::string dayFile = std::string(STA_DIR) + dd + mm + yyyy + ".sta";
    if (!canOpen(drive, dayFile)) {
        for (int h = 0; h < count_file::HOURLY_LINES; ++h) row += UNKNOWN_CELL;
    } else {
        for (const auto& line : readAllLines(readTextFile(drive, dayFile))) row += reportCell(line);
    }
    return row;
}

// Keys and values are paired by index alone, so a change in the order of BLOCK_KEYS must be
// repeated here. One value too many does not compile, but a missing one would silently leave an
// empty string at the end.
std::string stationBlock(const ObserverInfo& o) {
    // In the order of BLOCK_KEYS.
    const std::array<std::string, BLOCK_KEYS.size()> values = {
        o.firstName + " " + o.name,
        o.country,
        o.city,
        o.longitudeDegrees + std::string(DEGREE) + o.longitudeMinutes + o.longitudeSeconds,
        o.longitudeSign,
        o.latitudeDegrees + std::string(DEGREE) + o.latitudeMinutes + o.latitudeSeconds,
        o.latitudeSign,
        o.frequency,
        o.antenna,
        o.azimuth,
        o.elevation,
        o.preamplifier,
        o.receiver,
        std::string(observer_layout::OBSERVING_METHOD),
        o.remarks,
    };
    std::string block;
    for (std::size_t k = 0; k < BLOCK_KEYS.size(); ++k) {
        block += BLOCK_KEYS[k];
        block += values[k];
        block += "\r\n";
    }
    return block;
}

// Layout of RMOBMMYY.txt, CR LF after every line:
//   jan| 00h| 01h| ... | 23h|                    header
//    01|??? |??? | 12 | 7  |123 |...             31 day rows, one cell per line of the day file
//   [OBSERVER]Ann Observer                       station block of 15 lines
//   ...
//   [REMARKS]PC 486
void writeReport(DriveC& drive, const ObserverInfo& observer, int month, const std::string& mm,
                 const std::string& yyyy, const std::string& fileName) {
    std::string text;
    // A month outside 1 to 12 gets no abbreviation, and the header then starts with the hour
    // columns.
    if (month >= 1 && month <= 12)
        text += report_layout::MONTH_ABBREVIATIONS[static_cast<std::size_t>(month - 1)];
    text += report_layout::HOUR_COLUMNS;
    text += "\r\n";
    for (int day = 1; day <= static_cast<int>(report_layout::DAY_ROWS); ++day) {
        text += dayRow(drive, day, mm, yyyy);
        text += "\r\n";
    }
    text += stationBlock(observer);
    // Written only once the text is complete, so a failure while reading a day file leaves an
    // earlier report as it was.
    drive.writeFile(std::string(RMOB_DIR) + fileName, text);
}

}  // namespace

// Pads the count to four characters before the bar: 7 gives " 7  |", 12 gives " 12 |" and 123
// gives "123 |". Four digits fill the cell, and longer texts go in uncut, which widens the row.
std::string reportCell(std::string_view line) {
    const std::string_view t = afterSeparator(line);
    std::string cell;
    if (t == "?") {
        cell = "??? ";
    } else if (t.size() == 1) {
        cell = " " + std::string(t) + "  ";
    } else if (t.size() == 2) {
        cell = " " + std::string(t) + " ";
    } else if (t.size() == 3) {
        cell = std::string(t) + " ";
    } else {
        cell = std::string(t);
    }
    return cell + "|";
}

void writeMonthlyReport(DriveC& drive, DayFiles& names, ObserverInfo& observer,
                        const CalendarDate& date) {
    readObserverFile(drive, observer);
    const std::string mm = twoDigits(date.month);
    const std::string yyyy = std::to_string(date.year);
    names.reportYearText = yyyy;
    // The third and fourth characters of the year: 2024 gives 24, and month 03 then makes
    // RMOB0324.txt.
    const std::string yy = yyyy.size() >= 4 ? yyyy.substr(2, 2) : twoDigits(date.year % 100);
    names.reportFileName = "RMOB" + mm + yy + ".txt";
    writeReport(drive, observer, date.month, mm, yyyy, names.reportFileName);
}

// Relies on names still describing the ended month, so it must run before computeDayNames fills in
// the new day; afterwards it would write the new month's report instead.
void writeEndedMonthReport(DriveC& drive, const DayFiles& names, ObserverInfo& observer) {
    readObserverFile(drive, observer);
    writeReport(drive, observer, decimalOrZero(names.reportMonthText), names.reportMonthText,
                names.reportYearText, names.reportFileName);
}

void readObserverFile(const DriveC& drive, ObserverInfo& observer) {
    readObserverValues(drive, observer);
}

}  // namespace pk7
