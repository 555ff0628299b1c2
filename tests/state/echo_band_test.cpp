/*
 * Checks the rules that turn a reference level and two thresholds into an echo band, keep a
 * threshold in its range, and tell a lost signal from one not measured yet. Each is a table of
 * cases run on fresh records. The band is worked out both from the state records and from bare
 * numbers, and both ways must give the same edges.
 */
#include "state/echo_band.h"

#include <gtest/gtest.h>

namespace pk7 {
namespace {

TEST(EchoBandRule, TheThresholdsSetTheEdgesAndBothEdgesBelongToTheEchoSide) {
    struct Case {
        int reference, high, low;
        int highEdge, lowEdge;
        int level;
        bool inBand;
    };
    // The high edge is the reference less the high threshold, the low edge the reference plus the
    // low one: 128 with 70 and 70 gives 58 and 198. Levels 59 to 197 are in the band, 58 and 198
    // are not. Edges are not cut to the range of a level (-10, 320), and two zero thresholds leave
    // an empty band.
    const Case cases[] = {
        {128, 70, 70, 58, 198, 58, false},   {128, 70, 70, 58, 198, 59, true},
        {128, 70, 70, 58, 198, 197, true},   {128, 70, 70, 58, 198, 198, false},
        {60, 70, 20, -10, 80, 0, true},      {128, 0, 0, 128, 128, 128, false},
        {200, 10, 120, 190, 320, 255, true}, {0, 120, 0, -120, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "reference " << c.reference << " high " << c.high
                                        << " low " << c.low << " level " << c.level);
        TraceState trace;
        Settings settings;
        trace.referenceLevel = static_cast<std::int16_t>(c.reference);
        settings.highThreshold = static_cast<std::int16_t>(c.high);
        settings.lowThreshold = static_cast<std::int16_t>(c.low);
        const EchoBand band = echoBandOf({trace, settings});
        EXPECT_EQ(band.edge(ThresholdSide::High), c.highEdge);
        EXPECT_EQ(band.edge(ThresholdSide::Low), c.lowEdge);
        EXPECT_EQ(band.holds(c.level), c.inBand);
        // The same numbers without the records must give the same edges.
        const EchoBand stored = echoBandAround(c.reference, c.high, c.low);
        EXPECT_EQ(stored.highEdge, c.highEdge);
        EXPECT_EQ(stored.lowEdge, c.lowEdge);
    }
}

TEST(ThresholdRule, AStepPastEitherEndStopsThere) {
    struct Case {
        int value, clamped;
    };
    // The range is 0 to 120, both ends included; -1 becomes 0 and 121 becomes 120.
    const Case cases[] = {{-300, 0}, {-1, 0}, {0, 0}, {70, 70}, {120, 120}, {121, 120}, {300, 120}};
    for (const Case& c : cases) EXPECT_EQ(clampedThreshold(c.value), c.clamped) << c.value;

    Settings settings;
    settings.highThreshold = 5;
    settings.lowThreshold = 9;
    // On a writable record thresholdOf gives access to the field itself, so the assignment changes
    // it. The two thresholds start with different values so that a mix-up of the sides shows.
    thresholdOf(settings, ThresholdSide::Low) = 11;
    EXPECT_EQ(settings.lowThreshold, 11);
    EXPECT_EQ(settings.highThreshold, 5);
    // The cast makes the record const, to check that it can be read that way too.
    EXPECT_EQ(thresholdOf(static_cast<const Settings&>(settings), ThresholdSide::High), 5);
}

// The rule reads the reference level, not the flux text: after a calibration the text may still
// be the "0" of a scan before it, while the calibration found a signal.
TEST(SignalRule, TheSignalIsLostWhenTheKnownReferenceLevelIsZero) {
    struct Case {
        bool referenceKnown;
        int referenceLevel;
        const char* fluxText;
        bool lost;
    };
    // Lost needs both a known reference and a level of 0; a level of 1 is already a signal.
    const Case cases[] = {
        {false, 0, "", false},  // no reference yet
        {true, 0, "0", true},    {true, 1, "1", false}, {true, 255, "255", false},
        {true, 132, "0", false},  // the calibration's reference, the text of the scan before
        {false, 0, "0", false},   // a new configuration cycle: no reference of its own yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.referenceKnown << " " << c.referenceLevel << " \"" << c.fluxText << '"');
        TraceState trace;
        trace.referenceKnown = c.referenceKnown;
        trace.referenceLevel = static_cast<std::int16_t>(c.referenceLevel);
        trace.fluxText = c.fluxText;
        EXPECT_EQ(signalLost(trace), c.lost);
    }
}

}  // namespace
}  // namespace pk7
