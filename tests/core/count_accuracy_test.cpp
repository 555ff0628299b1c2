// The default station counted against its box's truth over virtual days: the bounds the README
// states hold, hour by hour.
#include <gtest/gtest.h>

#include "tests/support/count_bounds.h"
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
