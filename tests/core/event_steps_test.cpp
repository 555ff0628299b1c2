// The event log follows each counted echo of a scan: where it starts, how long it stays out of
// the band (the dead time's points included), its peak and side, and its snapshot.
#include "core/event_steps.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/virtual/virtual_pc.h"
#include "tests/support/stored_events.h"
#include "tests/support/test_drive.h"

namespace pk7::test {
namespace {

struct Expected {
    int firstPoint;
    int durationPoints;
    int peak;
    EchoDirection direction;
};

struct FollowCase {
    const char* name;
    std::vector<std::pair<int, int>> levels;  // point -> level; every other point 130
    int delayPoints;
    std::vector<Expected> events;
};

void PrintTo(const FollowCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr double POINT_SECONDS = 0.125;  // 2 s: 16 points

// A band of 60..200 (exclusive) around 130, the dead time given, on 5 January 2004.
void bandAround130(AppState& app, int delayPoints) {
    app.referenceLevel = 130;
    app.highThreshold = 70;
    app.lowThreshold = 70;
    app.delayPoints = static_cast<std::int16_t>(delayPoints);
    app.pointPeriod = POINT_SECONDS;
    app.dayFiles.dayKey = "05012004";
}

// One trace point at `level`, counted and told to the log as the acquisition pass does.
void samplePoint(VirtualPc& pc, AppState& app, EventLog& log, int point, int level) {
    app.tracePos = static_cast<std::int16_t>(point);
    app.currentLevel = static_cast<std::int16_t>(level);
    pc.clock.spendUs(125'000);
    const EchoOutcome echo = detectEcho(EchoParts::of(app));
    if (echo.newEcho) countNewEcho(app);
    app.deadTimeLeft = echo.deadTimeLeft;
    log.notePoint(app, echo);
}

class EventFollowing : public ::testing::TestWithParam<FollowCase> {
  protected:
    TestDrive drive;
    VirtualPc pc{drive.root(), {2004, 1, 5, 14, 0, 0}};
    std::unique_ptr<AppState> state = std::make_unique<AppState>();

    // One scan of 255 points (band 60..200 around 130, exclusive), stored at its end.
    std::vector<EchoEvent> runScan(const FollowCase& c, std::ostream* warnings = nullptr) {
        AppState& app = *state;
        bandAround130(app, c.delayPoints);
        app.samplingCount = 6255;
        app.currentHour = 14;
        EventLog log(true, warnings);
        log.scanStarts(pc.machine);
        for (int point = 0; point < 255; ++point) {
            int level = 130;
            for (const auto& [at, given] : c.levels)
                if (at == point) level = given;
            samplePoint(pc, app, log, point, level);
        }
        log.scanSampled(pc.machine);
        log.scanEnded(pc.machine, app);
        return storedEvents(drive, true);
    }
};

TEST_P(EventFollowing, EachCountedEchoIsOneEvent) {
    const FollowCase& c = GetParam();
    const std::vector<EchoEvent> events = runScan(c);
    ASSERT_EQ(events.size(), c.events.size());
    const std::int64_t scanStart = civilTimeMs(2004, 1, 5, 14, 0, 0, 0);
    for (std::size_t i = 0; i < events.size(); ++i) {
        const EchoEvent& e = events[i];
        const Expected& x = c.events[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(e.firstPoint, x.firstPoint);
        EXPECT_EQ(e.durationPoints, x.durationPoints);
        EXPECT_NEAR(e.durationSeconds, x.durationPoints * POINT_SECONDS, 1e-3 * x.durationPoints);
        EXPECT_EQ(e.peak, x.peak);
        EXPECT_EQ(e.direction, x.direction);
        EXPECT_EQ(e.hourCount, static_cast<std::int64_t>(i) + 1);
        EXPECT_EQ(e.countDay, "2004-01-05");
        EXPECT_EQ(e.countHour, 14);
        // The scan's 255 windows took 255 * 0.125 s: the first point's window began here.
        EXPECT_NEAR(e.timeMs, scanStart + x.firstPoint * 125, 10);  // the clock's hundredths
        EXPECT_TRUE(e.complete);
        const int before = std::min(16, x.firstPoint);
        EXPECT_EQ(e.snapshotBefore, before);
        ASSERT_EQ(e.snapshot.size(), static_cast<std::size_t>(before + x.durationPoints + 16));
        for (const auto& [at, level] : c.levels) {
            const int place = at - x.firstPoint + before;
            if (place >= 0 && place < static_cast<int>(e.snapshot.size())) {
                EXPECT_EQ(e.snapshot[static_cast<std::size_t>(place)], level) << at;
            }
        }
    }
}

constexpr EchoDirection HIGH = EchoDirection::High;
constexpr EchoDirection LOW = EchoDirection::Low;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Scans, EventFollowing, ::testing::Values(
    FollowCase{"ThreePointsAbove", {{100, 220}, {101, 250}, {102, 205}}, 10, {{100, 3, 120, LOW}}},
    FollowCase{"OnTheLowLine", {{40, 200}}, 10, {{40, 1, 70, LOW}}},
    FollowCase{"BelowTheHighLine", {{60, 20}, {61, 60}}, 10, {{60, 2, 110, HIGH}}},
    // Back in the band for three points, out again within the dead time: one echo, one count.
    FollowCase{"ADipInsideTheDeadTime", {{100, 230}, {101, 230}, {105, 240}}, 10, {{100, 6, 110, LOW}}},
    // Out again after the dead time ran out: a second echo.
    FollowCase{"TwoEchoesApart", {{100, 230}, {112, 10}}, 10, {{100, 1, 100, LOW}, {112, 1, 120, HIGH}}},
    // Without dead time each point out of the band is an echo of its own.
    FollowCase{"NoDeadTime", {{100, 230}, {101, 230}}, 0, {{100, 1, 100, LOW}, {101, 1, 100, LOW}}},
    // The deepest point decides the side.
    FollowCase{"BothSides", {{100, 210}, {101, 5}}, 10, {{100, 2, 125, HIGH}}},
    FollowCase{"AtTheScanStart", {{0, 250}}, 10, {{0, 1, 120, LOW}}}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

// An echo still running at the scan's end is stored as it stands, then completed.
TEST(EventLog, AnEchoAcrossTheScanEndIsStoredThenCompleted) {
    TestDrive drive;
    VirtualPc pc{drive.root(), {2004, 1, 5, 14, 0, 0}};
    auto state = std::make_unique<AppState>();
    AppState& app = *state;
    bandAround130(app, 10);
    EventLog log(true, nullptr);
    const auto storedEvent = [&] {
        const auto events = storedEvents(drive, true);
        EXPECT_TRUE(events.size() == 1);
        return events.empty() ? EchoEvent{} : events.front();
    };
    for (int scan = 0; scan < 2; ++scan) {
        log.scanStarts(pc.machine);
        for (int point = 0; point < 255; ++point) {
            const bool outside = (scan == 0 && point >= 250) || (scan == 1 && point < 4);
            samplePoint(pc, app, log, point, outside ? 250 : 130);
        }
        log.scanSampled(pc.machine);
        log.scanEnded(pc.machine, app);
        const EchoEvent event = storedEvent();
        EXPECT_EQ(event.complete, scan == 1);
        EXPECT_EQ(event.durationPoints, scan == 0 ? 5 : 9);
        EXPECT_EQ(event.firstPoint, 250);
        EXPECT_EQ(event.scan, 1);
        if (scan == 1) {
            EXPECT_EQ(event.snapshot.size(), 16u + 9 + 16);
        }
    }
    EXPECT_EQ(log.eventsWaiting(), 0u);
}

// A restart's acquisition does not go on from the trace before it: an echo at its third point
// has a snapshot from its first point only.
TEST(EventLog, ASnapshotStartsNoEarlierThanItsAcquisition) {
    TestDrive drive;
    VirtualPc pc{drive.root(), {2004, 1, 5, 14, 0, 0}};
    auto state = std::make_unique<AppState>();
    AppState& app = *state;
    bandAround130(app, 10);
    EventLog log(true, nullptr);
    for (int acquisition = 0; acquisition < 2; ++acquisition) {
        log.scanStarts(pc.machine);
        for (int point = 0; point < 40; ++point)
            samplePoint(pc, app, log, point, acquisition == 1 && point == 2 ? 250 : 130);
        log.flush(pc.machine);  // a restart: the acquisition stops in the middle of its scan
    }
    std::string error;
    auto reader = EventReader::open(drive.host(EVENTS_DB), error);
    ASSERT_TRUE(reader) << error;
    const auto event = reader->byId(1, error);
    ASSERT_TRUE(event) << error;
    EXPECT_EQ(event->snapshotBefore, 2);
    EXPECT_EQ(event->firstPoint, 2);
    EXPECT_TRUE(event->complete);  // its 2 s after it were seen before the stop
    EXPECT_EQ(event->snapshot.size(), 2u + 1 + 16);
}

}  // namespace
}  // namespace pk7::test
