// The hourly and ten-minute count files: the one line regenerated from memory, the others
// carried over, the reset backup, the ten-minute boundaries and the restored slot count.
#include <functional>

#include "core/day_steps.h"
#include "files/day_files.h"
#include "files/histogram.h"
#include "files/hourly_file.h"
#include "files/monthly_report.h"
#include "files/ten_minute_file.h"
#include "tests/files/files_fixture.h"

namespace pk7::test {
namespace {

using CountFiles = FilesTest;

TEST_F(CountFiles, FirstEchoAt1405OnANewDay) {
    prepareAt({2004, 1, 5, 14, 5, 0}, "04012004\r\n");
    app.hourCount = 1;
    writeHourlyFile(*pc().drive, app.dayFiles, app);
    EXPECT_EQ(sta(), countLines(24, {{14, "1"}}));
}

TEST_F(CountFiles, OnlyTheCurrentHoursLineComesFromMemory) {
    struct Case {
        const char* what;
        std::string stored;
        int hour;
        int count;
        std::string expected;
    };
    const Case cases[] = {
        {"a file shortened by hand to 10 lines is completed", countLines(10, {{2, "5"}}), 15, 4,
         countLines(24, {{2, "5"}, {15, "4"}})},
        {"hour 0: nothing before the line", countLines(24, {{0, "1"}, {1, "2"}, {23, "3"}}), 0, 9,
         countLines(24, {{0, "9"}, {1, "2"}, {23, "3"}})},
        {"hour 23: nothing after the line", countLines(24, {{0, "1"}, {22, "2"}, {23, "3"}}), 23, 5,
         countLines(24, {{0, "1"}, {22, "2"}, {23, "5"}})},
        {"a longer file is cut to 24 lines", countLines(30, {{25, "8"}}), 3, 2,
         countLines(24, {{3, "2"}})},
        {"a carried line is kept whole, an empty one becomes ?",
         crlfLines({"0;1234567890123", "", "2;7"}), 4, 12345,
         crlfLines({"0;1234567890123", "1;?", "2;7"}) + countLines(24, {{4, "12345"}}).substr(15)},
        {"LF line ends of a hand edit", "0;5\n1;6\n", 2, 1,
         countLines(24, {{0, "5"}, {1, "6"}, {2, "1"}})},
    };
    prepareAt({2004, 1, 5, 14, 5, 0}, "05012004\r\n");
    for (const Case& c : cases) {
        storeSta(c.stored);
        // The clock stays at 14:05 while the hour is set by hand, so the line to rewrite must
        // follow from app.currentHour alone.
        app.currentHour = static_cast<std::int16_t>(c.hour);
        app.hourCount = c.count;
        writeHourlyFile(*pc().drive, app.dayFiles, app);
        EXPECT_EQ(sta(), c.expected) << c.what;
    }
}

// Whatever the counter in memory holds, a write never lowers the figure stored in its line, and
// a figure that cannot be read is neither guessed at nor overwritten: the write stops with the
// file and the line named.
TEST_F(CountFiles, NoWriteLowersOrOverwritesAStoredFigure) {
    struct Case {
        const char* stored;  // hour 14's count text
        EchoCount count;
        const char* written;  // nullptr: refused
    };
    // The larger of the stored and the counted figure wins: 45 against 22 stays 45, against 46 it
    // becomes 46. A "?" or an empty text counts as no figure, so even a 0 replaces it. Blanks
    // around a number are dropped. A negative number, a stray letter or twenty nines, which exceed
    // 64 bits, are refused.
    const Case cases[] = {
        {"45", 22, "45"},      {"45", 46, "46"},
        {"?", 0, "0"},         {"", 3, "3"},
        {"40000", 7, "40000"}, {"9999999999", 1, "9999999999"},
        {" 12 ", 5, "12"},     {"-7077", 5, nullptr},
        {"4x0", 500, nullptr}, {"99999999999999999999", 5, nullptr},
    };
    prepareAt({2004, 1, 5, 14, 5, 0}, "05012004\r\n");
    for (const Case& c : cases) {
        const std::string stored = countLines(24, {{13, "8"}, {14, c.stored}});
        storeSta(stored);
        app.hourCount = c.count;
        if (c.written == nullptr) {
            // Reaching ADD_FAILURE means that nothing was thrown. It records the failure without
            // leaving the loop, so the remaining cases still run.
            try {
                writeHourlyFile(*pc().drive, app.dayFiles, app);
                ADD_FAILURE() << c.stored << ": written";
            } catch (const IoFailure& failure) {
                EXPECT_EQ(failure.code(), 106);
                EXPECT_NE(std::string(failure.what()).find("05012004.sta [line 15: 14;"),
                          std::string::npos)
                    << failure.what();
            }
            // A refused write must leave the file byte for byte as it was, including the
            // neighbouring figure of hour 13.
            EXPECT_EQ(sta(), stored);
        } else {
            writeHourlyFile(*pc().drive, app.dayFiles, app);
            EXPECT_EQ(sta(), countLines(24, {{13, "8"}, {14, c.written}})) << c.stored;
        }
    }
}

// The reset command alone empties the running slot, whatever it held.
TEST_F(CountFiles, TheResetClearsTheRunningSlot) {
    prepareAt({2004, 1, 5, 10, 25, 0}, "05012004\r\n");
    storeSht(countLines(144, {{61, "9"}, {62, "4"}}));
    // At 10:25 the running slot is 10 * 6 + 2 = 62. Its 4 drops to 0, which an ordinary count
    // write would not do, and the 9 of slot 61 stays.
    clearTenMinuteSlot(*pc().drive, app.dayFiles, app);
    EXPECT_EQ(sht(), countLines(144, {{61, "9"}, {62, "0"}}));
}

TEST_F(CountFiles, ACountOf53146ReadsWholeInTheHistogramTheReportAndTheCounter) {
    prepareAt({2004, 1, 5, 14, 5, 0}, "05012004\r\n");
    drive.write(OBSERVER, crlfLines({"[FIRST NAME]", "Ann", "[NAME]", "Observer"}));
    // 53146 lies above 32767, the largest signed 16-bit value, so a step that narrowed the count
    // on its way would show up as a wrong figure in one of the checks below.
    app.hourCount = 53146;
    writeHourlyFile(*pc().drive, app.dayFiles, app);
    EXPECT_EQ(splitCrlf(sta())[14], "14;53146");

    // The pk7:: prefix is needed because the plain name CountFiles means the fixture alias in this
    // namespace.
    reloadHourlyHistogram(pc().gfx, pk7::CountFiles(*pc().drive, app));
    EXPECT_EQ(app.hourlyCounts[14], 53146);
    // The counter resumes from the whole count, so the next write keeps it.
    EXPECT_EQ(app.hourCount, 53146);
    writeHourlyFile(*pc().drive, app.dayFiles, app);
    EXPECT_EQ(splitCrlf(sta())[14], "14;53146");

    writeMonthlyReport(*pc().drive, app.dayFiles, app.observer, pc().getDate());
    // Index 5 is the row of day 5, since index 0 is taken by a line above the row of day 1.
    const std::string row = splitCrlf(drive.read(std::string(RMOB) + "RMOB0104.txt"))[5];
    EXPECT_EQ(row.substr(0, 4), " 05|");
    // After the four characters of " 05|" an hour's cell takes five characters, so hour 14 starts
    // at 4 + 14 * 5 = 74. Six characters are compared because five digits and the bar make this
    // cell one wider.
    EXPECT_EQ(row.substr(4 + 14 * 5, 6), "53146|");
}

TEST_F(CountFiles, AMissingDayFileEndsTheWriteWithIoError2) {
    prepareAt({2004, 1, 5, 14, 5, 0}, "05012004\r\n");
    // The files go only after the day has been prepared, because preparing the day would make lost
    // files again.
    std::filesystem::remove(drive.host(std::string(STA) + "05012004.sta"));
    std::filesystem::remove(drive.host(std::string(SHT) + "05012004.sht"));
    const std::function<void()> writes[] = {
        [&] { writeHourlyFile(*pc().drive, app.dayFiles, app); },
        [&] { writeTenMinuteFile(*pc().drive, app.dayFiles, app); },
        [&] { loadTenMinuteCount(*pc().drive, app.dayFiles, app); },
    };
    for (const auto& write : writes) {
        try {
            write();
            ADD_FAILURE() << "no error";
        } catch (const IoFailure& failure) {
            EXPECT_EQ(failure.code(), 2);
        }
    }
    // A failed write must not leave a new, nearly empty file behind in place of the lost one.
    EXPECT_FALSE(drive.exists(std::string(STA) + "05012004.sta"));
}

TEST_F(CountFiles, TwoResetsInOneHourKeepOneBackupOfTheLatestFile) {
    prepareAt({2004, 1, 5, 14, 5, 0}, "05012004\r\n");
    const std::string first = countLines(24, {{13, "4"}, {14, "9"}});
    storeSta(first);
    resetHourlyFile(*pc().drive, app.dayFiles);
    EXPECT_EQ(drive.read(std::string(STA) + "05012004.$$$"), first);
    EXPECT_EQ(sta(), countLines(24));

    // The reset command then writes the emptied hour, and counting goes on.
    app.hourCount = 0;
    writeHourlyFile(*pc().drive, app.dayFiles, app);
    app.hourCount = 3;
    writeHourlyFile(*pc().drive, app.dayFiles, app);
    // The backup name depends on the day alone, so the second reset replaces the first backup. The
    // 4 and 9 saved earlier are gone from it, and it holds just the 3 counted since.
    resetHourlyFile(*pc().drive, app.dayFiles);
    EXPECT_EQ(drive.read(std::string(STA) + "05012004.$$$"), countLines(24, {{14, "3"}}));
    EXPECT_EQ(sta(), countLines(24));
}

TEST_F(CountFiles, TheBackupCopiesEveryLineAsItIs) {
    prepareAt({2004, 1, 5, 14, 5, 0}, "05012004\r\n");
    // The input mixes CRLF, a bare LF and a last line without an end. The text of the lines is
    // copied untouched, so the empty line does not become "?" as it does in an hourly write, but
    // the backup ends its lines with CRLF throughout.
    storeSta("0;1\r\n\r\nodd line\n3;?");
    resetHourlyFile(*pc().drive, app.dayFiles);
    EXPECT_EQ(drive.read(std::string(STA) + "05012004.$$$"),
              crlfLines({"0;1", "", "odd line", "3;?"}));
}

TEST_F(CountFiles, Slot143At2355IsTheLastLine) {
    prepareAt({2004, 1, 5, 23, 55, 0}, "05012004\r\n");
    // 23 * 6 + 55 / 10 gives 138 + 5 = 143, the highest slot of a day.
    EXPECT_EQ(app.tenMinuteSlot, 143);
    app.tenMinuteCount = 7;
    writeTenMinuteFile(*pc().drive, app.dayFiles, app);
    const auto lines = splitCrlf(sht());
    // An assertion that ends the test is used here because lines[143] below would read past the
    // end of a shorter file.
    ASSERT_EQ(lines.size(), 144u);
    EXPECT_EQ(lines[143], "143;7");
    EXPECT_EQ(sht(), countLines(144, {{143, "7"}}));
}

TEST_F(CountFiles, EachBoundaryMinuteClosesTheSlotOnce) {
    prepareAt({2004, 1, 5, 10, 15, 0}, "05012004\r\n");
    app.tenMinuteCount = 5;
    struct ScanEnd {
        CivilDateTime at;
        int echoesBefore;  // counted during the scan that ends here
        int slotAfter;
        int countAfter;
    };
    // The count starts at 5 in slot 61. The echo of the scan ending at 10:20:30 makes it 6, which
    // is written to slot 61 before the count restarts at 0. The two echoes of the next scan stay
    // in memory, and the one ending at 10:30:05 makes 3 for slot 62. The scan at 10:21:10 closes
    // nothing but lets the next boundary close again.
    const ScanEnd scanEnds[] = {
        {{2004, 1, 5, 10, 19, 55}, 0, 61, 5},
        // The scan straddling the boundary counts for the ending slot.
        {{2004, 1, 5, 10, 20, 30}, 1, 62, 0},
        {{2004, 1, 5, 10, 20, 50}, 2, 62, 2},  // same minute: nothing more
        {{2004, 1, 5, 10, 21, 10}, 0, 62, 2},
        {{2004, 1, 5, 10, 30, 5}, 1, 63, 0},
    };
    for (const ScanEnd& scan : scanEnds) {
        app.tenMinuteCount = static_cast<std::int16_t>(app.tenMinuteCount + scan.echoesBefore);
        setClock(scan.at);
        checkTenMinuteBoundary(pc(), app, scan.at.minute);
        EXPECT_EQ(app.tenMinuteSlot, scan.slotAfter) << scan.at.minute << ":" << scan.at.second;
        EXPECT_EQ(app.tenMinuteCount, scan.countAfter) << scan.at.minute << ":" << scan.at.second;
    }
    EXPECT_EQ(sht(), countLines(144, {{61, "6"}, {62, "3"}}));
}

TEST(TenMinuteBoundary, DecidesOncePerBoundaryMinuteWhetherTheSlotEnds) {
    struct Case {
        int minute;
        bool slotDone;
        int clockSlot;
        int countedSlot;
        SlotBoundary expected;
    };
    // The checks have an order. A minute that is no multiple of ten gives None, then a boundary
    // already taken gives Passed, and only then are the slots compared: different ones give Close,
    // equal ones OpenedHere. So minute 20 with slots 62 and 61 closes once, and gives Passed when
    // slotDone is set.
    const Case cases[] = {
        {19, false, 61, 61, SlotBoundary::None},
        {21, true, 62, 62, SlotBoundary::None},  // past the boundary: the next one may close
        {59, true, 71, 71, SlotBoundary::None},
        {20, false, 62, 61, SlotBoundary::Close},
        {0, false, 66, 65, SlotBoundary::Close},  // the hour's first slot after the last one
        {0, false, 0, 143, SlotBoundary::Close},  // midnight
        {20, true, 62, 62, SlotBoundary::Passed},
        {20, true, 62, 61, SlotBoundary::Passed},  // taken already, whatever the slots say
        {50, false, 71, 71, SlotBoundary::OpenedHere},
        {0, false, 0, 0, SlotBoundary::OpenedHere},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tenMinuteBoundary(c.minute, c.slotDone, c.clockSlot, c.countedSlot), c.expected)
            << c.minute << (c.slotDone ? " done " : " open ") << c.clockSlot << "/"
            << c.countedSlot;
}

TEST_F(CountFiles, AMissedBoundaryKeepsCountingInTheOldSlot) {
    prepareAt({2004, 1, 5, 10, 15, 0}, "05012004\r\n");
    app.tenMinuteCount = 2;
    // No scan ends within minute 20, so slot 61 is not closed at its own boundary and goes on
    // collecting.
    for (const CivilDateTime& at :
         {CivilDateTime{2004, 1, 5, 10, 19, 30}, CivilDateTime{2004, 1, 5, 10, 21, 10}}) {
        setClock(at);
        checkTenMinuteBoundary(pc(), app, at.minute);
    }
    app.tenMinuteCount = 4;
    setClock({2004, 1, 5, 10, 30, 20});
    checkTenMinuteBoundary(pc(), app, 30);
    // At 10:30 the whole count of 4 goes to slot 61, where it began. Slot 62 stays at zero and the
    // running slot jumps from 61 to 63, the slot of the clock.
    EXPECT_EQ(sht(), countLines(144, {{61, "4"}}));
    EXPECT_EQ(app.tenMinuteSlot, 63);
}

TEST_F(CountFiles, TheRunningSlotsCountIsRestoredFromTheFile) {
    prepareAt({2004, 1, 5, 10, 25, 0}, "05012004\r\n");
    ASSERT_EQ(app.tenMinuteSlot, 62);
    // No valid count is negative, so -1 can mark the cases that must throw.
    constexpr EchoCount REFUSED = -1;
    const std::pair<std::string, EchoCount> cases[] = {
        {countLines(144, {{62, "4"}, {61, "9"}}), 4},
        {countLines(144), 0},
        {countLines(144, {{62, "  7"}}), 7},
        {countLines(144, {{62, "7 "}}), 7},
        {countLines(144, {{62, "70000"}}), 70000},
        {countLines(144, {{62, "99999"}}), 99999},
        {countLines(144, {{62, "x"}}), REFUSED},
        {countLines(144, {{62, "-3"}}), REFUSED},
        {countLines(62), 0},              // the file ends before the slot
        {countLines(62) + "62\r\n", 62},  // no ";": the whole line
    };
    for (const auto& [content, count] : cases) {
        const std::string what = content.substr(content.find("\r\n62") + 2, 8);
        storeSht(content);
        // 99 is none of the expected counts, so a load that left the field untouched would be
        // noticed, above all where 0 is expected.
        app.tenMinuteCount = 99;
        if (count == REFUSED) {
            EXPECT_THROW(loadTenMinuteCount(*pc().drive, app.dayFiles, app), IoFailure) << what;
        } else {
            loadTenMinuteCount(*pc().drive, app.dayFiles, app);
            EXPECT_EQ(app.tenMinuteCount, count) << what;
        }
    }
}

TEST_F(CountFiles, ExitAndRestartInTheSameSlotResumesItsCount) {
    prepareAt({2004, 1, 5, 10, 24, 0}, "05012004\r\n");
    app.tenMinuteCount = 4;
    writeTenMinuteFile(*pc().drive, app.dayFiles, app);

    // A fresh AppState stands for the new run, so the 4 can only come back through the file. 10:24
    // and 10:25 both fall in slot 62. prepareDayFiles has to come before the load, since it sets
    // the file names and the slot that the load goes by.
    AppState restarted;
    startAt({2004, 1, 5, 10, 25, 0});
    drive.write(MARKER, "05012004\r\n");
    prepareDayFiles(pc(), restarted);
    loadTenMinuteCount(*pc().drive, restarted.dayFiles, restarted);
    EXPECT_EQ(restarted.tenMinuteCount, 4);
}

}  // namespace
}  // namespace pk7::test
