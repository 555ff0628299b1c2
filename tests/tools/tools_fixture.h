// What the tools' tests share: a station drive in a temporary folder, the fixture observer and
// the fixture months' day files.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_drive.h"
#include "tools/readers.h"

namespace pk7::test {

// Paths are relative to the drive's root. The folders end in a slash because file names are
// appended to them directly.
inline constexpr const char* TOOLS_STA = "pelkorv7/datas/sta/";
inline constexpr const char* TOOLS_RMOB = "pelkorv7/datas/rmob/";
inline constexpr const char* TOOLS_OBSERVER = "pelkorv7/OBSERVER.CFG";

inline std::string toolsData(const std::string& name) {
    // Binary mode keeps the CR LF of the reference files, since the tests compare bytes. A file
    // that cannot be opened gives an empty text, which then fails the comparison with a real
    // result.
    std::ifstream in(std::string(PK7_TOOLS_DATA) + "/" + name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The 40 lines of an observer file, CR LF after each; `values` replaces the value lines
// (index 0 is line 2, the first name).
inline std::string observerText(std::vector<std::string> values = {}) {
    static const char* const keys[] = {
        "[FIRST NAME]",    "[NAME]",         "[COUNTRY]",          "[CITY]",
        "[LONGITUDE Deg]", "[LONGITUDE MN]", "[LONGITUDE Sec]",    "[LONGITUDE +/-]",
        "[LATITUDE Deg]",  "[LATITUDE MN]",  "[LATITUDE Sec]",     "[LATITUDE +/-]",
        "[FREQUENCY]",     "[ANTENNA]",      "[AZIMUT Deg]",       "[ELEVATION Deg]",
        "[PRE-AMPLIFIER]", "[RECEIVER]",     "[OBSERVING METHOD]", "[REMARKS]"};
    const std::vector<std::string> standard = {"Ann",
                                               "Observer",
                                               "France",
                                               "Lyon",
                                               "004",
                                               "50",
                                               "12",
                                               "-",
                                               "45",
                                               "45",
                                               "36",
                                               "+",
                                               "143.050 MHz",
                                               "Yagi 3",
                                               "45",
                                               "10",
                                               " ",
                                               "FT817",
                                               "Pelkor v 7.1 Software",
                                               "Laptop"};
    // An empty list means the standard observer. Any other list must hold at least 20 values,
    // since the loop below reads 20 without a check.
    if (values.empty()) values = standard;
    std::string text;
    for (std::size_t i = 0; i < 20; ++i) text += std::string(keys[i]) + "\r\n" + values[i] + "\r\n";
    return text;
}

// A day file "h;count" or "h;?" for each hour.
inline std::string dayFileText(const std::function<std::optional<int>(int)>& countOfHour) {
    std::string text;
    for (int h = 0; h < 24; ++h) {
        const auto count = countOfHour(h);
        // An hour without a count becomes "?", while a count of zero is written as "0"; the two
        // mean different things. The hour is not padded: hour 5 with 12 echoes gives "5;12".
        text += std::to_string(h) + ";" + (count ? std::to_string(*count) : "?") + "\r\n";
    }
    return text;
}

// Pads 0 to 9 with a zero, as day and month need in file names: 7 gives "07", 12 stays "12".
inline std::string twoDigitText(int value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// The fixture months: a count by formula, with days lacking a file and hours not counted.
struct FixtureMonth {
    int year;
    int month;
    // Days for which no file is written at all, unlike days whose file has "?" for some hours.
    std::vector<int> missingDays;
    // No value means that the hour was not counted.
    std::function<std::optional<int>(int day, int hour)> count;
};

inline FixtureMonth february2004() {
    // The formula gives 0 to 49; day 1, hour 2 gives (7 + 6) % 50 = 13. The lines before it plant
    // the special cases: uncounted hours at the start of day 3, a true zero, and counts of five
    // and three digits. They must stay ahead of the formula, which would otherwise answer first.
    return {2004, 2, {7, 8, 29}, [](int day, int hour) -> std::optional<int> {
                if (day == 3 && hour < 5) return std::nullopt;
                if (day == 10 && hour == 12) return 0;
                if (day == 15 && hour == 6) return 12345;
                if (day == 20 && hour == 6) return 123;
                return (day * 7 + hour * 3) % 50;
            }};
}

inline FixtureMonth september2003() {
    // Counting begins on day 11 at hour 14 and ends with day 29, so the month is cut at both ends.
    // The first count is (77 + 42) % 50 = 19.
    std::vector<int> missing = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 30};
    return {2003, 9, missing, [](int day, int hour) -> std::optional<int> {
                if (day == 11 && hour < 14) return std::nullopt;
                return (day * 7 + hour * 3) % 50;
            }};
}

// Writes the month's day files DDMMYYYY.sta into `staFolder` (relative to the drive).
inline void writeDayFiles(const TestDrive& drive, const std::string& staFolder,
                          const FixtureMonth& m) {
    for (int day = 1; day <= tools::daysInMonth(m.year, m.month); ++day) {
        bool missing = false;
        for (int d : m.missingDays) missing = missing || d == day;
        if (missing) continue;
        // For 12 February 2004 the name is "12022004.sta". The function passed on is called before
        // dayFileText returns, so it may hold the loop's day by reference.
        drive.write(
            staFolder + twoDigitText(day) + twoDigitText(m.month) + std::to_string(m.year) + ".sta",
            dayFileText([&](int hour) { return m.count(day, hour); }));
    }
}

}  // namespace pk7::test
