/*
 * Checks what happens when a trace of 255 points is full: the scan is timed, its mean level
 * becomes the reference and the flux, and the day's files are brought up to date. The fixtures set
 * a virtual time, fill the levels and put tracePos at the end; endOfScan then works on that state,
 * and the results are read back from AppState, the screen and the drive. A lost signal is reported
 * and the scan goes on, while a saturated one returns before the clock work.
 */
#include "acquisition/scan.h"

#include <gtest/gtest.h>

#include <string>

#include "core/acquisition_steps.h"
#include "core/day_steps.h"
#include "files/raw_recording.h"
#include "files/text_lines.h"
#include "platform/cp437.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/support/app_state_builder.h"
#include "tests/support/screen_checks.h"
#include "tests/support/station.h"
#include "tests/support/test_drive.h"
#include "ui/main_screen.h"
#include "ui/scan_view.h"

namespace pk7 {
namespace {

using test::countColour;
using test::textShown;

class ScanTest : public ::testing::Test {
  protected:
    ScanTest() : pc(drive.root(), {2004, 1, 5, 14, 5, 0}) {
        buildMainScreen(pc.machine.gfx, app.images);
        // The day in force, as the day's preparation leaves it: a scan end compares the date too.
        test::AppStateBuilder()
            .language("GB")
            .at({2004, 1, 5, 14, 5, 0})
            .timedScan(30)
            .saveEvery(60)
            .applyTo(app);
        app.tracePos = 255;
        app.prevTracePos = 254;
    }

    void setClock(int hour, int minute, int second) {
        pc.clock.setNow(toVirtualTime({2004, 1, 5, hour, minute, second}));
    }

    // A scan whose levels add up to `sum`: ones at the start, zeros after.
    void scanWithSum(int sum) {
        app.traceLevels.fill(0);
        // A sum above 255 wraps round and lifts the early points first: 100 * 255 + 128 makes 128
        // points of 101 and 127 points of 100.
        for (int p = 0; p < sum; ++p) app.traceLevels[p % 255] += 1;
    }

    Graphics& gfx() { return pc.machine.gfx; }

