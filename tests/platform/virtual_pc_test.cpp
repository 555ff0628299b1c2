/*
 * Runs the simulated PC against a virtual clock counted in microseconds, so every expectation
 * about time can be exact and nothing waits for real. Keys and mouse events are queued at chosen
 * times, the clock is moved by spendUs or by the polls and beeps that cost time themselves, and
 * the results are read back from the machine, the speaker's record or the clock. The fixture tests
 * share one freshly built PC per test. The rest check the calendar arithmetic and the text console
 * by themselves.
 */
#include "platform/virtual/virtual_pc.h"

#include <gtest/gtest.h>

#include "tests/support/test_drive.h"

namespace pk7 {
namespace {

class VirtualPcTest : public ::testing::Test {
  protected:
    // Must stay above pc: members are built in declaration order and pc takes its root from this
    // drive. Destruction runs the other way, so the drive outlives the PC.
    test::TestDrive disk{false};
    VirtualPc pc{disk.root()};
};

TEST_F(VirtualPcTest, F2ReadsAsZeroThenSixtyAndTheDigitOneAs49Once) {
    // The length is given because the text begins with a zero byte; built from the bare literal,
    // the string would end there and be empty. 0x3c is the 60 expected below.
    pc.keysAt(0.5, std::string("\0\x3c", 2));
    pc.keysAt(1.0, "1");
    Machine& m = pc.machine;
    EXPECT_EQ(m.readKey(), 0);
    EXPECT_EQ(m.readKey(), 60);
    // Both bytes of the first entry are used up and the "1" is not due yet. The next readKey has
    // to carry the clock forward to it.
    EXPECT_FALSE(m.keyPressed());
    EXPECT_EQ(m.readKey(), 49);
    EXPECT_FALSE(m.keyPressed());
}

TEST_F(VirtualPcTest, BeepIs1000HertzFor150MillisecondsThenSilence) {
    // Starting away from zero shows that tones are stamped with the elapsed time.
    pc.clock.spendUs(1234);
    pc.machine.beep();
    ASSERT_EQ(pc.speaker.tones.size(), 2u);
    EXPECT_EQ(pc.speaker.tones[0].hertz, 1000);
    EXPECT_EQ(pc.speaker.tones[0].atUs, 1234);
    // A beep leaves two entries, its start and a 0 hertz entry for its end, yet beepCount takes
    // the pair as one.
    EXPECT_EQ(pc.speaker.tones[1].hertz, 0);
    EXPECT_EQ(pc.speaker.tones[1].atUs - pc.speaker.tones[0].atUs, 150'000);
    EXPECT_EQ(pc.speaker.beepCount(), 1);
}

TEST_F(VirtualPcTest, TheSpeakerKeepsTheLatestTonesOnly) {
    // A station with no signal beeps at every scan: weeks of it must not grow without end.
    const std::size_t beeps = RecordingSpeaker::KEPT / 2 + 10;
    // Two entries a beep make KEPT + 20 in all, so the 20 oldest have to go.
    for (std::size_t i = 0; i < beeps; ++i) pc.machine.beep();
    ASSERT_EQ(pc.speaker.tones.size(), RecordingSpeaker::KEPT);
    EXPECT_EQ(pc.speaker.tones.back().hertz, 0);
    EXPECT_EQ(pc.speaker.tones.back().atUs, pc.clock.elapsedUs());
    // From the first tone kept, the start of a beep, to the end of the last one.
    EXPECT_EQ(pc.speaker.tones.front().hertz, 1000);
    // The beeps follow each other without a gap, so KEPT / 2 whole beeps of 150,000 us span the
    // kept entries exactly. This relies on KEPT being even; otherwise the front entry would be the
    // end of a beep.
    EXPECT_EQ(pc.speaker.tones.back().atUs - pc.speaker.tones.front().atUs,
              static_cast<std::int64_t>(RecordingSpeaker::KEPT / 2) * 150'000);
    EXPECT_EQ(pc.speaker.beepCount(), static_cast<int>(RecordingSpeaker::KEPT / 2));
}

TEST_F(VirtualPcTest, InputPollsCostTenMicrosecondsAndAWaitingReadKeyJumpsToTheKey) {
    const VirtualTimeUs start = pc.clock.now();
    pc.machine.keyPressed();
    EXPECT_EQ(pc.clock.now() - start, 10);
    pc.machine.mouse->read();
    EXPECT_EQ(pc.clock.now() - start, 20);
    // Deliberately not a multiple of ten. Looks fall on start plus tens of microseconds, so the
    // first one that can see this key is at start + 5,000,010, 7 us late.
    pc.input.scheduleKeys(start + 5'000'003, "k");
    EXPECT_EQ(pc.machine.readKey(), 'k');
    // The key is seen at the first 10 us look at or after its time.
    EXPECT_GE(pc.clock.now(), start + 5'000'003);
    EXPECT_LT(pc.clock.now(), start + 5'000'003 + 10);
    EXPECT_EQ((pc.clock.now() - start) % 10, 0);
    // Drawing costs nothing.
    const VirtualTimeUs before = pc.clock.now();
    pc.machine.gfx.fillRect(0, 0, 639, 479);
    EXPECT_EQ(pc.clock.now(), before);
}

TEST_F(VirtualPcTest, AReadKeyThatNothingCanAnswerSwitchesThePcOff) {
    // No key is scheduled, so no jump of the clock could end the wait; the exception does.
    EXPECT_THROW(pc.machine.readKey(), PowerOff);
}

TEST_F(VirtualPcTest, AClickShowsForOneReadingAndDownHoldsUntilTheNextMouseEvent) {
    const VirtualTimeUs t = pc.clock.now();
    pc.input.scheduleMouse(t + 100, VirtualInput::MouseEventKind::Click, 200, 30, 1);
    pc.input.scheduleMouse(t + 200, VirtualInput::MouseEventKind::Hold, 10, 20, 2);
    pc.input.scheduleMouse(t + 400, VirtualInput::MouseEventKind::Move, 5, 6);
    Mouse& mouse = *pc.machine.mouse;
    // This reading ends at t + 10, before the click at t + 100, so it shows the resting position
    // with no button.
    MouseReading r = mouse.read();
    EXPECT_EQ(r.buttons, 0);
    EXPECT_EQ(r.x, 320);
    EXPECT_EQ(r.y, 300);
    // Moves the clock to t + 110, past the click but short of the hold at t + 200. The 10 us cost
    // of each reading is part of this schedule.
    pc.clock.spendUs(100);
    r = mouse.read();
    EXPECT_EQ(r.x, 200);
    EXPECT_EQ(r.y, 30);
    EXPECT_EQ(r.buttons, 1);
    EXPECT_EQ(mouse.read().buttons, 0);
    pc.clock.spendUs(100);
    for (int i = 0; i < 5; ++i) {
        r = mouse.read();
        EXPECT_EQ(r.buttons, 2);
        EXPECT_EQ(r.x, 10);
    }
    // The clock was at t + 280 after the five held readings; t + 480 is past the move, which also
    // lets go of the button.
    pc.clock.spendUs(200);
    r = mouse.read();
    EXPECT_EQ(r.buttons, 0);
    EXPECT_EQ(r.x, 5);
    EXPECT_EQ(r.y, 6);
    mouse.moveTo(320, 300);
    r = mouse.read();
    EXPECT_EQ(r.x, 320);
    EXPECT_EQ(r.y, 300);
}

TEST_F(VirtualPcTest, TwoClicksAtOnceAreTwoReadings) {
    const VirtualTimeUs t = pc.clock.now();
    pc.input.scheduleMouse(t + 5, VirtualInput::MouseEventKind::Click, 1, 1, 1);
    pc.input.scheduleMouse(t + 5, VirtualInput::MouseEventKind::Click, 2, 2, 1);
    // Both clicks are now overdue at the same reading. They must still come out one by one in the
    // order scheduled, or the first would be lost.
    pc.clock.spendUs(10);
    MouseReading a = pc.machine.mouse->read();
    MouseReading b = pc.machine.mouse->read();
    EXPECT_EQ(a.buttons, 1);
    EXPECT_EQ(a.x, 1);
    EXPECT_EQ(b.buttons, 1);
    EXPECT_EQ(b.x, 2);
    EXPECT_EQ(pc.machine.mouse->read().buttons, 0);
}

TEST(VirtualClock, CalendarFollowsTheGregorianRules) {
    struct Case {
        CivilDateTime start;
        std::int64_t advanceSeconds;
        // The fourth number is the day of the week with Sunday as 0: 1 February 2004, a Sunday,
        // gives 0.
        CalendarDate date;
        TimeOfDay time;
    };
    const Case cases[] = {
        {{2004, 1, 5, 14, 0, 0}, 0, {2004, 1, 5, 1}, {14, 0, 0, 0}},
        {{2004, 1, 31, 23, 59, 59}, 1, {2004, 2, 1, 0}, {0, 0, 0, 0}},
        {{2004, 2, 28, 23, 59, 59}, 1, {2004, 2, 29, 0}, {0, 0, 0, 0}},  // leap year
        {{2003, 2, 28, 23, 59, 59}, 1, {2003, 3, 1, 6}, {0, 0, 0, 0}},
        {{2000, 2, 28, 12, 0, 0}, 86400, {2000, 2, 29, 2}, {12, 0, 0, 0}},  // every 400 years
        {{2100, 2, 28, 12, 0, 0}, 86400, {2100, 3, 1, 1}, {12, 0, 0, 0}},   // not every 100
        {{2004, 12, 31, 23, 59, 59}, 1, {2005, 1, 1, 6}, {0, 0, 0, 0}},
        {{2004, 4, 30, 10, 0, 0}, 86400, {2004, 5, 1, 6}, {10, 0, 0, 0}},
        {{1999, 12, 31, 23, 0, 0}, 3600, {2000, 1, 1, 6}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        VirtualClock clock(toVirtualTime(c.start));
        clock.spendUs(c.advanceSeconds * 1'000'000);
        CalendarDate d = clock.getDate();
        TimeOfDay t = clock.getTime();
        EXPECT_EQ(d.year, c.date.year) << c.start.year << "-" << c.start.month;
        EXPECT_EQ(d.month, c.date.month) << c.start.year << "-" << c.start.month;
        EXPECT_EQ(d.day, c.date.day) << c.start.year << "-" << c.start.month;
        EXPECT_EQ(d.dayOfWeek, c.date.dayOfWeek) << c.start.year << "-" << c.start.month;
        EXPECT_EQ(t.hour, c.time.hour);
        EXPECT_EQ(t.minute, c.time.minute);
        EXPECT_EQ(t.second, c.time.second);
    }
    VirtualClock clock(toVirtualTime({2004, 1, 5, 14, 0, 0}));
    // Hundredths are cut off, not rounded: 239,999 us is 23.9999 hundredths and reads as 23.
    clock.spendUs(1'239'999);
    EXPECT_EQ(clock.getTime().second, 1);
    EXPECT_EQ(clock.getTime().hundredths, 23);
    EXPECT_EQ(clock.elapsedUs(), 1'239'999);
}

TEST(VirtualClock, ValidDatesAndTimes) {
    EXPECT_TRUE(isValidCivil({2004, 2, 29, 0, 0, 0}));
    EXPECT_FALSE(isValidCivil({2003, 2, 29, 0, 0, 0}));
    // The refused values lie just past a limit while the other fields stay legal, so a failure
    // points at one check.
    EXPECT_FALSE(isValidCivil({2004, 4, 31, 0, 0, 0}));
    EXPECT_FALSE(isValidCivil({2004, 13, 1, 0, 0, 0}));
    EXPECT_FALSE(isValidCivil({2004, 1, 0, 0, 0, 0}));
    EXPECT_FALSE(isValidCivil({2004, 1, 1, 24, 0, 0}));
    EXPECT_FALSE(isValidCivil({2004, 1, 1, 0, 60, 0}));
    EXPECT_TRUE(isValidCivil({9999, 12, 31, 23, 59, 59}));
}

TEST(MemoryConsole, LinesWrapAtColumn80AndScrollPastRow25) {
    MemoryConsole console;
    console.setTextColor(14);
    console.setTextBackground(1);
    console.clearConsole();
    EXPECT_EQ(console.cell(80, 25).bg, 1);
    // Column first, then row, both counted from 1. Columns 75 to 80 take six characters and the
    // other four wrap to row 2. rowText counts from 0, hence substr(74).
    console.moveConsoleCursor(75, 1);
    console.writeConsoleLine("0123456789");
    EXPECT_EQ(console.rowText(1).substr(74), "012345");
    EXPECT_EQ(console.rowText(2).substr(0, 4), "6789");
    EXPECT_EQ(console.cell(75, 1).fg, 14);
    console.moveConsoleCursor(1, 25);
    console.writeConsoleLine("last");
    // Row 25 went up one; the new bottom row is blank in the current background.
    EXPECT_EQ(console.rowText(24).substr(0, 4), "last");
    EXPECT_EQ(console.rowText(1).substr(0, 4), "6789");
    EXPECT_EQ(console.cell(1, 25).ch, ' ');
    EXPECT_EQ(console.cell(1, 25).bg, 1);
}

}  // namespace
}  // namespace pk7
