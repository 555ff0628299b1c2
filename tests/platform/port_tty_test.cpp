// The serial-device backend: change bits from the driver's counters and from levels, modem
// control, a device that cannot be opened, one that fails and returns; then the real port of
// this machine where there is one.
#include "platform/live/tty_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sstream>

#include "platform/live/live_pc.h"
#include "platform/virtual/virtual_pc.h"

namespace pk7 {
namespace {

// ---- the change bits, as a table of successive reads ----

struct TrackStep {
    std::uint8_t levels;
    ModemChangeCounts counts;
    std::uint8_t changes;
};

TEST(ModemChangeTracker, ChangeBitsFromCountersAndLevels) {
    struct Case {
        const char* name;
        std::vector<TrackStep> steps;  // after a reset to levels 0 and counts 0
    };
    const Case cases[] = {
        {"a rising and a falling CTS edge",
         {{0x10, {1, 0, 0, 0}, 0x01}, {0x10, {1, 0, 0, 0}, 0x00}, {0x00, {2, 0, 0, 0}, 0x01}}},
        {"a pulse between two reads shows as a change with the level unchanged",
         {{0x00, {2, 0, 0, 0}, 0x01}, {0x00, {2, 0, 0, 0}, 0x00}}},
        {"three changes between reads end high", {{0x10, {3, 0, 0, 0}, 0x01}}},
        {"a late counter: the level change is reported once",
         {{0x10, {0, 0, 0, 0}, 0x01}, {0x10, {1, 0, 0, 0}, 0x00}, {0x10, {1, 0, 0, 0}, 0x00}}},
        {"a counter that never moves: level comparison",
         {{0x10, {0, 0, 0, 0}, 0x01},
          {0x00, {0, 0, 0, 0}, 0x01},
          {0x00, {0, 0, 0, 0}, 0x00},
          {0x10, {0, 0, 0, 0}, 0x01}}},
        {"DSR, RI trailing edge, DCD",
         {{0x20, {0, 1, 0, 0}, 0x02},
          {0x60, {0, 1, 0, 0}, 0x00},  // RI rising: no change bit, like the UART
          {0x20, {0, 1, 1, 0}, 0x04},
          {0xA0, {0, 1, 1, 1}, 0x08},
          {0xB0, {1, 1, 1, 1}, 0x01}}},
        {"every line at once", {{0xF0, {1, 1, 0, 1}, 0x0B}, {0x00, {2, 2, 1, 2}, 0x0F}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModemChangeTracker tracker;
        tracker.reset(0, {});
        int step = 0;
        for (const TrackStep& s : c.steps) {
            EXPECT_EQ(tracker.changes(s.levels, s.counts), s.changes) << "read " << step;
            ++step;
        }
    }
}

TEST(ModemChangeTracker, CountersWrapAndLevelOnlyDriversCompareLevels) {
    ModemChangeTracker tracker;
    tracker.reset(0x10, {0xFFFFFFFFu, 5, 5, 5});
    EXPECT_EQ(tracker.changes(0x00, {0u, 5, 5, 5}), 0x01);
    EXPECT_EQ(tracker.changes(0x00, {0u, 5, 5, 5}), 0x00);

    ModemChangeTracker levelsOnly;
    levelsOnly.reset(0x00, {});
    const std::pair<std::uint8_t, std::uint8_t> steps[] = {
        {0x10, 0x01}, {0x10, 0x00}, {0x00, 0x01}, {0x40, 0x00}, {0x00, 0x04}, {0xA0, 0x0A},
    };
    for (auto [levels, changes] : steps)
        EXPECT_EQ(levelsOnly.changes(levels), changes) << int(levels);
}

// ---- the two ends of a timed window ----

TEST(TimedWindow, RisingEdgesFromTheCountersAtBothEnds) {
    struct Case {
        const char* name;
        ModemSnapshot start, end;
        std::int64_t reads;
        std::int64_t edges;
    };
    const Case cases[] = {
        {"low to low, 264 changes", {0x00, {10, 0, 0, 0}}, {0x00, {274, 0, 0, 0}}, 6600, 132},
        {"low to high, 265 changes", {0x00, {0, 0, 0, 0}}, {0x10, {265, 0, 0, 0}}, 6600, 133},
        {"high to low, 265 changes", {0x10, {0, 0, 0, 0}}, {0x00, {265, 0, 0, 0}}, 6600, 132},
        {"high to high, 264 changes", {0x10, {0, 0, 0, 0}}, {0x10, {264, 0, 0, 0}}, 6600, 132},
        {"no change", {0x10, {7, 0, 0, 0}}, {0x10, {7, 0, 0, 0}}, 6600, 0},
        {"the counter wraps", {0x00, {0xFFFFFFFEu, 0, 0, 0}}, {0x00, {2, 0, 0, 0}}, 100, 2},
        {"more edges than reads: one a read",
         {0x00, {0, 0, 0, 0}},
         {0x00, {900, 0, 0, 0}},
         300,
         300},
        {"DSR held high", {0x30, {0, 0, 0, 0}}, {0x20, {265, 0, 0, 0}}, 6600, 0},
        {"DCD up at the end", {0x00, {0, 0, 0, 0}}, {0x80, {264, 0, 0, 1}}, 6600, 0},
        {"RI high at the start", {0x40, {0, 0, 0, 0}}, {0x00, {264, 0, 1, 0}}, 6600, 0},
        {"a DSR pulse within the window", {0x00, {0, 3, 0, 0}}, {0x00, {264, 5, 0, 0}}, 6600, 0},
        {"a DCD pulse within the window", {0x00, {0, 0, 0, 8}}, {0x00, {264, 0, 0, 10}}, 6600, 0},
        {"an RI pulse within the window", {0x00, {0, 0, 4, 0}}, {0x00, {264, 0, 5, 0}}, 6600, 0},
        {"no reads", {0x00, {0, 0, 0, 0}}, {0x00, {264, 0, 0, 0}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(risingEdgesBetween(c.start, c.end, c.reads), c.edges);
    }
}

TEST(TtyDevice, PathAndReadTime) {
    std::string error;
    const std::pair<const char*, TtySettings> accepted[] = {
        {"/dev/ttyS0", {"/dev/ttyS0", 20}},
        {"/dev/ttyUSB0,read=5", {"/dev/ttyUSB0", 5}},
        {"/dev/serial/by-id/usb-FTDI,x-if00,read=0.5", {"/dev/serial/by-id/usb-FTDI,x-if00", 0.5}},
    };
    for (const auto& [text, want] : accepted) {
        SCOPED_TRACE(text);
        const auto got = parseTtyDevice(text, error);
        ASSERT_TRUE(got) << error;
        EXPECT_EQ(got->path, want.path);
        EXPECT_EQ(got->readUs, want.readUs);
    }
    const std::pair<const char*, const char*> refused[] = {
        {"/dev/ttyS0,read=0", "read needs microseconds"},
        {"/dev/ttyS0,read=1,read=2", "'read' given twice"},
        {"read=20", "no device path"},
    };
    for (const auto& [text, reason] : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseTtyDevice(text, error));
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

// ---- the port over a substitute device ----

struct DeviceStep {
    std::uint8_t levels;
    ModemChangeCounts counts;
};

struct TimedStep {
    std::int64_t atNs;
    DeviceStep state;
};

// What the fake system calls act on: a device with its own clock, which a status read advances
// by its cost and a sleep to its end. Its lines change on a timeline as the clock passes; a
// scripted step (if any) is taken by each level read instead.
struct FakeDevice {
    bool present = true;
    int openError = ENOENT;
    bool failing = false;                 // every call fails with EIO, as an unplugged adapter does
    std::int64_t unplugAtNs = INT64_MAX;  // failing from this time on
    bool keepsCounts = true;
    bool countsMove = true;  // false: modem-status interrupts off, the counters stand still
    std::int64_t readCostNs = 0;
    std::int64_t nowNs = 1'000'000'000;
    std::uint8_t levels = 0;
    ModemChangeCounts counts;
    std::uint8_t control = 0;
    std::deque<DeviceStep> script;
    std::deque<TimedStep> timeline;
    int opens = 0, closes = 0, openFds = 0, interruptWaits = 0, levelReads = 0, sleeps = 0;
    std::vector<std::uint8_t> controlWrites;

    void advance(std::int64_t ns) {
        nowNs += ns;
        while (!timeline.empty() && timeline.front().atNs <= nowNs) {
            levels = timeline.front().state.levels;
            if (countsMove) counts = timeline.front().state.counts;
            timeline.pop_front();
        }
    }
    bool fails() const { return failing || nowNs >= unplugAtNs; }
    // `edges` rising CTS edges from `fromNs`, one each `periodNs`, high for half of it; the
    // `other` lines held at their levels.
    void tone(std::int64_t fromNs, int edges, std::int64_t periodNs, std::uint8_t other = 0) {
        ModemChangeCounts c = timeline.empty() ? counts : timeline.back().state.counts;
        for (int i = 0; i < edges; ++i) {
            const std::int64_t at = fromNs + i * periodNs;
            ++c.cts;
            timeline.push_back({at, {static_cast<std::uint8_t>(MSR_CTS | other), c}});
            ++c.cts;
            timeline.push_back({at + periodNs / 2, {other, c}});
        }
    }
};

struct FakeCalls {
    FakeDevice* device;
    int openDevice(const std::string&, int& fd) {
        ++device->opens;
        if (!device->present) return device->openError;
        ++device->openFds;
        fd = 5;
        return 0;
    }
    void closeDevice(int) {
        ++device->closes;
        --device->openFds;
    }
    int readLevels(int, std::uint8_t& levels) {
        ++device->levelReads;
        device->advance(device->readCostNs);
        if (device->fails()) return EIO;
        if (!device->script.empty()) {
            device->levels = device->script.front().levels;
            device->counts = device->script.front().counts;
            device->script.pop_front();
        }
        levels = device->levels;
        return 0;
    }
    int readChangeCounts(int, ModemChangeCounts& counts) {
        if (device->fails()) return EIO;
        if (!device->keepsCounts) return EINVAL;
        counts = device->counts;
        return 0;
    }
    int readControl(int, std::uint8_t& control) {
        if (device->fails()) return EIO;
        control = device->control;
        return 0;
    }
    int writeControl(int, std::uint8_t control) {
        if (device->fails()) return EIO;
        device->control = control;
        device->controlWrites.push_back(control);
        return 0;
    }
    void keepModemInterruptsOn(int) { ++device->interruptWaits; }
    std::int64_t nowNs() { return device->nowNs; }
    void sleepUntilNs(std::int64_t deadlineNs) {
        ++device->sleeps;
        if (deadlineNs > device->nowNs) device->advance(deadlineNs - device->nowNs);
    }
};

using FakePort = BasicTtyPort<FakeCalls>;

struct PortFixture {
    PortFixture() : clock(toVirtualTime({2004, 1, 5, 14, 0, 0})) {}
    std::unique_ptr<FakePort> make(std::string path = "/dev/ttyUSB0") {
        return std::make_unique<FakePort>("COM1", std::move(path), clock, FakeCalls{&device}, log);
    }
    // The opening reads the levels once, then times a few status reads: all see `step`.
    void atOpen(DeviceStep step) {
        for (int i = 0; i < 1 + FakePort::SPEED_PROBES; ++i) device.script.push_back(step);
    }
    // The lines written to the log so far.
    int logLines() const {
        const std::string text = log.str();
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
    FakeDevice device;
    VirtualClock clock;
    std::ostringstream log;
};

TEST(TtyPort, StatusComposesLevelsAndCounterChanges) {
    PortFixture f;
    auto port = f.make();
    f.atOpen({0x00, {0, 0, 0, 0}});
    const std::deque<DeviceStep> reads = {
        {0x10, {1, 0, 0, 0}},  // rising edge: 0x11
        {0x10, {1, 0, 0, 0}},  // 0x10
        {0x00, {2, 0, 0, 0}},  // falling: 0x01
        {0x00, {4, 0, 0, 0}},  // a pulse missed by the levels: 0x01, not counted
        {0x30, {5, 1, 0, 0}},  // rising with DSR up: 0x33
        {0x30, {5, 1, 0, 0}},  // 0x30
        {0x20, {6, 1, 0, 0}},  // 0x21
        {0x00, {6, 2, 0, 0}},  // 0x02
        {0x10, {7, 2, 0, 0}},  // 0x11
    };
    f.device.script.insert(f.device.script.end(), reads.begin(), reads.end());
    const std::uint8_t expected[] = {0x11, 0x10, 0x01, 0x01, 0x33, 0x30, 0x21, 0x02, 0x11};
    for (std::uint8_t want : expected) EXPECT_EQ(port->readModemStatus(), want);
    EXPECT_TRUE(port->countsKept());
    EXPECT_EQ(f.device.opens, 1);
    EXPECT_EQ(f.logLines(), 0);
}

TEST(TtyPort, AWindowSleepsThroughItsTimeAndCountsFromTheCounters) {
    struct Case {
        const char* name;
        const char* option;  // the read time
        std::int64_t periodNs;
        std::uint8_t other;  // DSR, RI, DCD held
        std::int64_t reads;
        std::int64_t edges;  // per window
    };
    const Case cases[] = {
        {"1000 edges a second, 20 us reads", "20", 1'000'000, 0, 6600, 132},
        {"5000 edges a second, 10 us reads", "10", 200'000, 0, 5000, 250},
        {"DSR held high", "20", 1'000'000, MSR_DSR, 6600, 0},
        {"DCD held high", "20", 1'000'000, MSR_DCD, 6600, 0},
        {"edges faster than the reads", "20", 10'000, 0, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortFixture f;
        auto port = std::make_unique<FakePort>("COM1", "/dev/ttyS1", f.clock, FakeCalls{&f.device},
                                               f.log, std::atof(c.option));
        f.device.readCostNs = 3'000;
        port->writeModemControl(MODEM_CONTROL_POWER_ON);
        EXPECT_EQ(f.device.interruptWaits, 1);
        // The tone starts between two edges' times, so no edge sits on a window's end.
        f.device.tone(f.device.nowNs + c.periodNs / 4, 20'000, c.periodNs, c.other);
        const std::int64_t windowNs = c.reads * port->readNs();
        for (int w = 0; w < 5; ++w) {
            const int readsBefore = f.device.levelReads;
            const VirtualTimeUs clockBefore = f.clock.now();
            const std::int64_t got = port->countRisingEdges(c.reads);
            EXPECT_NEAR(got, c.edges, c.edges / 100 + 1) << "window " << w;
            // One sleep, not a loop of reads: the levels read at the window's end, and at its
            // start only in the first window after the opening.
            EXPECT_EQ(f.device.levelReads - readsBefore, w == 0 ? 2 : 1);
            // The clock advances by the window's time and the two reads.
            EXPECT_NEAR(static_cast<double>(f.clock.now() - clockBefore), windowNs / 1000.0, 8);
        }
        EXPECT_TRUE(port->countsKept());
        EXPECT_EQ(f.logLines(), 0) << f.log.str();
    }
}

// Between two windows the program draws and writes; the lines may move meanwhile. A window's
// start takes its levels from the last read and the counters since, and must count as if it
// had read them.
TEST(TtyPort, AWindowStartsFromTheLevelsLastReadAndTheChangesCountedSince) {
    struct Case {
        const char* name;
        std::vector<DeviceStep> gap;  // the lines' states between the two windows, in turn
        std::int64_t edges;           // in the second window
        int levelReads;               // in the second window
    };
    const Case cases[] = {
        {"nothing moves", {}, 100, 1},
        {"CTS rises in the gap: the window starts high", {{MSR_CTS, {1, 0, 0, 0}}}, 100, 1},
        {"CTS pulses in the gap", {{MSR_CTS, {1, 0, 0, 0}}, {0x00, {2, 0, 0, 0}}}, 100, 1},
        {"a DSR pulse in the gap: the levels are read",
         {{MSR_DSR, {0, 1, 0, 0}}, {0x00, {0, 2, 0, 0}}},
         100,
         2},
        {"RI rises in the gap and stays: no edges", {{MSR_RI, {0, 0, 0, 0}}}, 0, 1},
        {"DCD up in the gap: no edges", {{MSR_DCD, {0, 0, 0, 1}}}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortFixture f;
        auto port = f.make();
        port->writeModemControl(MODEM_CONTROL_POWER_ON);
        EXPECT_EQ(port->countRisingEdges(5000), 0);  // the lines still
        // The gap: its steps 10 us apart, each the state from there on (counts from the start).
        const DeviceStep last = c.gap.empty() ? DeviceStep{0x00, {}} : c.gap.back();
        for (std::size_t i = 0; i < c.gap.size(); ++i) {
            f.device.timeline.push_back(
                {f.device.nowNs + 10'000 * static_cast<std::int64_t>(i + 1), c.gap[i]});
        }
        f.device.advance(10'000 * static_cast<std::int64_t>(c.gap.size() + 1));
        // Then, within the window, a fall if CTS is high (a window starting high must not count
        // it as a rise) and 100 rising edges, the other lines held as the gap left them.
        const std::uint8_t other = last.levels & (MSR_DSR | MSR_RI | MSR_DCD);
        if (last.levels & MSR_CTS) {
            ModemChangeCounts fallen = last.counts;
            ++fallen.cts;
            f.device.timeline.push_back({f.device.nowNs + 100'000, {other, fallen}});
        }
        f.device.tone(f.device.nowNs + 250'000, 100, 1'000'000, other);
        const int readsBefore = f.device.levelReads;
        EXPECT_EQ(port->countRisingEdges(5000), c.edges);
        EXPECT_EQ(f.device.levelReads - readsBefore, c.levelReads);
    }
}

TEST(TtyPort, CountersThatDoNotMoveFallBackToTimedReadsSaidOnce) {
    struct Case {
        const char* name;
        bool keepsCounts, countsMove;
        const char* said;
        int windowsBeforeReadByRead;
    };
    const Case cases[] = {
        {"a driver without counters", false, true, "keeps no modem change counters", 0},
        {"modem-status interrupts refused", true, false, "counters do not move", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortFixture f;
        f.device.keepsCounts = c.keepsCounts;
        f.device.countsMove = c.countsMove;
        f.device.readCostNs = 2'000;
        auto port = f.make();
        port->writeModemControl(MODEM_CONTROL_POWER_ON);
        // 1000 edges a second, never on a window's end with 6600 reads of 20 us.
        f.device.tone(f.device.nowNs + 250'000, 20'000, 1'000'000);
        std::vector<std::int64_t> got;
        for (int w = 0; w < 6; ++w) got.push_back(port->countRisingEdges(6600));
        EXPECT_FALSE(port->countsKept());
        for (int w = c.windowsBeforeReadByRead; w < 6; ++w)
            EXPECT_NEAR(got[static_cast<std::size_t>(w)], 132, 2) << "window " << w;
        EXPECT_EQ(f.logLines(), 1) << f.log.str();
        EXPECT_NE(f.log.str().find(c.said), std::string::npos) << f.log.str();
        // Read by read at the read time: a read each 20 us, the rest of each slept.
        const int readsBefore = f.device.levelReads, sleepsBefore = f.device.sleeps;
        const VirtualTimeUs clockBefore = f.clock.now();
        port->countRisingEdges(1000);
        EXPECT_EQ(f.device.levelReads - readsBefore, 1000);
        EXPECT_GE(f.device.sleeps - sleepsBefore, 999);
        EXPECT_NEAR(static_cast<double>(f.clock.now() - clockBefore), 20'000, 10);
    }
}

TEST(TtyPort, ASlowStatusReadIsSaidOnceAtTheOpening) {
    for (const std::int64_t costNs : {2'000, 45'000, 1'000'000}) {
        SCOPED_TRACE(costNs);
        PortFixture f;
        f.device.readCostNs = costNs;
        auto port = f.make();
        port->writeModemControl(MODEM_CONTROL_POWER_ON);
        port->countRisingEdges(100);
        f.device.failing = true;  // lost and found again: not said a second time
        port->countRisingEdges(100);
        f.device.failing = false;
        f.clock.pauseMs(1000);
        port->countRisingEdges(100);
        EXPECT_EQ(f.device.opens, 2);
        const std::string said = f.log.str();
        const bool slow = costNs > SLOW_STATUS_READ_NS;
        EXPECT_EQ(said.find("cannot follow an interface box") != std::string::npos, slow) << said;
        if (slow) {
            EXPECT_NE(said.find("COM1: /dev/ttyUSB0: a status read takes 1000 us"),
                      std::string::npos)
                << said;
            EXPECT_NE(said.find("sound input"), std::string::npos) << said;
            EXPECT_EQ(said.find("cannot follow"), said.rfind("cannot follow")) << "said once";
        }
    }
}

TEST(TtyPort, DriverWithoutCountersReadsLevels) {
    PortFixture f;
    f.device.keepsCounts = false;
    auto port = f.make();
    f.atOpen({0x00, {}});
    f.device.script.insert(f.device.script.end(), {{0x10, {}}, {0x10, {}}, {0x00, {}}, {0x10, {}}});
    EXPECT_EQ(port->readModemStatus(), 0x11);
    EXPECT_FALSE(port->countsKept());
    EXPECT_EQ(f.device.interruptWaits, 0);
    EXPECT_EQ(port->readModemStatus(), 0x10);
    EXPECT_EQ(port->countRisingEdges(2), 1);
}

TEST(TtyPort, ModemControlSetsOnlyDtrAndRtsAndOpensOnFirstUse) {
    PortFixture f;
    auto port = f.make();
    EXPECT_EQ(f.device.opens, 0);  // nothing touched until the program uses the port
    port->writeModemControl(MODEM_CONTROL_POWER_ON);
    EXPECT_EQ(f.device.opens, 1);
    EXPECT_EQ(f.device.control, 3);
    port->writeModemControl(MODEM_CONTROL_POWER_OFF);
    EXPECT_EQ(f.device.control, 0);
    port->writeModemControl(0x0B);  // OUT2 and loop bits are not lines of the device
    EXPECT_EQ(f.device.control, 3);
    port->writeModemControl(0x01);
    EXPECT_EQ(f.device.control, 1);
    EXPECT_EQ(f.device.opens, 1);
}

TEST(TtyPort, DeviceThatCannotBeOpenedReadsAsNothingAndSaysWhyOnce) {
    PortFixture f;
    f.device.present = false;
    f.device.openError = EACCES;
    auto port = f.make();
    port->writeModemControl(MODEM_CONTROL_POWER_ON);
    const VirtualTimeUs before = f.clock.now();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(port->countRisingEdges(30000), 0);
        EXPECT_EQ(port->readModemStatus(), 0);
        f.clock.pauseMs(1500);
    }
    // Its windows take their reads' time on the virtual clock, never the wall clock's.
    EXPECT_EQ(f.clock.now() - before, 5 * (600'000 + 1'500'000));
    EXPECT_EQ(f.device.sleeps, 0);
    EXPECT_EQ(f.log.str(),
              "COM1: /dev/ttyUSB0: Permission denied \u2014 is the user in the dialout group?\n");
    EXPECT_EQ(f.device.opens, 5);  // at most one attempt a second

    PortFixture missing;
    missing.device.present = false;
    auto other = missing.make("/dev/ttyUSB7");
    EXPECT_EQ(other->countRisingEdges(10), 0);
    EXPECT_EQ(missing.log.str(), "COM1: /dev/ttyUSB7: No such file or directory\n");
}

TEST(TtyPort, UnpluggedMidWindowReadsNoEdgesKeepsItsPaceAndIsReopened) {
    PortFixture f;
    auto port = f.make();
    port->writeModemControl(MODEM_CONTROL_POWER_ON);
    f.device.tone(f.device.nowNs + 250'000, 100'000, 1'000'000);
    EXPECT_NEAR(port->countRisingEdges(5000), 100, 1);

    // Unplugged in the middle of a window: no edges from it, nor from the windows after it.
    f.device.unplugAtNs = f.device.nowNs + 50'000'000;
    EXPECT_EQ(port->countRisingEdges(5000), 0);
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(f.device.openFds, 0);
    EXPECT_EQ(f.logLines(), 1);
    EXPECT_NE(f.log.str().find("COM1: /dev/ttyUSB0: Input/output error"), std::string::npos);

    // Gone: its windows last their time (no spinning), one open attempt a second at most.
    f.device.present = false;
    f.device.unplugAtNs = INT64_MAX;
    const int opensWhenLost = f.device.opens;
    VirtualTimeUs before = f.clock.now();
    const int sleepsWhenLost = f.device.sleeps;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(port->countRisingEdges(5000), 0);
    EXPECT_EQ(f.clock.now() - before, 5 * 100'000);
    EXPECT_EQ(f.device.sleeps, sleepsWhenLost);
    EXPECT_EQ(f.device.opens, opensWhenLost);
    f.clock.pauseMs(1000);
    EXPECT_EQ(port->countRisingEdges(100), 0);
    EXPECT_EQ(f.device.opens, opensWhenLost + 1);
    EXPECT_EQ(f.logLines(), 1);

    // Back: reopened, powered as the program left it, counting again.
    f.device.present = true;
    f.device.control = 0;  // a replugged adapter starts with its own line states
    f.clock.pauseMs(1000);
    EXPECT_NEAR(port->countRisingEdges(5000), 100, 1);
    EXPECT_TRUE(port->isOpen());
    EXPECT_EQ(f.device.control, 3);
    EXPECT_EQ(f.device.openFds, 1);
    EXPECT_EQ(f.device.interruptWaits, 2);
    EXPECT_NE(f.log.str().find("COM1: /dev/ttyUSB0: open again"), std::string::npos);
}

// Two stations on one device: the second is refused while the first holds it (its shutdown
// would switch the box off under the first), is told why, and gets it once the first lets go.
TEST(TtyDevice, IsTakenByOneStationAtATime) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string path = ::ptsname(master);
    LinuxTtyCalls calls;
    int first = -1, second = -1;
    ASSERT_EQ(calls.openDevice(path, first), 0);
    EXPECT_EQ(calls.openDevice(path, second), EBUSY);
    EXPECT_EQ(second, -1);
    EXPECT_NE(describeDeviceError("COM1", path, EBUSY).find("taken by another program"),
              std::string::npos);
    calls.closeDevice(first);
    ASSERT_EQ(calls.openDevice(path, second), 0);
    calls.closeDevice(second);
    ::close(master);
}

// ---- the real port of this machine ----

TEST(TtyPortOnThisMachine, ModemControlIsWrittenAndTheStatusRead) {
    const std::string path = "/dev/ttyS0";
    LinuxTtyCalls probe;
    // The probe's own view of the lines, opened before the port claims the device.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << describeDeviceError("COM1", path, errno);
    std::uint8_t original = 0, levels = 0;
    const int controlError = probe.readControl(fd, original);
    const int levelError = probe.readLevels(fd, levels);
    if (controlError || levelError) {
        ::close(fd);
        GTEST_SKIP() << describeDeviceError("COM1", path, controlError ? controlError : levelError)
                     << " (no modem lines)";
    }

    termios settingsBefore{};
    ASSERT_EQ(tcgetattr(fd, &settingsBefore), 0);
    VirtualClock clock(toVirtualTime({2004, 1, 5, 14, 0, 0}));
    std::ostringstream log;
    {
        TtyPort port("COM1", path, clock, LinuxTtyCalls{}, log);
        port.writeModemControl(MODEM_CONTROL_POWER_ON);
        // Another program (a getty, a modem manager) may hold the machine's port: not ours to take.
        if (!port.isOpen() && log.str().find("taken by another program") != std::string::npos) {
            ::close(fd);
            GTEST_SKIP() << log.str();
        }
        std::uint8_t control = 0;
        ASSERT_EQ(probe.readControl(fd, control), 0);
        EXPECT_EQ(control, MODEM_CONTROL_POWER_ON);
        port.writeModemControl(MODEM_CONTROL_POWER_OFF);
        ASSERT_EQ(probe.readControl(fd, control), 0);
        EXPECT_EQ(control, 0);

        const std::uint8_t status = port.readModemStatus();
        ASSERT_EQ(probe.readLevels(fd, levels), 0);
        EXPECT_EQ(status & MSR_LEVELS, levels);
        const VirtualTimeUs before = clock.now();
        const std::int64_t edges = port.countRisingEdges(2000);
        EXPECT_GT(clock.now(), before);  // the reads' real time is spent on the clock
        if (levels & (MSR_DSR | MSR_DCD)) {
            EXPECT_EQ(edges, 0) << "DSR or DCD is held high: no read is exactly 0x11";
        } else {
            std::cout << "[   NOTE   ] " << path << ": DSR and DCD low, " << edges
                      << " rising edges in 2000 reads\n";
        }
        EXPECT_EQ(log.str(), "");
        port.writeModemControl(original);
    }
    // The line settings are the device's own before and after (the counters were kept going
    // without touching them).
    termios settingsAfter{};
    ASSERT_EQ(tcgetattr(fd, &settingsAfter), 0);
    EXPECT_EQ(std::memcmp(&settingsBefore, &settingsAfter, sizeof(termios)), 0);
    ::close(fd);
}

TEST(TtyPortOnThisMachine, APseudoTerminalHasNoModemLinesAndItsWindowsStillTakeTheirTime) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string path = ptsname(master);
    LiveClock clock(ClockZone::Universal);
    std::ostringstream log;
    {
        TtyPort port("COM2", path, clock, LinuxTtyCalls{}, log);
        port.writeModemControl(MODEM_CONTROL_POWER_ON);
        const std::int64_t before = clock.elapsedUs();
        for (int w = 0; w < 3; ++w) EXPECT_EQ(port.countRisingEdges(1000), 0);
        // Three windows of 1000 reads of 20 us: their 60 ms, not an instant loop.
        EXPECT_GE(clock.elapsedUs() - before, 60'000);
        EXPECT_FALSE(port.isOpen());
    }
    EXPECT_EQ(log.str(), "COM2: " + path + ": Inappropriate ioctl for device\n");
    ::close(master);
}

}  // namespace
}  // namespace pk7
