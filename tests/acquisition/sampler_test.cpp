// The interface sampler over scripted ports: which status values count, the number of reads a
// window makes, the level ceiling, the interface power-up, the pre-scan and the acquisition's
// point.
#include "acquisition/sampler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/acquisition_steps.h"
#include "platform/virtual/virtual_pc.h"
#include "state/screen_layout.h"
#include "tests/support/app_state_builder.h"
#include "tests/support/test_drive.h"
#include "ui/scan_view.h"

namespace pk7 {
namespace {

// A port that returns a scripted sequence of status bytes, then 0, and remembers its use.
class ScriptedPort final : public PortBackend {
  public:
    explicit ScriptedPort(std::vector<std::uint8_t> script) : script_(std::move(script)) {}
    std::uint8_t read() {
        ++reads;
        // Past the end of the script next_ stays put and the answer is 0, but the read is still
        // counted, so a sampler that reads too often shows up in reads.
        return next_ < script_.size() ? script_[next_++] : 0;
    }
    std::uint8_t readModemStatus() override { return read(); }
    void writeModemControl(std::uint8_t value) override { controls.push_back(value); }
    // The window's reads go through read(), where they are counted, while windows goes up once per
    // call. Together the counters tell one long window from many short ones.
    std::int64_t countRisingEdges(std::int64_t n) override {
        ++windows;
        return countExactEdges(*this, n);
    }
    std::int64_t reads = 0;
    int windows = 0;
    std::vector<std::uint8_t> controls;

  private:
    std::vector<std::uint8_t> script_;
    std::size_t next_ = 0;
};

// A port whose windows give scripted levels, one per window, with a hook run at each window.
class LevelPort final : public PortBackend {
  public:
    explicit LevelPort(std::vector<int> levels) : levels_(std::move(levels)) {}
    std::uint8_t readModemStatus() override { return 0; }
    void writeModemControl(std::uint8_t) override {}
    std::int64_t countRisingEdges(std::int64_t) override {
        // The hook gets the zero-based number of this window and runs before its level is handed
        // out, so it sees the screen as the earlier windows left it.
        if (onWindow) onWindow(window_);
        // The requested number of reads is ignored and the scripted level is returned as the edge
        // count. Once the levels run out, a window reads 0.
        return window_ < levels_.size() ? levels_[window_++] : 0;
    }
    std::function<void(std::size_t)> onWindow;

  private:
    std::vector<int> levels_;
    std::size_t window_ = 0;
};

// Just enough to sample a window: a machine that points at the fixture's own ports, and the base
// 0x3F8, which selects slot 0, where attach puts the port.
struct SamplerFixture {
    SamplerFixture() {
        app.portBase = 0x3F8;
        pc.ports = &ports;
    }
    template <class Port>
    Port& attach(std::unique_ptr<Port> port) {
        // The reference is taken before the pointer is moved away. The object itself stays where
        // it is, so a test can go on reading its counters.
        Port& ref = *port;
        ports.attach(0, std::move(port));
        return ref;
    }
    SerialPorts ports;
    Machine pc;
    AppState app;
};

std::vector<std::uint8_t> repeated(std::uint8_t value, int times) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(times), value);
}

