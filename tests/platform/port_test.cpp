// The four ports of the PC and what the host option of each puts behind it.
#include <gtest/gtest.h>

#include "platform/box/sim_box.h"
#include "platform/live/tty_port.h"
#include "platform/port_factory.h"
#include "platform/ports.h"
#include "platform/private/reopen_schedule.h"
#include "platform/virtual/virtual_pc.h"
#include "state/app_state.h"

namespace pk7 {
namespace {

// Checks that names map to bases by exact, case-sensitive match, and that the port set keeps its
// four backends apart while any other base acts as an empty port.
TEST(SerialPorts, BasesNameTheFourPortsAndAnythingElseReadsAsNothing) {
    EXPECT_EQ(portBaseOf("COM1"), 0x3F8);
    EXPECT_EQ(portBaseOf("COM2"), 0x2F8);
    EXPECT_EQ(portBaseOf("COM3"), 0x3E8);
    EXPECT_EQ(portBaseOf("COM4"), 0x2E8);
    EXPECT_FALSE(portBaseOf("COM5").has_value());
    EXPECT_FALSE(portBaseOf("com1").has_value());
    EXPECT_FALSE(portBaseOf("*").has_value());

    VirtualClock clock(toVirtualTime({2004, 1, 5, 14, 0, 0}));
    SerialPorts ports;
    // All four slots get the same saturating box, so a difference between ports below can only
    // come from which one was powered.
    for (int i = 0; i < 4; ++i) {
        PortSpecError error;
        ports.attach(i, makePortBackend("COM", "sim:mode=saturate", clock, error));
    }
    ports.at(0x2E8).writeModemControl(MODEM_CONTROL_POWER_ON);  // COM4 only
    // A powered saturating box gives one rising edge per read, so 100 reads count 100.
    EXPECT_EQ(ports.at(0x2E8).countRisingEdges(100), 100);
    for (std::uint16_t base : {0x3F8, 0x2F8, 0x3E8})
        EXPECT_EQ(ports.at(base).countRisingEdges(100), 0) << base;
    // 0x3FE is 0x3F8 + 6, an address inside COM1's register block: the lookup must match a base
    // exactly, not a range.
    for (std::uint16_t base : {std::uint16_t{0}, PORT_ERROR_MARK, std::uint16_t{0x3FE}}) {
        // Power is written first, so the zeros below can't be put down to a box left unpowered.
        ports.at(base).writeModemControl(MODEM_CONTROL_POWER_ON);
        EXPECT_EQ(ports.at(base).readModemStatus(), 0) << base;
        EXPECT_EQ(ports.at(base).countRisingEdges(1000), 0) << base;
    }
}

// The concrete type behind the returned pointer shows which backend was chosen. Even "none" yields
// an object, because a null pointer is kept for refused values.
TEST(MakePortBackend, EachKindOfDeviceGetsItsBackend) {
    VirtualClock clock(toVirtualTime({2004, 1, 5, 14, 0, 0}));
    PortSpecError error;

    auto none = makePortBackend("COM1", "none", clock, error);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(error.message.empty());
    EXPECT_NE(dynamic_cast<NoPort*>(none.get()), nullptr);

    auto box = makePortBackend("COM2", "sim:seed=4,tone=500,mode=dsr", clock, error);
    ASSERT_NE(box, nullptr);
    auto* sim = dynamic_cast<SimBox*>(box.get());
    ASSERT_NE(sim, nullptr);
    EXPECT_EQ(sim->settings().seed, 4u);
    EXPECT_EQ(sim->settings().toneHz, 500);
    EXPECT_EQ(sim->settings().mode, SimBoxMode::Dsr);
    // The options may be left out altogether. The temporary pointer lives until the end of the
    // full expression, so the cast result is still valid when compared.
    EXPECT_NE(dynamic_cast<SimBox*>(makePortBackend("COM2", "sim", clock, error).get()), nullptr);

    auto device = makePortBackend("COM3", "/dev/serial/by-id/usb-pk7-test", clock, error);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(error.message.empty());
    EXPECT_NE(dynamic_cast<TtyPort*>(device.get()), nullptr);
}

TEST(MakePortBackend, MalformedValuesAreRefusedWithTheReason) {
    VirtualClock clock(toVirtualTime({2004, 1, 5, 14, 0, 0}));
    const std::pair<const char*, const char*> cases[] = {
        {"sim:tone=fast", "tone needs"},
        {"sim:bogus=1", "unknown key 'bogus'"},
        {"sim:seed", "not key=value"},
        {"", "no device given"},
    };
    for (auto [value, reason] : cases) {
        SCOPED_TRACE(value);
        // A fresh error for each case, so a message left by an earlier one can't satisfy the
        // search below.
        PortSpecError error;
        EXPECT_EQ(makePortBackend("COM2", value, clock, error), nullptr);
        EXPECT_NE(error.message.find(reason), std::string::npos) << error.message;
    }
}

TEST(MakePortBackend, MissingDeviceBehavesAsNothingAndSaysWhyOnceOnStandardError) {
    VirtualClock clock(toVirtualTime({2004, 1, 5, 14, 0, 0}));
    PortSpecError error;
    // Capture starts before the port is made, so a message printed at creation would count as
    // well.
    testing::internal::CaptureStderr();
    auto port = makePortBackend("COM3", "/dev/pk7-no-such-port", clock, error);
    ASSERT_NE(port, nullptr);
    port->writeModemControl(MODEM_CONTROL_POWER_ON);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(port->countRisingEdges(60000), 0);
        EXPECT_EQ(port->readModemStatus(), 0);
        // Two seconds outlast the one-second reopen interval, so later rounds can try the device
        // again and would expose a repeated message.
        clock.pauseMs(2000);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "COM3: /dev/pk7-no-such-port: No such file or directory\n");
}

TEST(MakePortBackend, FileThatIsNoTerminalIsRefusedLikeAMissingDevice) {
    VirtualClock clock(toVirtualTime({2004, 1, 5, 14, 0, 0}));
    PortSpecError error;
    testing::internal::CaptureStderr();
    // /dev/null exists and can be opened, so the refusal comes from a terminal request failing
    // with ENOTTY, whose text is expected below.
    auto port = makePortBackend("COM1", "/dev/null", clock, error);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->countRisingEdges(1000), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "COM1: /dev/null: Inappropriate ioctl for device\n");
}

