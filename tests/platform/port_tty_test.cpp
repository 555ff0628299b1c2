// The serial-device backend: change bits from the driver's counters and from levels, modem
// control, a device that cannot be opened, one that fails and returns; then the real port of
// this machine where there is one.
#include "platform/tty_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <cerrno>
#include <chrono>
#include <deque>
#include <sstream>

#include "platform/virtual_pc.h"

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

// ---- the port over a substitute device ----

struct DeviceStep {
    std::uint8_t levels;
    ModemChangeCounts counts;
};

// What the fake system calls act on. A read takes the next scripted step, if any.
struct FakeDevice {
    bool present = true;
    int openError = ENOENT;
    bool failing = false;  // every call fails with EIO, as an unplugged adapter does
    bool keepsCounts = true;
    std::chrono::nanoseconds readCost{0};
    std::uint8_t levels = 0;
    ModemChangeCounts counts;
    std::uint8_t control = 0;
    std::deque<DeviceStep> script;
    int opens = 0, closes = 0, openFds = 0;
    std::vector<std::uint8_t> controlWrites;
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
        if (device->failing) return EIO;
        if (device->readCost.count() > 0) {
            const auto until = std::chrono::steady_clock::now() + device->readCost;
            while (std::chrono::steady_clock::now() < until) {
            }
        }
        if (!device->script.empty()) {
            device->levels = device->script.front().levels;
            device->counts = device->script.front().counts;
            device->script.pop_front();
        }
        levels = device->levels;
        return 0;
    }
    int readChangeCounts(int, ModemChangeCounts& counts) {
        if (device->failing) return EIO;
        if (!device->keepsCounts) return EINVAL;
        counts = device->counts;
        return 0;
    }
    int readControl(int, std::uint8_t& control) {
        if (device->failing) return EIO;
        control = device->control;
        return 0;
    }
    int writeControl(int, std::uint8_t control) {
        if (device->failing) return EIO;
        device->control = control;
        device->controlWrites.push_back(control);
        return 0;
    }
};

using FakePort = BasicTtyPort<FakeCalls>;