    test::TestDrive drive;
    VirtualPc pc;
    AppState app;
};

// The start is in seconds since midnight. From 23:59:50 to 00:00:20 the plain difference is 20 -
// 86390 = -86370, and a day of 86400 added gives 30 s. The point period is the scan time over 256,
// here 0.1171875 s.
TEST_F(ScanTest, TimedScanIsMeasuredAcrossMidnightAndAtAnyHour) {
    struct Case {
        double startSeconds;
        int hour, minute, second;
        int scanTime;
        double pointPeriod;
    };
    const Case cases[] = {
        {23 * 3600 + 59 * 60 + 50, 0, 0, 20, 30, 0.1171875},
        {18 * 3600 + 10 * 60, 18, 15, 0, 300, 300 / 256.0},
        {14 * 3600 + 5 * 60, 14, 5, 33, 33, 33 / 256.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scanTime);
        app.scanTimeKnown = SCAN_TIME_UNKNOWN;
        app.delayPoints = 3;
        app.scanStartSeconds = c.startSeconds;
        setClock(c.hour, c.minute, c.second);
        measureScanTime(pc.machine, app);
        EXPECT_EQ(app.scanTime, c.scanTime);
        EXPECT_DOUBLE_EQ(app.pointPeriod, c.pointPeriod);
        EXPECT_EQ(app.delayPoints, 10);
        EXPECT_EQ(app.scanTimeKnown, 100);
        EXPECT_TRUE(
            textShown(gfx(), 325, 310, "Scan Time : " + std::to_string(c.scanTime) + "s", BLACK));
    }
}

// A save every 15 minutes with scans of 30 s is 15 * 60 / 30 = 30 scans. In the second half the
// start equals the clock, so the scan time is 0, and dividing by 1 instead gives 900.
TEST_F(ScanTest, MeasuredScanSetsTheSavePeriodAndSurvivesAZeroScanTime) {
    app.scanTimeKnown = SCAN_TIME_UNKNOWN;
    app.saveInterval = 15;
    app.currentHour = 18;
    app.scanStartSeconds = 18 * 3600 + 10 * 60;
    setClock(18, 10, 30);
    measureScanTime(pc.machine, app);
    EXPECT_EQ(app.scansPerSave, 30);

    // A scan shorter than a second: 0 is kept for the next start, and counts as 1 s here.
    app.scanTimeKnown = SCAN_TIME_UNKNOWN;
    app.scanStartSeconds = 18 * 3600 + 10 * 60 + 30;
    measureScanTime(pc.machine, app);
    EXPECT_EQ(app.scanTime, 0);
    EXPECT_EQ(app.pointPeriod, 0);
    EXPECT_EQ(app.scansPerSave, 900);
}

TEST_F(ScanTest, ScanTimeIsDrawnWithOrWithoutItsPatch) {
    gfx().setFill(YELLOW);
    gfx().fillRect(477, 300, 560, 330);
    app.scanTime = 42;
    drawScanTime(pc.machine.gfx, app, app.images, ScanTimePatch::Without);
    EXPECT_TRUE(textShown(gfx(), 325, 310, "Scan Time : 42s", BLACK));
    EXPECT_EQ(gfx().pixel(545, 324), YELLOW);

    app.language = "FR";
    drawScanTime(pc.machine.gfx, app, app.images, ScanTimePatch::With);
    EXPECT_TRUE(textShown(gfx(), 325, 310, "Durée du Balayage : 42s"_cp437, BLACK));
    // The patch covers (477,300)-(545,324) and no more.
    EXPECT_EQ(gfx().pixel(545, 324), LIGHT_GREY);
    EXPECT_EQ(gfx().pixel(546, 324), YELLOW);
    EXPECT_EQ(gfx().pixel(545, 325), YELLOW);
}

TEST_F(ScanTest, MeanLevelBecomesTheReferenceAndTheFlux) {
    scanWithSum(128 * 255);
    app.rawSampleTotal = 510;
    app.lastSampleTotal = 510;
    setClock(14, 5, 30);
    EXPECT_EQ(endOfScan(pc.machine, app), Flow::Continue);
    EXPECT_EQ(app.referenceLevel, 128);
    EXPECT_EQ(app.fluxText, "128");
    EXPECT_TRUE(textShown(gfx(), 370, 290, "128", BLUE));
    EXPECT_EQ(app.lastSampleTotal, 765);
    EXPECT_EQ(app.rawSampleTotal, 765);

    // A mean just above 100.5 rounds up, 100.4 rounds down.
    scanWithSum(100 * 255 + 128);
    endOfScan(pc.machine, app);
    EXPECT_EQ(app.referenceLevel, 101);
    scanWithSum(100 * 255 + 102);
    endOfScan(pc.machine, app);
    EXPECT_EQ(app.referenceLevel, 100);
    EXPECT_EQ(app.fluxText, "100");
    // The patch removed the digits of the earlier value.
    EXPECT_FALSE(textShown(gfx(), 370, 290, "101", BLUE));
}

TEST_F(ScanTest, ScanEndWipesTheTraceWindow) {
    scanWithSum(128 * 255);
    gfx().setDrawColor(LIGHT_GREEN);
    gfx().drawLine(30, 120, 284, 340);
    setClock(14, 5, 30);
    endOfScan(pc.machine, app);
    EXPECT_EQ(app.tracePos, 0);
    EXPECT_EQ(app.prevTracePos, 0);
    EXPECT_EQ(countColour(gfx(), 30, 100, 285, 356, BLACK), 256 * 257);
}

// The text follows the rounded mean: 127 / 255 is 0.498 and gives 0, 128 / 255 is 0.502 and gives
// 1. The screen is kept between cases, so the last one also shows that the earlier warning has
// been removed.
TEST_F(ScanTest, SignalLostBelowHalfALevel) {
    struct Case {
        int sum;  // of the 255 levels
        const char* flux;
        bool lost;
    };
    const Case cases[] = {{0, "0", true}, {102, "0", true}, {127, "0", true}, {128, "1", false}};
    int beeps = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sum);
        scanWithSum(c.sum);
        app.tracePos = 255;
        setClock(14, 5, 30);
        EXPECT_EQ(endOfScan(pc.machine, app), Flow::Continue);
        EXPECT_EQ(app.fluxText, c.flux);
        EXPECT_EQ(textShown(gfx(), 90, 120, "Input signal lost ! ", LIGHT_RED), c.lost);
        beeps += c.lost;
        EXPECT_EQ(pc.speaker.beepCount(), beeps);
        EXPECT_EQ(gfx().drawColor(), c.lost ? LIGHT_GREEN : BLACK);
    }
}

