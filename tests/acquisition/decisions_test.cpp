// The acquisition's decisions, called directly: each a function of its inputs.
#include <gtest/gtest.h>

#include <limits>

#include "acquisition/calibration.h"
#include "acquisition/echo.h"
#include "acquisition/scan.h"

namespace pk7 {
namespace {

TEST(EchoDecision, TheBandTheDeadTimeAndTheOutcome) {
    struct Case {
        int level, deadTimeLeft, delayPoints;
        bool newEcho, echoPoint, inEcho;
        int deadTimeAfter;
    };
    // Reference 128, margins 70: the band is 59..197, both bounds outside it.
    const Case cases[] = {
        {58, 0, 10, true, true, true, 10},     // leaves the band, no dead time: a new echo
        {198, 0, 10, true, true, true, 10},    // the upper bound too
        {58, 4, 10, false, true, true, 10},    // inside the dead time: restarted, not counted
        {59, 0, 10, false, false, false, 0},   // the band's edge is in the band
        {128, 4, 10, false, false, true, 3},   // dead time runs down inside the band: no echo point
        {128, 1, 10, false, false, false, 0},  // and ends: back to green
        {128, 0, 10, false, false, false, 0},  // never below 0
        {0, 0, 0, true, true, true, 0},        // no dead time at all: each echo point counts
        {255, 0, 255, true, true, true, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " dead " << c.deadTimeLeft);
        TraceState trace;
        trace.referenceLevel = 128;
        trace.currentLevel = static_cast<std::int16_t>(c.level);
        trace.deadTimeLeft = static_cast<std::int16_t>(c.deadTimeLeft);
        Settings settings;
        settings.highThreshold = 70;
        settings.lowThreshold = 70;
        settings.delayPoints = static_cast<std::int16_t>(c.delayPoints);
        const EchoOutcome echo = detectEcho({trace, settings});
        EXPECT_EQ(echo.newEcho, c.newEcho);
        EXPECT_EQ(echo.echoPoint, c.echoPoint);
        EXPECT_EQ(echo.inEcho, c.inEcho);
        EXPECT_EQ(echo.deadTimeLeft, c.deadTimeAfter);
    }
}

TEST(EchoDecision, ACountNeverWrapsAndTheHourTableFollows) {
    CountState counts;
    counts.currentHour = 7;
    counts.hourCount = std::numeric_limits<EchoCount>::max();
    counts.tenMinuteCount = 41;
    countNewEcho(counts);
    EXPECT_EQ(counts.hourCount, std::numeric_limits<EchoCount>::max());
    EXPECT_EQ(counts.tenMinuteCount, 42);
    EXPECT_EQ(counts.hourlyCounts[7], std::numeric_limits<EchoCount>::max());
}

TEST(AveragingDecision, TheWindowGrowsShrinksOrIsFineTuned) {
    struct Case {
        double levelSum;
        int span;
        bool fineTuning;
        double window;
        AveragingOutcome outcome;
        double windowAfter;
        int spanAfter;
        bool fineAfter;
    };
    // The average is levelSum / span + 1.
    const Case cases[] = {
        {500, 5, false, 128, AveragingOutcome::Go, 229, 5, false},          // 101: grow by 100
        {500, 5, false, 30001, AveragingOutcome::Go, 31102, 5, false},      // large: +1000 too
        {500, 5, true, 30001, AveragingOutcome::Go, 30102, 5, true},        // not while fine
        {630, 5, false, 5000, AveragingOutcome::Go, 5011, 29, true},        // 127: fine +10
        {660, 5, true, 5000, AveragingOutcome::Go, 5001, 5, true},          // 133: kept
        {800, 5, true, 5000, AveragingOutcome::Go, 3001, 5, false},         // 161: shrink
        {800, 5, false, 1000, AveragingOutcome::Failed, -1000, 5, false},   // below 0
        {500, 5, false, 60000, AveragingOutcome::Failed, 60000, 5, false},  // the limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sum " << c.levelSum << " window " << c.window);
        CalibrationState calibration;
        calibration.levelSum = c.levelSum;
        calibration.averageSpan = static_cast<std::int16_t>(c.span);
        calibration.averageCount = static_cast<std::int16_t>(c.span + 1);
        calibration.fineTuning = c.fineTuning;
        Settings settings;
        settings.samplingCount = c.window;
        EXPECT_EQ(averagingStep({calibration, settings}), c.outcome);
        EXPECT_EQ(settings.samplingCount, c.windowAfter);
        EXPECT_EQ(calibration.averageSpan, c.spanAfter);
        EXPECT_EQ(calibration.fineTuning, c.fineAfter);
        if (c.outcome == AveragingOutcome::Go) {
            EXPECT_EQ(calibration.levelSum, 0);
            EXPECT_EQ(calibration.averageCount, 0);
        }
    }
}

TEST(AveragingDecision, SuccessNeedsTheFinePhaseAndTheTargetBand) {
    struct Case {
        bool fineTuning;
        double average;
        bool done;
    };
    const Case cases[] = {{true, 130, false},
                          {true, 130.5, true},
                          {true, 134.9, true},
                          {true, 135, false},
                          {false, 132, false}};
    for (const Case& c : cases) {
        CalibrationState calibration;
        calibration.fineTuning = c.fineTuning;
        calibration.calibrationAverage = c.average;
        EXPECT_EQ(calibrationSucceeded(calibration), c.done) << c.average;
    }
}

TEST(ScanEndDecision, ThePeriodicSaveIsDueOnceEveryScansPerSave) {
    struct Case {
        int saveInterval, scansPerSave, scansSinceSave;
        bool due;
        int scansAfter;
    };
    const Case cases[] = {
        {15, 30, 28, false, 29},   // not yet
        {15, 30, 29, true, 0},     // the 30th scan
        {60, 120, 119, false, 0},  // counted and reset; the hour change writes the file
        {0, 0, 5, false, 6},       // every echo is saved: no periodic save
        {30, 0, 0, true, 0},       // a period of 0 scans saves at every scan end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.saveInterval << " min, " << c.scansSinceSave);
        TraceState trace;
        trace.scansPerSave = static_cast<std::int16_t>(c.scansPerSave);
        trace.scansSinceSave = static_cast<std::int16_t>(c.scansSinceSave);
        Settings settings;
        settings.saveInterval = static_cast<std::int16_t>(c.saveInterval);
        EXPECT_EQ(periodicSaveDue({trace, settings}), c.due);
        EXPECT_EQ(trace.scansSinceSave, c.scansAfter);
    }
}

TEST(ScanEndDecision, TheMeanDecidesTheReferenceAndTheSaturation) {
    struct Case {
        int level;      // of every point but the last
        int lastLevel;  // of the last point
        int reference;
        bool saturated;
    };
    const Case cases[] = {
        {128, 128, 128, false}, {255, 255, 255, true}, {255, 0, 254, false}, {0, 0, 0, false}};
    for (const Case& c : cases) {
        TraceState trace;
        trace.traceLevels.fill(static_cast<std::int16_t>(c.level));
        trace.traceLevels[254] = static_cast<std::int16_t>(c.lastLevel);
        const ScanStatistics scan = scanStatistics(trace);
        EXPECT_EQ(scan.referenceLevel, c.reference) << c.level << "/" << c.lastLevel;
        EXPECT_EQ(scan.saturated, c.saturated) << c.level << "/" << c.lastLevel;
    }
}

TEST(ScanEndDecision, TheScanTimeIsMeasuredAcrossMidnight) {
    EXPECT_EQ(measuredScanTime(3600, TimeOfDay{1, 0, 30, 0}), 30);
    EXPECT_EQ(measuredScanTime(86390, TimeOfDay{0, 0, 20, 0}), 30);
    EXPECT_EQ(measuredScanTime(0, TimeOfDay{0, 0, 0, 0}), 0);
}

}  // namespace
}  // namespace pk7
