// The monthly report byte for byte, its cells, and the hour changes that write it: within a
// day, at a month's end (the ended month under its own name, then the new one).
#include "files/monthly_report.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/day_steps.h"
#include "files/day_files.h"
#include "files/hourly_file.h"
#include "tests/files/files_fixture.h"

namespace pk7::test {
namespace {

// Binary mode keeps the CRLF pairs as stored, which a byte comparison needs. A file that cannot be
// opened yields an empty string, so the comparison fails instead of this helper.
std::string dataFile(const std::string& name) {
    std::ifstream in(std::string(PK7_TEST_DATA) + "/files/" + name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Label and value lines alternate. The blank " " and the empty "" are deliberately different
// values: the report test expects the remarks to come back as a single space.
std::string stationObserverFile() {
    return crlfLines({"[FIRST NAME]",
                      "Ann",
                      "[NAME]",
                      "Observer",
                      "[COUNTRY]",
                      "France",
                      "[CITY]",
                      "Lyon",
                      "[LONGITUDE Deg]",
                      "004",
                      "[LONGITUDE MN]",
                      "50",
                      "[LONGITUDE Sec]",
                      "12",
                      "[LONGITUDE +/-]",
                      "-",
                      "[LATITUDE Deg]",
                      "45",
                      "[LATITUDE MN]",
                      "45",
                      "[LATITUDE Sec]",
                      "36",
                      "[LATITUDE +/-]",
                      "+",
                      "[FREQUENCY]",
                      "143.050 MHz",
                      "[ANTENNA]",
                      "Yagi 3",
                      "[AZIMUT Deg]",
                      "45",
                      "[ELEVATION Deg]",
                      "10",
                      "[PRE-AMPLIFIER]",
                      " ",
                      "[RECEIVER]",
                      "",
                      "[OBSERVING METHOD]",
                      "hand-edited method",
                      "[REMARKS]",
                      " "});
}

// One day's row without its label: 24 cells of five characters, 120 in all. The fixed width lets
// the tests cut it by hour, as 22 * 5 characters cover hours 0 to 21.
const std::string UNKNOWN_ROW_CELLS = [] {
    std::string cells;
    for (int h = 0; h < 24; ++h) cells += "??? |";
    return cells;
}();

TEST(ReportCell, CentresACountInFourCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {"5;?", "??? |"},   {"1;0", " 0  |"},    {"2;7", " 7  |"},      {"3;12", " 12 |"},
        {"4;123", "123 |"}, {"5;1234", "1234|"}, {"5;12345", "12345|"}, {"6;", "|"},
        {"8;??", " ?? |"},  {"9", " 9  |"},      {"10;5;6", "5;6 |"},   {"", "|"},
    };
    for (const auto& [line, cell] : cases) EXPECT_EQ(reportCell(line), cell) << line;
}

TEST_F(FilesTest, TheReportOfAMonthMatchesByteForByte) {
    startAt({2004, 2, 10, 12, 0, 0});
    drive.write(OBSERVER, stationObserverFile());
    // Line n stands for hour n, so these eleven lines cover hours 0 to 10. The text of
    // countLines(11) is a prefix of countLines(24); cutting off its length leaves "11;?" to
    // "23;?".
    drive.write(std::string(STA) + "01022004.sta",
                crlfLines({"0;?", "1;0", "2;7", "3;12", "4;123", "5;12345", "6;", "7;1234", "8;??",
                           "9", "10;5;6"}) +
                    countLines(24).substr(countLines(11).size()));
    // Ten lines only: hours 10 to 23 have no line at all, unlike hours marked "?".
    drive.write(std::string(STA) + "02022004.sta", countLines(10, {{0, "2"},
                                                                   {1, "2"},
                                                                   {2, "2"},
                                                                   {3, "2"},
                                                                   {4, "2"},
                                                                   {5, "2"},
                                                                   {6, "2"},
                                                                   {7, "2"},
                                                                   {8, "2"},
                                                                   {9, "2"}}));
    // One line too many: the 99 stands at position 24, past the last hour of a day.
    drive.write(std::string(STA) + "03022004.sta", countLines(25, {{24, "99"}}));
    drive.write(std::string(STA) + "29022004.sta", countLines(24, {{0, "3"}}));
    // A day of March, next to the February files, while the clock stands at 10 February.
    drive.write(std::string(STA) + "01032004.sta", countLines(24, {{0, "50"}}));
    // A directory bearing a day file's name: the path exists but cannot be read as a file. The
    // report must still be completed, since an exception here would fail the test.
    std::filesystem::create_directory(drive.host(std::string(STA) + "15022004.sta"));

    writeMonthlyReport(*pc().drive, app.dayFiles, app.observer, pc().getDate());
    EXPECT_EQ(app.dayFiles.reportFileName, "RMOB0204.txt");
    EXPECT_EQ(app.dayFiles.reportYearText, "2004");
    EXPECT_EQ(drive.read(std::string(RMOB) + "RMOB0204.txt"), dataFile("RMOB0204.txt"));
    // The observer file was read for it.
    EXPECT_EQ(app.observer.city, "Lyon");
    // The blank is kept, not trimmed to an empty string.
    EXPECT_EQ(app.observer.remarks, " ");
}

// The fixture's drive gets no observer file here. Code 2 is the DOS error for a file not found,
// and the failure must leave no report behind.
TEST_F(FilesTest, AMissingObserverFileEndsTheReportWithIoError2) {
    try {
        writeMonthlyReport(*pc().drive, app.dayFiles, app.observer, pc().getDate());
        FAIL() << "no error";
    } catch (const IoFailure& failure) {
        EXPECT_EQ(failure.code(), 2);
    }
    EXPECT_FALSE(drive.exists(std::string(RMOB) + "RMOB0304.txt"));
}

TEST_F(FilesTest, AShortObserverFileGivesEmptyValues) {
    // The file stops after the [COUNTRY] label, so the country's value and everything after it are
    // missing.
    drive.write(OBSERVER, crlfLines({"[FIRST NAME]", "Ann", "[NAME]", "Observer", "[COUNTRY]"}));
    // A value left from before shows that a missing line overwrites the field with an empty string
    // and does not keep the old text.
    app.observer.city = "old";
    readObserverFile(*pc().drive, app.observer);
    EXPECT_EQ(app.observer.name, "Observer");
    EXPECT_EQ(app.observer.country, "");
    EXPECT_EQ(app.observer.city, "");
    EXPECT_EQ(app.observer.remarks, "");
}

class HourChange : public FilesTest {
  protected:
    // A station counting in `hour` of `when`'s day since its start, with `count` echoes.
    void countingAt(const CivilDateTime& when, std::int16_t count) {
        // This replaces the virtual PC, so it comes before prepareDayFiles, which is handed that
        // machine. The drive and app stay the same, apart from the language.
        startAt(when);
        drive.write(OBSERVER, stationObserverFile());
        drive.write(MARKER, "");
        prepareDayFiles(pc(), app);
        app.hourCount = count;
        // Not zero, so that a reset at the hour change can be seen.
        app.tenMinuteCount = 2;
    }
    // In the returned lines index 0 is the heading, index d the row of day d up to 31, and the
    // observer's lines start at 32.
    std::vector<std::string> report(const std::string& name) {
        return splitCrlf(drive.read(std::string(RMOB) + name));
    }
    std::vector<std::string> reportsWritten() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(drive.host(RMOB)))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no guaranteed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(HourChange, WithinADayRewritesTheMonthsReportOnly) {
    countingAt({2004, 1, 5, 14, 0, 10}, 0);
    // Written after the preparation, so this content is what the hour change finds: a count for
    // hour 13 and "?" for the hour still being counted.
    drive.write(std::string(STA) + "05012004.sta", countLines(24, {{13, "4"}}));
    app.hourCount = 11;
    app.histogramScaleMax = 5;
    setClock({2004, 1, 5, 15, 0, 4});
    handleHourChange(pc(), app);

    EXPECT_EQ(drive.read(std::string(STA) + "05012004.sta"),
              countLines(24, {{13, "4"}, {14, "11"}, {15, "0"}}));
    EXPECT_EQ(drive.read(MARKER), "05012004\r\n");
    EXPECT_EQ(reportsWritten(), std::vector<std::string>{"RMOB0104.txt"});
    // Row 5 is the 5th. Its label " 05|" takes 4 characters and the 13 cells of hours 0 to 12 take
    // 65, so the ten characters from 69 are the cells of hours 13 and 14.
    EXPECT_EQ(report("RMOB0104.txt")[5].substr(4 + 13 * 5, 10), " 4  | 11 |");
    EXPECT_EQ(app.currentHour, 15);
    // Six slots to an hour: 15 * 6 = 90.
    EXPECT_EQ(app.tenMinuteSlot, 90);
    EXPECT_EQ(app.hourCount, 0);
    EXPECT_EQ(app.tenMinuteCount, 0);
    EXPECT_DOUBLE_EQ(app.histogramScaleMax, 1);
    EXPECT_EQ(app.hourlyCounts[13], 4);
    EXPECT_EQ(app.hourlyCounts[14], 11);
    EXPECT_EQ(app.hourlyCounts[15], 0);
    EXPECT_EQ(app.hourlyCounts[16], -1);
}

// One rollover: the clock before and after it and the names expected on each side. The text in
// `what` becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct MonthEnd {
    const char* what;
    CivilDateTime before, after;
    const char* endedDay;  // the day key of the last day of the ended month
    const char* newDay;
    const char* endedReport;
    const char* endedAbbreviation;
    const char* newReport;
    const char* newAbbreviation;
    int endedRow;  // the row of the last day in the ended month's report
};

// A month of 30 days, one of 31, and a change of year in which the two-digit year in the report's
// name goes from 99 to 00.
const MonthEnd MONTH_ENDS[] = {
    {"SeptemberToOctober",
     {2004, 9, 30, 23, 59, 50},
     {2004, 10, 1, 0, 0, 10},
     "30092004",
     "01102004",
     "RMOB0904.txt",
     "sep",
     "RMOB1004.txt",
     "oct",
     30},
    {"JanuaryToFebruary",
     {2004, 1, 31, 23, 59, 40},
     {2004, 2, 1, 0, 0, 5},
     "31012004",
     "01022004",
     "RMOB0104.txt",
     "jan",
     "RMOB0204.txt",
     "feb",
     31},
    {"DecemberToJanuary",
     {1999, 12, 31, 23, 59, 40},
     {2000, 1, 1, 0, 0, 5},
     "31121999",
     "01012000",
     "RMOB1299.txt",
     "dec",
     "RMOB0100.txt",
     "jan",
     31},
};

class MonthRollover : public HourChange, public ::testing::WithParamInterface<MonthEnd> {};

TEST_P(MonthRollover, WritesTheEndedMonthUnderItsNameThenTheNewOne) {
    const MonthEnd& c = GetParam();
    countingAt(c.before, 9);
    drive.write(std::string(STA) + c.endedDay + ".sta", countLines(24, {{22, "5"}}));
    setClock(c.after);
    handleHourChange(pc(), app);

    // The ending hour's count went into the ending day's file.
    EXPECT_EQ(drive.read(std::string(STA) + c.endedDay + ".sta"),
              countLines(24, {{22, "5"}, {23, "9"}}));
    std::vector<std::string> both{c.endedReport, c.newReport};
    // Sorted like the listing: in the December case the new RMOB0100.txt comes before the ended
    // RMOB1299.txt.
    std::sort(both.begin(), both.end());
    EXPECT_EQ(reportsWritten(), both);

    const auto ended = report(c.endedReport);
    // 47 lines: the heading, 31 day rows and 15 lines about the observer.
    ASSERT_EQ(ended.size(), 47u);
    EXPECT_EQ(ended[0].substr(0, 9), std::string(c.endedAbbreviation) + "| 00h|");
    // Hours 0 to 21 are unknown, 22 holds the 5 from the file and 23 the 9 just counted. So the
    // count must be stored before the ended month's report is written.
    EXPECT_EQ(ended[static_cast<std::size_t>(c.endedRow)], " " + std::to_string(c.endedRow) + "|" +
                                                               UNKNOWN_ROW_CELLS.substr(0, 22 * 5) +
                                                               " 5  | 9  |");
    EXPECT_EQ(ended[1], " 01|" + UNKNOWN_ROW_CELLS);
    // Row 31 is present even for September, which has 30 days.
    EXPECT_EQ(ended[31].substr(0, 4), " 31|");
    EXPECT_EQ(ended[32], "[OBSERVER]Ann Observer");

    // The new month's report was written before the new hour's 0: its first row is all "?".
    const auto fresh = report(c.newReport);
    ASSERT_EQ(fresh.size(), 47u);
    EXPECT_EQ(fresh[0].substr(0, 9), std::string(c.newAbbreviation) + "| 00h|");
    for (int d = 1; d <= 31; ++d) {
        std::string dd = d < 10 ? "0" + std::to_string(d) : std::to_string(d);
        EXPECT_EQ(fresh[static_cast<std::size_t>(d)], " " + dd + "|" + UNKNOWN_ROW_CELLS);
    }

    // The new hour's count starts at 0 in the hourly file, while all 144 ten-minute slots still
    // read "?".
    EXPECT_EQ(drive.read(std::string(STA) + c.newDay + ".sta"), countLines(24, {{0, "0"}}));
    EXPECT_EQ(drive.read(std::string(SHT) + c.newDay + ".sht"), countLines(144));
    EXPECT_EQ(drive.read(MARKER), std::string(c.newDay) + "\r\n");
    EXPECT_EQ(app.dayFiles.dayKey, c.newDay);
    EXPECT_EQ(app.dayFiles.reportFileName, c.newReport);
    EXPECT_EQ(app.currentHour, 0);
    EXPECT_EQ(app.tenMinuteSlot, 0);
    EXPECT_EQ(app.hourCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Months, MonthRollover, ::testing::ValuesIn(MONTH_ENDS),
                         [](const auto& testCase) { return std::string(testCase.param.what); });

}  // namespace
}  // namespace pk7::test