// A mean of 255 returns ahead of the trace wipe and the clock work, so tracePos stays at 255 and
// the hour at 14 although the clock says 15:00:05. The request goes out as the return value;
// recalibrateRequested stays false.
TEST_F(ScanTest, SaturatedScanRequestsRecalibrationWithoutTheClockWork) {
    app.traceLevels.fill(255);
    app.recordRaw = false;
    setClock(15, 0, 5);  // an hour change would follow, were the scan not saturated
    EXPECT_EQ(endOfScan(pc.machine, app), Flow::Recalibrate);
    EXPECT_EQ(app.referenceLevel, 255);
    EXPECT_EQ(app.fluxText, "255");
    EXPECT_FALSE(app.recalibrateRequested);
    EXPECT_EQ(app.tracePos, 255);
    EXPECT_EQ(app.currentHour, 14);
    // The scan statistics leave light green for the first calibration point.
    EXPECT_EQ(gfx().drawColor(), LIGHT_GREEN);
}

// The magenta block, 255 by 226 pixels, stands for the panel. The state is still updated while no
// pixel of the block changes.
TEST_F(ScanTest, FluxIsNotRedrawnUnderTheAboutPanel) {
    gfx().setFill(MAGENTA);
    gfx().fillRect(320, 120, 574, 345);
    app.aboutShown = true;
    scanWithSum(90 * 255);
    setClock(14, 5, 30);
    endOfScan(pc.machine, app);
    EXPECT_EQ(app.referenceLevel, 90);
    EXPECT_EQ(app.fluxText, "90");
    EXPECT_EQ(countColour(gfx(), 320, 120, 574, 345, MAGENTA), 255 * 226);
}

// A station's day files at 10:0x on 5 January 2004, for the file work of the scan ends.
class ScanFilesTest : public ScanTest {
  protected:
    // The clock is set to 10:08 before prepareDayFiles, which works from the time it finds. Levels
    // of 128 are neither lost nor saturated, so the scan ends below get as far as the file work.
    ScanFilesTest() {
        drive.write("pelkorv7/OBSERVER.CFG", test::observerFile("Ann", "Smith"));
        setClock(10, 8, 0);
        prepareDayFiles(pc.machine, app);
        app.saveInterval = 60;
        app.traceLevels.fill(128);
    }

    Flow endScanAt(int hour, int minute, int second) {
        setClock(hour, minute, second);
        // The scan end before this one left tracePos at 0, so the trace is marked full again.
        app.tracePos = 255;
        return endOfScan(pc.machine, app);
    }

    // Read from the drive at each call, so a check sees the file as it is then. The line index is
    // the hour.
    std::vector<std::string> sta() {
        return readAllLines(drive.read("pelkorv7/datas/sta/05012004.sta"));
    }
    std::vector<std::string> sht() {
        return readAllLines(drive.read("pelkorv7/datas/sht/05012004.sht"));
    }
};

// The first scan end measures 30 s, sets 30 scans per save and counts as scan 1. The loop brings
// the count to 29 with the file untouched, and the next end saves.
TEST_F(ScanFilesTest, PeriodicSaveFollowsTheMeasuredScanTime) {
    app.scanTimeKnown = SCAN_TIME_UNKNOWN;
    app.saveInterval = 15;
    app.scansSinceSave = 0;
    app.hourCount = 5;
    app.scanStartSeconds = 10 * 3600 + 8 * 60;
    endScanAt(10, 8, 30);
    ASSERT_EQ(app.scansPerSave, 30);
    for (int scan = 2; scan < 30; ++scan) endScanAt(10, 8, 30);
    EXPECT_EQ(sta()[10], "10;?");
    endScanAt(10, 8, 30);
    EXPECT_EQ(sta()[10], "10;5");
    EXPECT_EQ(app.scansSinceSave, 0);

    // Hourly saving leaves the file to the hour change.
    app.saveInterval = 60;
    app.scansPerSave = 120;
    app.hourCount = 6;
    for (int scan = 0; scan < 240; ++scan) endScanAt(10, 8, 30);
    EXPECT_EQ(sta()[10], "10;5");
}