// A status byte counts when the whole byte is 0x11: CTS high in bit 4 and the CTS change flag in
// bit 0. A further bit spoils the match, so 0x31 and 0x13 add nothing. In the first case 0x11,
// 0x10, 0x11, 0x01, 0x11 gives three matches in five reads. A fractional sampling count is rounded
// up, zero or less makes no read, and the result stops at 255 even when, as with 600 edges, the
// reads go on.
TEST(SampleWindow, CountsOnlyReadsOfExactly0x11) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> statuses;
        double samplingCount;
        int level;
        std::int64_t reads;
    };
    std::vector<Case> cases = {
        {"three rising edges", {0x11, 0x10, 0x11, 0x01, 0x11}, 5, 3, 5},
        {"falling edge", {0x01, 0x01, 0x01}, 3, 0, 3},
        {"CTS high, no change", {0x10, 0x10}, 2, 0, 2},
        {"DSR high", {0x31, 0x31, 0x31}, 3, 0, 3},
        {"DCD high", {0x91, 0x91}, 2, 0, 2},
        {"RI high", {0x51}, 1, 0, 1},
        {"another change bit too", {0x13, 0x19, 0x15}, 3, 0, 3},
        {"no box: never 0x11", repeated(0x00, 1000), 1000, 0, 1000},
        {"reads past the window are not made", {0x11, 0x11, 0x11, 0x11}, 2, 2, 2},
        {"more than 255 edges", repeated(0x11, 600), 600, 255, 600},
        {"exactly 255", repeated(0x11, 255), 255, 255, 255},
        {"samplingCount 0: no read", repeated(0x11, 10), 0, 0, 0},
        {"negative: no read", repeated(0x11, 10), -3, 0, 0},
        {"128.5 makes 129 reads", repeated(0x11, 200), 128.5, 129, 129},
        {"0.2 makes one read", repeated(0x11, 10), 0.2, 1, 1},
        {"whole value: exactly that many", repeated(0x11, 200), 128, 128, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SamplerFixture f;
        ScriptedPort& port = f.attach(std::make_unique<ScriptedPort>(c.statuses));
        f.app.samplingCount = c.samplingCount;
        EXPECT_EQ(sampleWindow(f.pc, SamplingParts::of(f.app)), c.level);
        EXPECT_EQ(port.reads, c.reads);
        EXPECT_LE(port.windows, 1);  // one call into the port per window, never one per read
    }
}

// The first window meets 300 matches and is cut to 255. The next four bytes are 0x11, 0x00, 0x11,
// 0x00, so a window that starts from zero gives 2; a count carried over would push it higher.
TEST(SampleWindow, EveryWindowStartsFromZeroOnTheChosenPort) {
    SamplerFixture f;
    std::vector<std::uint8_t> script = repeated(0x11, 304);
    script[301] = 0x00;
    script[303] = 0x00;
    ScriptedPort& port = f.attach(std::make_unique<ScriptedPort>(script));
    f.app.samplingCount = 300;
    EXPECT_EQ(sampleWindow(f.pc, SamplingParts::of(f.app)), 255);
    f.app.samplingCount = 4;
    EXPECT_EQ(sampleWindow(f.pc, SamplingParts::of(f.app)), 2);
    EXPECT_EQ(port.windows, 2);

    // A base that is no port (none chosen, or the error mark) reads as nothing connected.
    for (std::uint16_t base : {std::uint16_t{0}, PORT_ERROR_MARK, std::uint16_t{0x2F8}}) {
        // 0x2F8 is the usual base of COM2, but the fixture fills slot 0 alone, so it behaves like
        // the two values that name no port: level 0, and the attached port sees no window.
        f.app.portBase = base;
        f.app.samplingCount = 100;
        EXPECT_EQ(sampleWindow(f.pc, SamplingParts::of(f.app)), 0) << base;
    }
    EXPECT_EQ(port.windows, 2);
}

// The value 3 sets bit 0, DTR, and bit 1, RTS, in one write to the modem control register. The
// second is spent on the virtual clock, so the difference is exactly 1,000,000 microseconds.
TEST(PowerUpInterface, SetsDtrAndRtsOnTheChosenPortAndWaitsASecond) {
    test::TestDrive drive;
    VirtualPc vpc(drive.root());
    auto port = std::make_unique<ScriptedPort>(std::vector<std::uint8_t>{});
    ScriptedPort& ref = *port;
    vpc.ports.attach(2, std::move(port));
    AppState app;
    app.portBase = 0x3E8;  // COM3
    const VirtualTimeUs before = vpc.clock.now();
    powerUpInterface(vpc.machine, app);
    EXPECT_EQ(ref.controls, std::vector<std::uint8_t>{3});
    EXPECT_EQ(vpc.clock.now() - before, 1'000'000);
}

