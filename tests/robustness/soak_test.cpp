// A short soak: three days through the end of a leap February, recording on.
#include <gtest/gtest.h>

#include "tests/robustness/soak.h"

namespace pk7::robustness {
namespace {

TEST(Soak, ThreeDaysThroughTheTwentyNinthOfFebruary) {
    SoakOptions options;
    options.start = {2004, 2, 28, 0, 0, 0};
    options.days = 3;
    // A slower bus gives shorter windows of the same length in time: the same station, faster.
    options.com1 = "sim:seed=11,read=200";
    const SoakResult result = runSoak(options);
    SCOPED_TRACE(soakTable(result));
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_EQ(result.days.size(), 3u);
    EXPECT_EQ(result.days[1].date.day, 29);
    for (const auto& day : result.days) EXPECT_GT(day.echoes, 100);
    for (const auto& fault : result.faults) ADD_FAILURE() << fault;
}

}  // namespace
}  // namespace pk7::robustness
