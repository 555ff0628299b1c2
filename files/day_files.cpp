/*
 * Derives the station's file names and date label from a calendar date, and makes the day's count
 * files. computeDayNames must come before computeHourNames, which builds on the shortDayKey left
 * in the same DayFiles, and before isHourInForce, which compares with its dayKey. createDayFiles
 * takes those names with the text readDayMarker gave, and writes only what is missing or differs.
 */
#include "files/day_files.h"

#include <array>

#include "files/private/count_file.h"
#include "files/text_lines.h"
#include "platform/cp437.h"

namespace pk7 {

namespace {

// Indexed by dayOfWeek as it comes, so 0 has to be Sunday.
constexpr std::array<BilingualText, 7> DAY_NAMES = {{
    {"Dimanche"_cp437, "Sunday"_cp437},
    {"Lundi"_cp437, "Monday"_cp437},
    {"Mardi"_cp437, "Tuesday"_cp437},
    {"Mercredi"_cp437, "Wednesday"_cp437},
    {"Jeudi"_cp437, "Thursday"_cp437},
    {"Vendredi"_cp437, "Friday"_cp437},
    {"Samedi"_cp437, "Saturday"_cp437},
}};

// The English names are lower case, and January is spelled as observers have always seen it.
constexpr std::array<BilingualText, 12> MONTH_NAMES = {{
    {"Janvier"_cp437, "junuary"_cp437},
    {"Février"_cp437, "february"_cp437},
    {"Mars"_cp437, "march"_cp437},
    {"Avril"_cp437, "april"_cp437},
    {"Mai"_cp437, "may"_cp437},
    {"Juin"_cp437, "june"_cp437},
    {"Juillet"_cp437, "july"_cp437},
    {"Août"_cp437, "august"_cp437},
    {"Septembre"_cp437, "september"_cp437},
    {"Octobre"_cp437, "october"_cp437},
    {"Novembre"_cp437, "november"_cp437},
    {"Décembre"_cp437, "december"_cp437},
}};

// The table entry of `index`, or an empty pair for a value the tables lack.
template <std::size_t N>
BilingualText entryOf(const std::array<BilingualText, N>& table, int index) {
    // An odd day or month stays out of the array bounds: the label then merely lacks that word.
    if (index < 0 || index >= static_cast<int>(N)) return {};
    return table[static_cast<std::size_t>(index)];
}

// An existing file is left alone whatever it holds; only its absence is tested.
void createMissing(DriveC& drive, const std::string& dosPath, int lineCount) {
    if (!drive.exists(dosPath)) drive.writeFile(dosPath, count_file::unknownCounts(lineCount));
}

}  // namespace

int daysInMonth(int year, int month) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Must precede the table read at month - 1, which has no check of its own.
    if (month < 1 || month > 12) return 0;
    // 2004 is a leap year by the rule of 4, 1900 is not by the rule of 100, 2000 is by the rule of
    // 400.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[month - 1];
}

std::string dayKeyOf(const CalendarDate& date) {
    return twoDigits(date.day) + twoDigits(date.month) + std::to_string(date.year);
}

std::string isoDayOfKey(std::string_view dayKey) {
    // Only the length is tested, not that the characters are digits. "05012004" is cut at 4, 2 and
    // 0 into "2004-01-05".
    if (dayKey.size() != 8) return std::string(dayKey);
    std::string day;
    day.append(dayKey.substr(4, 4)).append("-");
    day.append(dayKey.substr(2, 2)).append("-");
    return day.append(dayKey.substr(0, 2));
}

bool isHourInForce(const DayFiles& names, int currentHour, const CalendarDate& date, int hour) {
    // The hour is compared first, so the key is built only when the hours agree.
    return hour == currentHour && dayKeyOf(date) == names.dayKey;
}

// For Monday 5 January 2004 this gives dayKey "05012004", shortDayKey "050104" and reportFileName
// "RMOB0104.txt". The label puts the day before the month in French and after it in English.
void computeDayNames(DayFiles& names, const CalendarDate& date, std::string_view language) {
    const std::string dd = twoDigits(date.day);
    const std::string mm = twoDigits(date.month);
    const std::string yyyy = std::to_string(date.year);
    names.dayKey = dayKeyOf(date);
    names.hourlyFileName = names.dayKey + ".sta";
    names.tenMinuteFileName = names.dayKey + ".sht";
    names.reportMonthText = mm;
    names.reportYearText = yyyy;

    const BilingualText day = entryOf(DAY_NAMES, date.dayOfWeek);
    const BilingualText month = entryOf(MONTH_NAMES, date.month - 1);
    if (language == "FR") {
        names.dateLabel =
            std::string(day.french) + " " + dd + " " + std::string(month.french) + " " + yyyy;
    } else {
        names.dateLabel =
            std::string(day.english) + " " + std::string(month.english) + " " + dd + " " + yyyy;
    }

    // 2004 gives "04" and 1999 gives "99"; the subtraction leaves at most two digits for the years
    // 1900 to 2099.
    const std::string yy = twoDigits(date.year < 2000 ? date.year - 1900 : date.year - 2000);
    names.shortDayKey = dd + mm + yy;
    names.reportFileName = "RMOB" + mm + yy + ".txt";
}

// With shortDayKey "050104" and hour 14 the recording is "05010414.RAW". Call it again after
// computeDayNames, or the names keep the earlier day.
void computeHourNames(DayFiles& names, int hour) {
    const std::string hh = twoDigits(hour);
    names.rawFileName = names.shortDayKey + hh + ".RAW";
    names.indexFileName = names.shortDayKey + hh + ".NDX";
}

std::string readDayMarker(const DriveC& drive) {
    if (!drive.exists(DAY_MARKER_FILE)) return {};
    TextReader marker(readTextFile(drive, DAY_MARKER_FILE), DAY_MARKER_FILE);
    return marker.readText();
}

void createDayFiles(DriveC& drive, const DayFiles& names, std::string_view marker) {
    // A new day gets its files; a marker of another day while today's files exist (the clock
    // set back, the marker edited) must not wipe counts, and today's files lost while the
    // marker names today are made again rather than stopping the station at its next write.
    createMissing(drive, std::string(STA_DIR) + names.hourlyFileName, count_file::HOURLY_LINES);
    createMissing(drive, std::string(SHT_DIR) + names.tenMinuteFileName,
                  count_file::TEN_MINUTE_LINES);
    // The marker goes last: if the station stops before this line, the next call finds the count
    // files in place and only writes the marker.
    if (marker != names.dayKey) drive.writeFile(DAY_MARKER_FILE, names.dayKey + "\r\n");
}

}  // namespace pk7