// The pre-scan on a virtual PC whose screen images are simple stand-ins.
struct PreScanFixture {
    explicit PreScanFixture(std::vector<int> levels) {
        auto owned = std::make_unique<LevelPort>(std::move(levels));
        port = owned.get();
        vpc.ports.attach(0, std::move(owned));
        test::AppStateBuilder station;
        station.port("COM1").language("GB").window(6600).thresholds(70, 70).applyTo(app);
        app.scanTime = 33;
        // With a previous level of 127 at point 0 the first segment starts at (30, 227), because a
        // level is drawn at row 100 plus its value.
        app.tracePos = 0;
        app.prevTracePos = 0;
        app.prevLevel = 127;
        Graphics& g = vpc.machine.gfx;
        // The patches are painted on the screen, grabbed, and then covered by the white fill. The
        // black one is 256 by 257 pixels, the size of the trace window.
        g.setFill(BLACK);
        g.fillRect(0, 0, 255, 256);
        app.images.traceBackground = g.grabImage(0, 0, 255, 256);
        g.setFill(LIGHT_GREY);
        g.fillRect(0, 0, 45, 30);
        app.images.fluxPatch = g.grabImage(0, 0, 45, 30);
        g.setFill(WHITE);
        g.fillRect(0, 0, 639, 479);
    }
    test::TestDrive drive;
    VirtualPc vpc{drive.root()};
    LevelPort* port = nullptr;
    AppState app;
};

// The unrounded mean goes to calibrationAverage, the rounded one to the reference level and the
// flux text. Levels 1, 1, 1, 1, 0 sum to 4, so the mean is 0.8 and the reference 1; with 0, 0, 0,
// 1, 1 it is 0.4 and the reference 0.
TEST(PreScan, AveragesFiveWindowsIntoTheReferenceLevelAndFlux) {
    struct Case {
        std::vector<int> levels;
        double average;
        int reference;
        const char* flux;
    };
    const Case cases[] = {
        {{120, 121, 122, 123, 124}, 122, 122, "122"},
        {{1, 1, 1, 1, 0}, 0.8, 1, "1"},
        {{0, 0, 0, 0, 0}, 0, 0, "0"},
        {{0, 0, 0, 1, 1}, 0.4, 0, "0"},
        {{255, 255, 255, 255, 254}, 254.8, 255, "255"},
        {{130, 131, 131, 131, 131}, 130.8, 131, "131"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flux);
        PreScanFixture f(c.levels);
        preScan(f.vpc.machine, f.app);
        EXPECT_DOUBLE_EQ(f.app.calibrationAverage, c.average);
        EXPECT_EQ(f.app.referenceLevel, c.reference);
        EXPECT_EQ(f.app.fluxText, c.flux);
        EXPECT_EQ(f.app.tracePos, 5);
        EXPECT_EQ(f.app.prevTracePos, 4);
        EXPECT_EQ(f.app.prevLevel, c.levels[4]);
        EXPECT_EQ(f.app.currentLevel, c.levels[4]);
        for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(f.app.traceLevels[i], c.levels[i]);
    }
}

TEST(PreScan, DrawsTheFivePointsThenLeavesTheTraceWindowEmptyAndTheFluxInBlue) {
    PreScanFixture f({120, 121, 122, 123, 124});
    Graphics& g = f.vpc.machine.gfx;
    std::vector<int> startPixel, secondPoint;
    // preScan wipes the trace before it returns, so the points have to be looked at while it runs.
    // When window 2 begins, two points have been drawn, at x 30 and x 31.
    f.port->onWindow = [&](std::size_t window) {
        if (window == 2) {
            startPixel.push_back(g.pixel(30, 227));   // from level 127 at x 30
            secondPoint.push_back(g.pixel(31, 221));  // the second window's level 121
        }
    };
    preScan(f.vpc.machine, f.app);
    ASSERT_EQ(startPixel.size(), 1u);
    EXPECT_EQ(startPixel[0], LIGHT_GREEN);
    EXPECT_EQ(secondPoint[0], LIGHT_GREEN);

    for (int y = 100; y <= 356; ++y)
        for (int x = 30; x <= 285; ++x) ASSERT_EQ(g.pixel(x, y), BLACK) << x << "," << y;
    EXPECT_EQ(g.pixel(29, 227), WHITE);  // nothing outside the window
    EXPECT_EQ(g.pixel(286, 227), WHITE);

    int blue = 0, other = 0;
    for (int y = 278; y <= 308; ++y)
        for (int x = 369; x <= 414; ++x) {
            const int p = g.pixel(x, y);
            if (p == BLUE) {
                ++blue;
                EXPECT_TRUE(x >= 370 && x < 370 + 24 && y >= 290 && y < 298) << x << "," << y;
            } else if (p != LIGHT_GREY) {
                ++other;
            }
        }
    EXPECT_GT(blue, 10);  // "122"
    EXPECT_EQ(other, 0);
    EXPECT_EQ(g.pixel(368, 290), WHITE);
    EXPECT_EQ(g.drawColor(), LIGHT_GREEN);
}

