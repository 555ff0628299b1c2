// The truth file's reader and the matching of counts with the echoes the box made: the ground
// the accuracy figures stand on.
#include "tests/support/truth.h"

#include <gtest/gtest.h>

#include "tests/support/count_bounds.h"

namespace pk7::test {
namespace {

// A whole hour, which the grouping test needs: T0 is its own hour's key.
const VirtualTimeUs T0 = toVirtualTime({2004, 1, 5, 14, 0, 0});

TEST(TruthFile, LinesAreReadAndMalformedOnesNamed) {
    // The trailing CR is part of the test: it must not end up in the depth's text.
    const auto good = parseTruthLine("2004-01-05T14:00:01.250Z;420;-65\r");
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->startUs, T0 + 1'250'000);
    // Each line breaks one rule: empty, no depth, a space for the T, 30 February, a negative
    // duration, a letter after the depth, two digits of milliseconds.
    for (const char* bad : {"", "2004-01-05T14:00:01.250Z;420", "2004-01-05 14:00:01.250Z;1;2",
                            "2004-02-30T14:00:01.250Z;1;2", "2004-01-05T14:00:01.250Z;-1;2",
                            "2004-01-05T14:00:01.250Z;1;2x", "2004-01-05T14:00:01.25Z;1;2"})
        EXPECT_FALSE(parseTruthLine(bad).has_value()) << bad;
}

TEST(TruthFile, EchoesAreGroupedByClockHour) {
    // The second echo falls in the last microsecond of T0's hour, the third in the first of the
    // next, so an error of one at the edge would change the counts.
    const std::vector<TruthEcho> echoes = {
        {T0, 100, 50}, {T0 + 3'599'999'999, 100, 50}, {T0 + 3'600'000'000, 100, 50}};
    const auto hours = echoesPerHour(echoes);
    ASSERT_EQ(hours.size(), 2u);
    EXPECT_EQ(hours.at(T0), 2);
    EXPECT_EQ(hours.at(T0 + 3'600'000'000), 1);
}

TEST(TruthMatch, ACountStandsForTheEchoWhosePointOrDeadTimeHoldsIt) {
    const MatchRule rule{.pointUs = 100'000, .delayPoints = 10};  // an echo reaches 1.1 s
    struct Case {
        const char* what;
        std::vector<VirtualTimeUs> echoStarts;
        std::vector<VirtualTimeUs> counts;
        std::vector<bool> counted;
        std::size_t falseCounts;
    };
    // The edges are tested to the microsecond: a count 1,100,000 after the start still matches,
    // one more is false, and one at the start itself is false. In "two counts, two echoes" the
    // second count is beyond the first echo's reach but within the second's, which ends at
    // 1,300,000.
    const Case cases[] = {
        {"a count in the point of the start", {T0}, {T0 + 90'000}, {true}, 0},
        {"a count at the end of the dead time", {T0}, {T0 + 1'100'000}, {true}, 0},
        {"a count after the dead time is false", {T0}, {T0 + 1'100'001}, {false}, 1},
        {"a count before the echo is false", {T0}, {T0 - 1}, {false}, 1},
        {"a count at the echo's very start is before it", {T0}, {T0}, {false}, 1},
        {"one count for two echoes close together",
         {T0, T0 + 200'000},
         {T0 + 300'000},
         {true, false},
         0},
        {"two counts, two echoes",
         {T0, T0 + 200'000},
         {T0 + 50'000, T0 + 1'250'000},
         {true, true},
         0},
        {"a second count of one echo is false", {T0}, {T0 + 50'000, T0 + 900'000}, {true}, 1},
        {"no echo, no count", {}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TruthEcho> echoes;
        // Duration and depth play no part in the matching, so any values do.
        for (VirtualTimeUs start : c.echoStarts) echoes.push_back({start, 300, 80});
        const MatchResult result = matchCounts(echoes, c.counts, rule);
        EXPECT_EQ(result.counted, c.counted);
        EXPECT_EQ(result.falseCounts.size(), c.falseCounts);
    }
}

TEST(TruthMatch, EchoesComeInAnyOrderAndAreMatchedByStart) {
    const MatchRule rule{.pointUs = 100'000, .delayPoints = 2};
    // The later echo is listed first. Taken unsorted, it would end the search for the first count,
    // as it starts after that count, and the echo at T0 would not be reached. The reach here is
    // 0.3 s.
    const std::vector<TruthEcho> echoes = {{T0 + 5'000'000, 300, 80}, {T0, 300, 80}};
    const MatchResult result = matchCounts(echoes, {T0 + 100'000, T0 + 5'100'000}, rule);
    EXPECT_EQ(result.counted, (std::vector<bool>{true, true}));
    EXPECT_TRUE(result.falseCounts.empty());
}

TEST(CountBounds, AnHourIsHeldBetweenTheShareCountedAndTheFalseCounts) {
    struct Case {
        std::int64_t made, counted;
        bool within;
    };
    // Pairs on either side of each limit: with 30 made, 4 and 32 pass while 3 and 33 fail; with
    // none made, 2 passes and 3 fails.
    const Case cases[] = {
        {30, 12, true}, {30, 32, true}, {30, 33, false}, {30, 256, false}, {30, 4, true},
        {30, 3, false}, {0, 0, true},   {0, 2, true},    {0, 3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hourCountWithinBounds(c.made, c.counted), c.within)
            << c.made << " made, " << c.counted << " counted";
}

}  // namespace
}  // namespace pk7::test