struct PortFixture {
    PortFixture() : clock(toVirtualTime({2004, 1, 5, 14, 0, 0})) {}
    std::unique_ptr<FakePort> make(std::string path = "/dev/ttyUSB0") {
        return std::make_unique<FakePort>("COM1", std::move(path), clock, FakeCalls{&device}, log);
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
    f.device.script = {
        {0x00, {0, 0, 0, 0}},  // read at open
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
    const std::uint8_t expected[] = {0x11, 0x10, 0x01, 0x01, 0x33, 0x30, 0x21, 0x02, 0x11};
    for (std::uint8_t want : expected) EXPECT_EQ(port->readModemStatus(), want);
    EXPECT_TRUE(port->countsKept());
    EXPECT_EQ(f.device.opens, 1);
    EXPECT_EQ(f.logLines(), 0);
}

TEST(TtyPort, AWindowCountsExactRisingEdgesOfTheDevice) {
    PortFixture f;
    auto port = f.make();
    f.device.script.push_back({0x00, {}});  // at open
    std::uint32_t cts = 0, dcd = 0;
    for (int i = 0; i < 100; ++i) {
        // rising, steady, falling, and a rising edge with DCD high that does not count
        f.device.script.push_back({0x10, {++cts, 0, 0, dcd}});
        f.device.script.push_back({0x10, {cts, 0, 0, dcd}});
        f.device.script.push_back({0x00, {++cts, 0, 0, dcd}});
        f.device.script.push_back({0x90, {++cts, 0, 0, ++dcd}});
        f.device.script.push_back({0x00, {++cts, 0, 0, ++dcd}});
    }
    EXPECT_EQ(port->countRisingEdges(500), 100);
    EXPECT_TRUE(f.device.script.empty());
}

TEST(TtyPort, DriverWithoutCountersFallsBackToLevels) {
    PortFixture f;
    f.device.keepsCounts = false;
    auto port = f.make();
    f.device.script = {{0x00, {}}, {0x10, {}}, {0x10, {}}, {0x00, {}}, {0x10, {}}};
    EXPECT_EQ(port->readModemStatus(), 0x11);
    EXPECT_FALSE(port->countsKept());
    EXPECT_EQ(port->readModemStatus(), 0x10);
    EXPECT_EQ(port->countRisingEdges(2), 1);
    EXPECT_EQ(f.logLines(), 0);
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
        EXPECT_EQ(port->countRisingEdges(60000), 0);
        EXPECT_EQ(port->readModemStatus(), 0);
        f.clock.pauseMs(1500);
    }
    EXPECT_EQ(f.clock.now() - before, 5 * 1'500'000);  // its windows take no time, like none
    EXPECT_EQ(f.log.str(),
              "COM1: /dev/ttyUSB0: Permission denied \u2014 is the user in the dialout group?\n");
    EXPECT_EQ(f.device.opens, 5);  // at most one attempt a second

    PortFixture missing;
    missing.device.present = false;
    auto other = missing.make("/dev/ttyUSB7");
    EXPECT_EQ(other->countRisingEdges(10), 0);
    EXPECT_EQ(missing.log.str(), "COM1: /dev/ttyUSB7: No such file or directory\n");
}

TEST(TtyPort, FailingDeviceReadsAsNoEdgesAndIsReopenedWhenItReturns) {
    PortFixture f;
    auto port = f.make();
    port->writeModemControl(MODEM_CONTROL_POWER_ON);
    auto edges = [&](int n) {
        std::uint32_t cts = f.device.counts.cts;
        for (int i = 0; i < n; ++i) {
            f.device.script.push_back({0x10, {++cts, 0, 0, 0}});
            f.device.script.push_back({0x00, {++cts, 0, 0, 0}});
        }
    };
    edges(50);
    EXPECT_EQ(port->countRisingEdges(100), 50);

    // Unplugged in the middle of a window: the rest of it and later windows read nothing.
    edges(10);
    f.device.script.resize(9);  // five rising edges, then the device is gone
    EXPECT_EQ(port->countRisingEdges(9), 5);
    f.device.failing = true;
    EXPECT_EQ(port->countRisingEdges(100), 0);
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(f.device.openFds, 0);
    EXPECT_EQ(f.logLines(), 1);
    EXPECT_NE(f.log.str().find("COM1: /dev/ttyUSB0: Input/output error"), std::string::npos);

    // Gone: one open attempt a second at most, and nothing more in the log.
    f.device.failing = false;
    f.device.present = false;
    const int opensWhenLost = f.device.opens;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(port->countRisingEdges(100), 0);
    EXPECT_EQ(f.device.opens, opensWhenLost);
    f.clock.pauseMs(1000);
    EXPECT_EQ(port->countRisingEdges(100), 0);
    EXPECT_EQ(f.device.opens, opensWhenLost + 1);
    EXPECT_EQ(f.logLines(), 1);

    // Back: reopened, powered as the program left it, counting again.
    f.device.present = true;
    f.device.control = 0;  // a replugged adapter starts with its own line states
    f.clock.pauseMs(1000);
    f.device.script.clear();
    f.device.script.push_back({0x00, f.device.counts});  // read at the reopening
    edges(20);
    EXPECT_EQ(port->countRisingEdges(40), 20);
    EXPECT_TRUE(port->isOpen());
    EXPECT_EQ(f.device.control, 3);
    EXPECT_EQ(f.device.openFds, 1);
    EXPECT_NE(f.log.str().find("COM1: /dev/ttyUSB0: open again"), std::string::npos);
}

TEST(TtyPort, WindowsOfALostDeviceKeepThePaceOfItsReads) {
    PortFixture f;
    f.device.readCost = std::chrono::microseconds(2);
    auto port = f.make();
    port->countRisingEdges(1000);  // at least 2 ms of reads measured
    f.device.failing = true;
    port->countRisingEdges(10);
    const VirtualTimeUs before = f.clock.now();
    EXPECT_EQ(port->countRisingEdges(10000), 0);
    // At least the 2 us each read took: the acquisition does not spin while the device is out.
    EXPECT_GE(f.clock.now() - before, 18'000);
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

    VirtualClock clock(toVirtualTime({2004, 1, 5, 14, 0, 0}));
    std::ostringstream log;
    {
        TtyPort port("COM1", path, clock, LinuxTtyCalls{}, log);
        port.writeModemControl(MODEM_CONTROL_POWER_ON);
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
    ::close(fd);
}

}  // namespace
}  // namespace pk7