// The settings are saved after the clamping, so the file holds the clamped thresholds.
TEST(PreScan, ClampsTheThresholdsIntoZeroTo120AndSavesTheSettings) {
    struct Case {
        int high, low, wantHigh, wantLow;
    };
    const Case cases[] = {
        {70, 70, 70, 70},
        {121, -1, 120, 0},
        {-5, 300, 0, 120},
        {120, 0, 120, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.high << " " << c.low);
        PreScanFixture f({130, 130, 130, 130, 130});
        f.app.highThreshold = static_cast<std::int16_t>(c.high);
        f.app.lowThreshold = static_cast<std::int16_t>(c.low);
        preScan(f.vpc.machine, f.app);
        EXPECT_EQ(f.app.highThreshold, c.wantHigh);
        EXPECT_EQ(f.app.lowThreshold, c.wantLow);
        const std::string settings = f.drive.read("pelkorv7/PK7.CFG");
        const std::string saved = "COM1\r\n  6600\r\n" + std::to_string(c.wantHigh) + "\r\n" +
                                  std::to_string(c.wantLow) + "\r\nNO FILE\r\n33\r\n";
        EXPECT_TRUE(settings.starts_with(saved)) << settings;
    }
}

// The painter is told what the echo test found: each point of the acquisition is drawn light red
// in an echo and its dead time, light green outside, and the outcome says the same.
TEST(AcquisitionPoint, IsDrawnInTheEchoStateTheEchoTestReturns) {
    // newEcho marks the point that is counted, inEcho also the points of its dead time. The band
    // reaches from 59 to 197, so 40 starts an echo with 2 points of dead time. The first 128 after
    // it leaves 1 and is still red, the second ends it and is green. 220 is a new echo, and 230
    // falls in its dead time: red, but not counted.
    struct Point {
        int level;
        bool newEcho, inEcho;
    };
    // Reference 128, thresholds 70, a dead time of 2 points.
    const Point points[] = {
        {128, false, false}, {40, true, true},  {128, false, true},
        {128, false, false}, {220, true, true}, {230, false, true},
    };
    std::vector<int> levels;
    for (const Point& p : points) levels.push_back(p.level);
    PreScanFixture f(levels);
    f.app.referenceLevel = 128;
    f.app.referenceKnown = true;
    f.app.delayPoints = 2;
    // With an interval of 15 an echo is counted without writing the hourly file, which this
    // fixture does not prepare.
    f.app.saveInterval = 15;
    f.app.currentHour = 14;
    Graphics& g = f.vpc.machine.gfx;
    for (const Point& p : points) {
        SCOPED_TRACE(testing::Message() << "point " << f.app.tracePos << " level " << p.level);
        // The column is taken before the call. acquireTracePoint leaves tracePos alone, so its
        // caller has to advance it.
        const int x = traceX(f.app.tracePos);
        const EchoOutcome echo = acquireTracePoint(f.vpc.machine, f.app);
        EXPECT_EQ(echo.newEcho, p.newEcho);
        EXPECT_EQ(echo.inEcho, p.inEcho);
        EXPECT_EQ(g.pixel(x, traceY(p.level)), p.inEcho ? LIGHT_RED : LIGHT_GREEN);
        EXPECT_EQ(f.app.prevTracePos, f.app.tracePos);
        EXPECT_EQ(f.app.prevLevel, p.level);
        ++f.app.tracePos;
    }
    EXPECT_EQ(f.app.hourCount, 2);
}

}  // namespace
}  // namespace pk7
