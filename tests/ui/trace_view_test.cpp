#include "ui/trace_view.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/machine.h"

namespace pk7 {
namespace {

struct BandCase {
    int reference, high, low;
    std::set<int> magentaRows;  // screen rows
    int blueRow;
};

// Every row of the window (and the columns either side) after drawBandLines on a black window.
TEST(TraceWindow, BandLinesAreDrawnOnlyStrictlyInsideTheLevelRange) {
    const BandCase cases[] = {
        {128, 70, 70, {158, 298}, 228},
        {60, 70, 70, {230}, 160},        // upper line at level -10: not drawn
        {70, 70, 70, {240}, 170},        // upper line at level 0: not drawn
        {200, 70, 55, {230}, 300},       // lower line at level 255: not drawn
        {250, 120, 4, {230, 354}, 350},  // level 254 still drawn
        {0, 0, 0, {}, 100},              // both at level 0; the reference line is always drawn
        {128, 0, 0, {}, 228},            // both under the reference line, which covers them
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "reference " << c.reference << " high " << c.high << " low " << c.low);
        Machine pc;
        AppState app;
        app.referenceLevel = static_cast<std::int16_t>(c.reference);
        app.highThreshold = static_cast<std::int16_t>(c.high);
        app.lowThreshold = static_cast<std::int16_t>(c.low);
        drawBandLines(pc.gfx, EchoParts::of(app));
        EXPECT_EQ(pc.gfx.drawColor(), LIGHT_BLUE);
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            const int expected = y == c.blueRow           ? LIGHT_BLUE
                                 : c.magentaRows.count(y) ? MAGENTA
                                                          : BLACK;
            for (int x = 29; x <= 286; ++x) {
                const int want = (x == 29 || x == 286) ? BLACK : expected;
                ASSERT_EQ(pc.gfx.pixel(x, y), want) << "at " << x << "," << y;
            }
        }
    }
}

TEST(TraceWindow, DelayBarRunsDelayPointsFromTheLeftEdgeWithATickAtEachEnd) {
    for (int delay : {0, 1, 10, 255}) {
        SCOPED_TRACE(delay);
        Machine pc;
        AppState app;
        app.delayPoints = static_cast<std::int16_t>(delay);
        drawDelayMarker(pc.gfx, app, LIGHT_RED);
        EXPECT_EQ(pc.gfx.drawColor(), LIGHT_RED);
        for (int y = 345; y <= 360; ++y)
            for (int x = 25; x <= 290; ++x) {
                const bool bar = y == 352 && x >= 30 && x <= 30 + delay;
                const bool tick = (y >= 351 && y <= 353) && (x == 30 || x == 30 + delay);
                ASSERT_EQ(pc.gfx.pixel(x, y), bar || tick ? LIGHT_RED : BLACK)
                    << "at " << x << "," << y;
            }
        // Black over the same value erases it completely.
        drawDelayMarker(pc.gfx, app, BLACK);
        for (int x = 25; x <= 290; ++x) ASSERT_EQ(pc.gfx.pixel(x, 352), BLACK);
    }
    Machine pc;
    AppState app;
    app.delayPoints = 255;
    drawDelayMarker(pc.gfx, app, LIGHT_RED);
    EXPECT_EQ(pc.gfx.pixel(30, 352), LIGHT_RED);
    EXPECT_EQ(pc.gfx.pixel(285, 352), LIGHT_RED);
    EXPECT_EQ(pc.gfx.pixel(286, 352), BLACK);
}

TEST(TraceWindow, SegmentJoinsThePreviousPointToTheCurrentOneInTheColourOfItsLook) {
    Machine pc;
    AppState app;
    // The first segment of a scan: a vertical line at x 30 from the last level of the previous
    // scan.
    app.prevTracePos = 0;
    app.prevLevel = 127;
    app.tracePos = 0;
    app.currentLevel = 50;
    drawTraceSegment(pc.gfx, app, TraceLook::NoEcho);
    for (int y = 140; y <= 240; ++y) {
        const int want = (y >= 150 && y <= 227) ? LIGHT_GREEN : BLACK;
        ASSERT_EQ(pc.gfx.pixel(30, y), want) << "y " << y;
        ASSERT_EQ(pc.gfx.pixel(31, y), BLACK) << "y " << y;
    }
    // The last point of a scan lands at x 284.
    app.prevTracePos = 253;
    app.prevLevel = 40;
    app.tracePos = 254;
    app.currentLevel = 200;
    drawTraceSegment(pc.gfx, app, TraceLook::InEcho);
    EXPECT_EQ(pc.gfx.pixel(283, 140), LIGHT_RED);
    EXPECT_EQ(pc.gfx.pixel(284, 300), LIGHT_RED);
    for (int y = 100; y <= 356; ++y) EXPECT_EQ(pc.gfx.pixel(285, y), BLACK);
    // The calibration's points are red, whatever colour was in force.
    app.prevTracePos = 100;
    app.prevLevel = 128;
    app.tracePos = 101;
    app.currentLevel = 128;
    pc.gfx.setDrawColor(LIGHT_GREEN);
    drawTraceSegment(pc.gfx, app, TraceLook::Calibration);
    EXPECT_EQ(pc.gfx.pixel(130, 228), RED);
    EXPECT_EQ(pc.gfx.pixel(131, 228), RED);
}

}  // namespace
}  // namespace pk7
