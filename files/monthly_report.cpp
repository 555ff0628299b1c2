#include "files/monthly_report.h"

#include <array>

#include "files/day_files.h"
#include "files/observer_file.h"
#include "files/observer_layout.h"
#include "files/private/count_file.h"
#include "files/text_lines.h"
#include "platform/cp437.h"

namespace pk7 {

namespace {

constexpr std::array<std::string_view, 12> MONTH_ABBREVIATIONS = {
    "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

constexpr std::string_view HOUR_COLUMNS =
    "| 00h| 01h| 02h| 03h| 04h| 05h| 06h| 07h| 08h| 09h| 10h| 11h| 12h| 13h| 14h| 15h| 16h| 17h|"
    " 18h| 19h| 20h| 21h| 22h| 23h|";

constexpr std::string_view UNKNOWN_CELL = "??? |";
constexpr std::string_view DEGREE = "°"_cp437;

// A day file that cannot be opened gives a row of unknown cells, not an error.
bool canOpen(Machine& pc, const std::string& dosPath) {
    return pc.drive->exists(dosPath) && !pc.drive->isDirectory(dosPath);
}

std::string dayRow(Machine& pc, int day, const std::string& mm, const std::string& yyyy) {
    const std::string dd = twoDigits(day);
    std::string row = " " + dd + "|";
    const std::string dayFile = std::string(STA_DIR) + dd + mm + yyyy + ".sta";
    if (!canOpen(pc, dayFile)) {
        for (int h = 0; h < count_file::HOURLY_LINES; ++h) row += UNKNOWN_CELL;
    } else {
        for (const auto& line : readAllLines(pc.drive->readFile(dayFile))) row += reportCell(line);
    }
    return row;
}

std::string stationBlock(const ObserverInfo& o) {
    std::string block;
    const auto line = [&block](std::string_view key, std::string_view value) {
        block += key;
        block += value;
        block += "\r\n";
    };
    line("[OBSERVER]", o.firstName + " " + o.name);
    line("[COUNTRY]", o.country);
    line("[CITY]", o.city);
    line("[LONGITUDE]",
         o.longitudeDegrees + std::string(DEGREE) + o.longitudeMinutes + o.longitudeSeconds);
    line("[LONGITUDE +/-]", o.longitudeSign);
    line("[LATITUDE Deg]",
         o.latitudeDegrees + std::string(DEGREE) + o.latitudeMinutes + o.latitudeSeconds);
    line("[LATITUDE +/-]", o.latitudeSign);
    line("[FREQUENCY]", o.frequency);
    line("[ANTENNA]", o.antenna);
    line("[AZIMUT ANTENNA]", o.azimuth);
    line("[ELEVATION ANTENNA]", o.elevation);
    line("[PRE-AMPLIFIER]", o.preamplifier);
    line("[RECEIVER]", o.receiver);
    line("[OBSERVING METHOD]", observer_layout::OBSERVING_METHOD);
    line("[REMARKS]", o.remarks);
    return block;
}

// Layout of RMOBMMYY.txt, CR LF after every line:
//   jan| 00h| 01h| ... | 23h|                    header
//    01|??? |??? | 12 | 7  |123 |...             31 day rows, one cell per line of the day file
//   [OBSERVER]Ann Observer                       station block of 15 lines
//   ...
//   [REMARKS]PC 486
void writeReport(Machine& pc, AppState& app, int month, const std::string& mm,
                 const std::string& yyyy, const std::string& fileName) {
    std::string text;
    if (month >= 1 && month <= 12) text += MONTH_ABBREVIATIONS[static_cast<std::size_t>(month - 1)];
    text += HOUR_COLUMNS;
    text += "\r\n";
    for (int day = 1; day <= 31; ++day) {
        text += dayRow(pc, day, mm, yyyy);
        text += "\r\n";
    }
    text += stationBlock(app.observer);
    pc.drive->writeFile(std::string(RMOB_DIR) + fileName, text);
}

}  // namespace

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

void writeMonthlyReport(Machine& pc, AppState& app) {
    readObserverFile(pc, app);
    const CalendarDate date = pc.getDate();
    const std::string mm = twoDigits(date.month);
    const std::string yyyy = std::to_string(date.year);
    app.dayFiles.reportYearText = yyyy;
    const std::string yy = yyyy.size() >= 4 ? yyyy.substr(2, 2) : twoDigits(date.year % 100);
    app.dayFiles.reportFileName = "RMOB" + mm + yy + ".txt";
    writeReport(pc, app, date.month, mm, yyyy, app.dayFiles.reportFileName);
}

void writeEndedMonthReport(Machine& pc, AppState& app) {
    readObserverFile(pc, app);
    const DayFiles& names = app.dayFiles;
    writeReport(pc, app, decimalOrZero(names.reportMonthText), names.reportMonthText,
                names.reportYearText, names.reportFileName);
}

void readObserverFile(Machine& pc, AppState& app) {
    readObserverValues(pc, app.observer);
}

}  // namespace pk7