// The one policy of the devices that are opened (serial devices, sound inputs): at once, then
// at most once a second, a whole second after a loss.
TEST(ReopenSchedule, AtOnceThenOnceASecondAndASecondAfterALoss) {
    struct Step {
        const char* what;
        std::int64_t atUs;
        bool lost;  // the device was lost at this time (no try)
        // Expected answer of attemptDue; not looked at when lost is true.
        bool due;
    };
    // One schedule runs through all the steps, so their order matters. The try at 60'000'000 alone
    // would allow another at 61'000'000; the loss at 60'500'000 moves that to 61'500'000, which is
    // why 61'400'000 is still refused.
    const Step steps[] = {
        {"the first try, whenever it comes", 5'000'000, false, true},
        {"not again at once", 5'000'000, false, false},
        {"not before the second is over", 5'999'999, false, false},
        {"a second after the last try", 6'000'000, false, true},
        {"a long time after", 60'000'000, false, true},
        {"lost while in use", 60'500'000, true, false},
        {"not within a second of the loss", 61'400'000, false, false},
        {"a second after the loss", 61'500'000, false, true},
    };
    ReopenSchedule schedule;
    for (const Step& step : steps) {
        if (step.lost) {
            schedule.lostAt(step.atUs);
            continue;
        }
        // Asking also records: a true answer counts as the try, so the second step, at the same
        // time as the first, gets false.
        EXPECT_EQ(schedule.attemptDue(step.atUs), step.due) << step.what;
    }
}

}  // namespace
}  // namespace pk7