// The index line carries the totals from before this scan is added. Three scans of 255 samples
// precede it, so the first line says 765; that end moves the total to 1020, which the second line
// shows. After five scans it is 1275.
TEST_F(ScanFilesTest, ScanIndexCarriesTheCountersOfTheScanBeforeTheyAdvance) {
    app.recordRaw = true;
    openRawFiles(*pc.machine.drive, app.dayFiles, app);
    app.hourCount = 12;
    const auto recordScan = [&] {
        for (int p = 0; p < 255; ++p) writeRawSample(app, 1);
    };
    for (int scan = 0; scan < 3; ++scan) recordScan();
    app.rawSampleTotal = 765;
    app.scanStartSample = 765;
    app.lastSampleTotal = 765;
    recordScan();
    endScanAt(10, 8, 30);
    app.scanStartSample = app.rawSampleTotal;
    recordScan();
    endScanAt(10, 8, 40);
    EXPECT_EQ(drive.read("pelkorv7/datas/ndx/05010410.NDX"),
              test::crlfLines({"12;     765;     765", "12;    1020;    1020"}));
    EXPECT_DOUBLE_EQ(app.rawSampleTotal, 1275);
}

// Slot 65 is 10 * 6 + 5, the one from 10:50. The end at 11:00:05 falls in minute 0, so the slot's
// 4 is written first; the hour change then writes 10;9, opens hour 11 and moves to slot 66. In the
// other order the count would be zeroed before it was saved.
TEST_F(ScanFilesTest, TenMinuteBoundaryComesBeforeTheHourChange) {
    endScanAt(10, 55, 0);
    app.tenMinuteSlot = 65;  // closed at 10:50
    app.tenMinuteCount = 4;
    app.hourCount = 9;
    endScanAt(11, 0, 5);
    EXPECT_EQ(sht()[65], "65;4");
    EXPECT_EQ(sta()[10], "10;9");
    EXPECT_EQ(sta()[11], "11;0");
    EXPECT_EQ(app.currentHour, 11);
    EXPECT_EQ(app.tenMinuteSlot, 66);
    EXPECT_EQ(app.tenMinuteCount, 0);
}

// With no scan end in minute 0 the ten-minute step does not run, but the hour change does: it
// writes 10;9, clears the ten-minute count and moves the slot to 66.
TEST_F(ScanFilesTest, FirstScanEndOfAnHourAfterMinuteZeroDropsTheLastSlot) {
    endScanAt(10, 59, 20);
    app.tenMinuteSlot = 65;
    app.tenMinuteCount = 4;
    app.hourCount = 9;
    endScanAt(11, 1, 10);
    EXPECT_EQ(sht()[65], "65;?");
    EXPECT_EQ(sta()[10], "10;9");
    EXPECT_EQ(app.tenMinuteCount, 0);
    EXPECT_EQ(app.tenMinuteSlot, 66);
}

TEST_F(ScanFilesTest, ScansOfNinetySecondsMissABoundaryMinute) {
    // Slot 61 (10:10) closes at 10:20:50; then no scan ends in minute 30.
    app.tenMinuteSlot = 61;
    endScanAt(10, 19, 20);
    app.tenMinuteCount = 3;
    endScanAt(10, 20, 50);
    EXPECT_EQ(sht()[61], "61;3");
    EXPECT_EQ(app.tenMinuteSlot, 62);
    int second = 10 * 3600 + 20 * 60 + 50;
    for (int scan = 0; scan < 7; ++scan) {
        second += 90;
        ++app.tenMinuteCount;
        endScanAt(second / 3600, second / 60 % 60, second % 60);
    }
    EXPECT_EQ(second, 10 * 3600 + 31 * 60 + 20);
    EXPECT_EQ(app.tenMinuteSlot, 62);
    EXPECT_EQ(app.tenMinuteCount, 7);
    EXPECT_EQ(sht()[62], "62;?");

    // The next handled boundary writes the whole count into the old slot's line.
    for (int scan = 0; scan < 6; ++scan) {
        second += 90;
        endScanAt(second / 3600, second / 60 % 60, second % 60);
    }
    EXPECT_EQ(second, 10 * 3600 + 40 * 60 + 20);
    EXPECT_EQ(sht()[62], "62;7");
    EXPECT_EQ(sht()[63], "63;?");
    EXPECT_EQ(app.tenMinuteSlot, 64);
    EXPECT_EQ(app.tenMinuteCount, 0);
}

}  // namespace
}  // namespace pk7
