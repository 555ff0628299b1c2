// The default station counted against its box's truth over virtual days: the bounds the README
// states hold, hour by hour.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/count_bounds.h"
#include "tests/support/test_drive.h"
#include "tests/support/truth_run.h"

namespace pk7::test {
namespace {

TEST(CountAccuracy, TheDefaultStationHoldsItsBoundsEveryHour) {
    for (const char* sim : {"sim:seed=2", "sim:seed=3,daily=off"}) {
        SCOPED_TRACE(sim);
        const TruthRun run = runStationAgainstTruth({.sim = sim, .measuredHours = 24});
        ASSERT_TRUE(run.acquired);
        EXPECT_TRUE(run.truth.badLines.empty());
        const AccuracyFigures f = accuracyOf(run);
        EXPECT_GT(f.made, 300);
        EXPECT_GE(f.shareCounted(DurationClass::Long), MIN_SHARE_COUNTED_OVER_2S)
            << f.countedByClass[2] << " of " << f.madeByClass[2];
        EXPECT_LE(f.falsePerHour(), MAX_FALSE_COUNTS_PER_HOUR);
        EXPECT_EQ(f.hoursWithinBounds, f.hoursMeasured)
            << "worst hour: " << f.worstHourCounted << " counted of " << f.worstHourMade;
    }
}

// Stopped after its calibration, before the first timed scan ended: the settings hold the
// window and no scan time. The next start must not count every point against a reference of 0.
TEST(CountAccuracy, AStationRestartedBeforeItsFirstScanCountsOnlyWhatTheBoxMade) {
    const TruthRun run =
        runStationAgainstTruth({.sim = "sim:seed=5",
                                .measuredHours = 3,
                                .leadInHours = 0,
                                .settings = crlfLines({"COM1", "  6600", "70", "70", "NO FILE", "0",
                                                       " 0.0000000000E+00", "0", "GB", "0"})});
    ASSERT_TRUE(run.acquired);
    const AccuracyFigures f = accuracyOf(run);
    const auto counts = f.counted + f.falseCounts;
    EXPECT_LE(static_cast<double>(counts),
              static_cast<double>(f.made) + std::ceil(MAX_FALSE_COUNTS_PER_HOUR * f.hours))
        << counts << " counts for " << f.made << " echoes made";
    EXPECT_EQ(f.hoursWithinBounds, f.hoursMeasured);
}

// A new station times its first scan with no dead time stored: that scan must still count an
// echo once, not once for each of its points. Many echoes, so the first scan holds several.
TEST(CountAccuracy, TheFirstTimedScanCountsEachEchoOnce) {
    for (const char* sim : {"sim:echoes=1000,seed=1", "sim:echoes=1000,seed=4"}) {
        SCOPED_TRACE(sim);
        const TruthRun run =
            runStationAgainstTruth({.sim = sim, .measuredHours = 0.1, .leadInHours = 0});
        ASSERT_TRUE(run.acquired);
        const MatchResult match =
            matchCounts(run.truth.echoes, run.counts, {.pointUs = run.pointUs, .delayPoints = 10});
        const VirtualTimeUs firstScanEnd = run.acquisitionFrom + 40'000'000;
        int counts = 0, falseCounts = 0;
        for (VirtualTimeUs at : run.counts) counts += at < firstScanEnd ? 1 : 0;
        for (VirtualTimeUs at : match.falseCounts) falseCounts += at < firstScanEnd ? 1 : 0;
        EXPECT_GE(counts, 3) << "echoes in the first scan";
        EXPECT_LE(falseCounts, 1) << counts << " counts in the first scan";
    }
}

TEST(CountAccuracy, WithNoEchoesTheStationCountsAlmostNothing) {
    const TruthRun run =
        runStationAgainstTruth({.sim = "sim:seed=4,echoes=0", .measuredHours = 24});
    ASSERT_TRUE(run.acquired);
    const AccuracyFigures f = accuracyOf(run);
    EXPECT_EQ(f.made, 0);
    EXPECT_LE(f.falsePerHour(), MAX_FALSE_COUNTS_PER_HOUR) << f.falseCounts << " false counts";
}

}  // namespace
}  // namespace pk7::test
