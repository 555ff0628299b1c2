// A short soak: three days through the end of a leap February, recording on. Under the
// sanitizers, ten times slower and with their own memory growing, one day through the month
// end and no memory figure.
#include <gtest/gtest.h>

#include "tests/robustness/soak.h"

namespace pk7::robustness {
namespace {

TEST(Soak, DaysThroughTheTwentyNinthOfFebruary) {
    SoakOptions options;
#if PK7_SANITIZED
    options.start = {2004, 2, 29, 0, 0, 0};
    options.days = 1;
    options.checkMemory = false;
#else
    options.start = {2004, 2, 28, 0, 0, 0};
    options.days = 3;
#endif
    // A slower bus gives shorter windows of the same length in time: the same station, faster.
    options.com1 = "sim:seed=11,read=200";
    const SoakResult result = runSoak(options);
    SCOPED_TRACE(soakTable(result));
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_EQ(static_cast<int>(result.days.size()), options.days);
    EXPECT_EQ(result.days.back().date.day, options.days == 1 ? 29 : 1);
    for (const auto& day : result.days) EXPECT_GT(day.echoes, 100);
    for (const auto& fault : result.faults) ADD_FAILURE() << fault;
}

}  // namespace
}  // namespace pk7::robustness
