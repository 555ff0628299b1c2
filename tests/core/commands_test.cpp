/*
 * Drives the acquisition's command step and checks its effects. A test puts a key code in the
 * state or schedules the mouse, pass() reads the mouse and dispatches, and the outcome is read
 * from the returned Flow, the state, the pixels, the speaker and the drive. A handled key such as
 * F2 is set back to 32 so that it does not act again in the next pass. Flow tells the caller
 * whether to go on, restart or shut down.
 */
#include "core/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/text_lines.h"
#include "platform/cp437.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/support/app_state_builder.h"
#include "tests/support/key_bytes.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_drive.h"
#include "ui/main_screen.h"
#include "ui/panels.h"
#include "ui/pointer.h"

namespace pk7 {
namespace {

using test::countColour;
using test::textShown;

using MouseKind = VirtualInput::MouseEventKind;

// The acquisition screen of a running station at 14:05 on 5 January 2004, with its day files.
class CommandsTest : public ::testing::Test {
  protected:
    // The panel is drawn last, as it needs the images made by buildMainScreen and the thresholds
    // set by the builder. The ten-minute file has 144 lines, six for each hour.
    CommandsTest() : pc(drive.root(), {2004, 1, 5, 14, 5, 0}) {
        buildMainScreen(pc.machine.gfx, app.images);
        test::runningStation().applyTo(app);
        std::string hours, slots;
        for (int h = 0; h < 24; ++h) hours += std::to_string(h) + ";?\r\n";
        for (int s = 0; s < 144; ++s) slots += std::to_string(s) + ";?\r\n";
        drive.write("pelkorv7/datas/sta/05012004.sta", hours);
        drive.write("pelkorv7/datas/sht/05012004.sht", slots);
        drawThresholdPanel(pc.machine.gfx, app, app, app.images);
    }

    // One pass's command step: the mouse read, then the command tests.
    Flow pass(std::optional<std::uint8_t> key = std::nullopt) {
        // Without an argument the key code left by the last pass stays in force, normally 32,
        // which triggers no command.
        if (key) app.keyCode = *key;
        mouseRead(pc.machine, app);
        return dispatchCommands(pc.machine, app);
    }

    void hold(double seconds, int x, int y, int buttons) {
        // The buttons stay as set until another mouse event, so one hold can serve several passes,
        // and a test releases them with a hold of 0 buttons.
        pc.input.scheduleMouse(pc.at(seconds), MouseKind::Hold, x, y, buttons);
    }
    void click(double seconds, int x, int y) {
        pc.input.scheduleMouse(pc.at(seconds), MouseKind::Click, x, y);
    }

    Graphics& gfx() { return pc.machine.gfx; }
    // A raised face has a white top-left corner, a sunken one black.
    bool pressedAt(int x, int y) { return gfx().pixel(x, y) == BLACK; }

    test::TestDrive drive;
    VirtualPc pc;
    AppState app;
};

// Codes 60 and 61 step the high threshold up and down, 67 and 68 the low one. The range is 0 to
// 120: a step up from 70 gives 71, one from 120 leaves 120 and beeps. The pass takes at least
// 100,000 microseconds of virtual time.
TEST_F(CommandsTest, ThresholdStepsStopAtTheirLimitsWithABeep) {
    struct Case {
        std::uint8_t key;
        bool high;
        int from, to;
        bool beep;
    };
    const Case cases[] = {
        {60, true, 70, 71, false}, {60, true, 120, 120, true}, {61, true, 70, 69, false},
        {61, true, 0, 0, true},    {67, false, 5, 6, false},   {67, false, 120, 120, true},
        {68, false, 5, 4, false},  {68, false, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.key} << " from " << c.from);
        std::int16_t& field = c.high ? app.highThreshold : app.lowThreshold;
        field = static_cast<std::int16_t>(c.from);
        const int beeps = pc.speaker.beepCount();
        const VirtualTimeUs before = pc.clock.now();
        EXPECT_EQ(pass(c.key), Flow::Continue);
        EXPECT_EQ(field, c.to);
        EXPECT_EQ(pc.speaker.beepCount() - beeps, c.beep ? 1 : 0);
        EXPECT_EQ(app.keyCode, 32);
        EXPECT_GE(pc.clock.now() - before, 100'000);
        // The arrow is shown released again.
        EXPECT_EQ(gfx().pixel(c.high ? 375 : 450, c.key == 60 || c.key == 67 ? 120 : 220), WHITE);
    }
    EXPECT_EQ(app.highThreshold, 0);
    EXPECT_EQ(app.lowThreshold, 0);
}

// A line lies at row 100 plus its level. The high threshold is subtracted from the reference, 128
// - 70 = 58 and row 158; the low one is added, 198 and row 298. Raising the high one therefore
// moves its line up to 157, and lowering the low one moves its line up to 297.
TEST_F(CommandsTest, ThresholdChangeMovesItsLineInTheTraceWindow) {
    ASSERT_EQ(countColour(gfx(), 30, 158, 285, 158, MAGENTA), 256);
    pass(60);  // high 70 -> 71
    EXPECT_EQ(countColour(gfx(), 30, 158, 285, 158, BLACK), 256);
    EXPECT_EQ(countColour(gfx(), 30, 157, 285, 157, MAGENTA), 256);
    EXPECT_EQ(countColour(gfx(), 30, 298, 285, 298, MAGENTA), 256);

    pass(68);  // low 70 -> 69
    EXPECT_EQ(countColour(gfx(), 30, 298, 285, 298, BLACK), 256);
    EXPECT_EQ(countColour(gfx(), 30, 297, 285, 297, MAGENTA), 256);
    EXPECT_EQ(countColour(gfx(), 30, 157, 285, 157, MAGENTA), 256);
}

// Reference 60 with thresholds 69 and 70 gives levels -9 and -10, above the window that starts at
// row 100. Drawn or erased there, the lines would damage the status strip.
TEST_F(CommandsTest, ThresholdLinesOutsideTheWindowAreNeitherDrawnNorErased) {
    app.referenceLevel = 60;
    app.highThreshold = 69;
    // Rows 90 and 91 (levels -10 and -9) belong to the status strip's frame.
    const Image above = gfx().grabImage(0, 85, 639, 99);
    pass(60);
    EXPECT_EQ(app.highThreshold, 70);
    EXPECT_EQ(gfx().grabImage(0, 85, 639, 99).pixels, above.pixels);
    EXPECT_EQ(countColour(gfx(), 30, 230, 285, 230, MAGENTA), 256);

    // Level 0 and level 255 are outside too.
    app.referenceLevel = 200;
    app.lowThreshold = 54;
    const Image below = gfx().grabImage(0, 354, 639, 360);
    pass(67);  // 254 -> 255: the old line at y 354 is erased, the new one not drawn
    EXPECT_EQ(app.lowThreshold, 55);
    EXPECT_EQ(countColour(gfx(), 30, 354, 285, 354, BLACK), 256);
    // The earlier grab begins at row 354, which is meant to change. Skipping its first 640 bytes,
    // one screen row at a byte per pixel, compares rows 355 to 360 alone.
    EXPECT_EQ(gfx().grabImage(0, 355, 639, 360).pixels,
              std::vector<std::uint8_t>(below.pixels.begin() + 640, below.pixels.end()));
}

// The value stops at 255 instead of wrapping to 0. The button is left at 1, unlike after a click
// on Quit, so the arrow acts again in the next pass.
TEST_F(CommandsTest, HeldDelayArrowClimbsOnePerPassUpTo255) {
    app.delayPoints = 250;
    hold(0, 549, 129, 1);
    for (int expected : {251, 252, 253, 254, 255, 255, 255}) {
        EXPECT_EQ(pass(), Flow::Continue);
        EXPECT_EQ(app.delayPoints, expected);
        EXPECT_EQ(app.mouseButtons, 1) << "the delay arrows repeat while held";
    }
    hold(0, 549, 145, 1);
    for (int expected : {254, 253}) {
        pass();
        EXPECT_EQ(app.delayPoints, expected);
    }
    // Keys step it too, and its limits refuse silently.
    hold(0, 320, 300, 0);
    app.delayPoints = 0;
    pass(66);
    EXPECT_EQ(app.delayPoints, 0);
    pass(63);
    EXPECT_EQ(app.delayPoints, 1);
    EXPECT_EQ(app.keyCode, 32);
    EXPECT_EQ(pc.speaker.beepCount(), 0);
}

// The bar is painted by hand, from x 30 to x 230 for 200 points. The count covers its whole
// length, so no shorter bar in light red may remain either.
TEST_F(CommandsTest, DelayChangeErasesTheOldBar) {
    app.delayPoints = 200;
    gfx().setDrawColor(LIGHT_RED);
    gfx().drawLine(30, 352, 230, 352);
    pass(66);
    EXPECT_EQ(app.delayPoints, 199);
    EXPECT_EQ(countColour(gfx(), 30, 351, 230, 353, LIGHT_RED), 0);
}

// A zone begins one pixel inside its frame: x 570 misses the question mark and 571 hits it. The
// button value must be exactly 1, so left and right together, 3, do nothing.
TEST_F(CommandsTest, ClicksOnZoneEdgesOrWithOtherButtonsDoNothing) {
    struct Case {
        int x, y, buttons;
    };
    const Case nothing[] = {
        {495, 30, 1},  {536, 30, 1},  {510, 20, 1}, {510, 40, 1},  // Reset's edges
        {175, 30, 1},  {216, 30, 1},                               // Quit's
        {570, 30, 1},  {592, 30, 1},  {580, 20, 1}, {580, 40, 1},  // "?"
        {580, 30, 3},  {196, 30, 3},  {516, 30, 3}, {580, 30, 2},  // not the left button alone
        {540, 129, 1}, {549, 138, 1},                              // delay arrows
    };
    for (const Case& c : nothing) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " buttons " << c.buttons);
        hold(0, c.x, c.y, c.buttons);
        const std::vector<std::uint8_t> screen = gfx().pixels();
        const VirtualTimeUs before = pc.clock.now();
        EXPECT_EQ(pass(std::uint8_t{32}), Flow::Continue);
        EXPECT_EQ(gfx().pixels(), screen);
        EXPECT_FALSE(app.aboutShown);
        EXPECT_EQ(app.delayPoints, 10);
        EXPECT_LT(pc.clock.now() - before, 1000);
    }
    hold(0, 571, 21, 1);
    pass();
    EXPECT_TRUE(app.aboutShown);
    hold(0, 176, 39, 1);
    EXPECT_EQ(pass(), Flow::ShutdownPoint);
}

// The drain empties the queue and keeps the last code, so "ab" leaves 'b'. Alt+X arrives as a zero
// byte and then 45, and a plain minus, also 45, gives the same shutdown.
TEST_F(CommandsTest, ExitKeysAreReadByTheKeyboardDrain) {
    struct Case {
        std::string keys;
        Flow flow;
        std::uint8_t keyCode;
    };
    const Case cases[] = {
        {"\x1b", Flow::ShutdownPoint, 27},
        {test::ALT_X, Flow::ShutdownPoint, 45},
        {test::ALT_Q, Flow::ShutdownPoint, 16},
        {"-", Flow::ShutdownPoint, 45},
        {"ab", Flow::Continue, 'b'},
        {test::F2, Flow::Continue, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.keyCode));
        pc.keysAt(0, c.keys);
        EXPECT_EQ(drainKeyboard(pc.machine, app), c.flow);
        EXPECT_EQ(app.keyCode, c.keyCode);
        EXPECT_FALSE(pc.machine.keyPressed());
    }
}

TEST_F(CommandsTest, ResetComAndQuitLeaveTheAcquisition) {
    EXPECT_EQ(pass(19), Flow::ResetRestart);  // Alt+R, and Ctrl+S alike
    EXPECT_TRUE(pressedAt(495, 20));
    EXPECT_TRUE(pressedAt(335, 20));

    EXPECT_EQ(pass(46), Flow::PortRestart);
    EXPECT_EQ(app.keyCode, 32);

    hold(0, 196, 30, 1);
    EXPECT_EQ(pass(std::uint8_t{32}), Flow::ShutdownPoint);
    EXPECT_EQ(app.mouseButtons, 0);
    EXPECT_TRUE(pressedAt(175, 20));
}

// Hidden labels are checked as the same text in light grey, the colour of the panel. The pass
// without a key shows that one press toggles once, because 59 has been replaced by 32.
TEST_F(CommandsTest, KeyHelpLabelsToggleOnceAPress) {
    const std::pair<const char*, std::pair<int, int>> labels[] = {
        {"F2", {377, 111}}, {"F3", {377, 241}}, {"F9", {450, 111}},  {"F10", {450, 241}},
        {"F5", {560, 121}}, {"F8", {560, 141}}, {"TAB", {520, 250}}, {"ALT+W", {510, 220}},
    };
    pass(59);  // F1, or ";"
    EXPECT_TRUE(app.helpShown);
    EXPECT_EQ(app.keyCode, 32);
    for (const auto& [text, at] : labels)
        EXPECT_TRUE(textShown(gfx(), at.first, at.second, text, RED)) << text;
    pass();
    EXPECT_TRUE(app.helpShown);
    pass(59);
    EXPECT_FALSE(app.helpShown);
    for (const auto& [text, at] : labels)
        EXPECT_TRUE(textShown(gfx(), at.first, at.second, text, LIGHT_GREY)) << text;
}

// Tab steps through 15, 30, 60 and 0 and starts over. With scans of 30 s, 15 minutes give 30 scans
// per save, 60 give 120, and 0 gives 0. The running count is reset, so a new interval starts with
// a full period.
TEST_F(CommandsTest, TabsWalkTheSaveIntervalsFromTheFirstCursor) {
    for (int expected : {15, 30, 60, 0, 15}) {
        app.scansSinceSave = 7;
        pass(9);
        EXPECT_EQ(app.saveInterval, expected);
        EXPECT_EQ(app.scansSinceSave, 0);
        EXPECT_EQ(app.scansPerSave, expected * 60 / 30);
        EXPECT_EQ(app.keyCode, 32);
    }
    // A click on a box chooses it, whatever the cursor.
    hold(0, 516, 266, 1);
    pass();
    EXPECT_EQ(app.saveInterval, 30);
    EXPECT_EQ(app.saveIntervalCursor, 1);
}

// The key is scheduled before the pass because pass(20) waits in the stopped state until it
// arrives, 2 s later. Escape, Alt+X and F2 would act if they stayed in the queue; the drain and
// the further pass show that they are gone.
TEST_F(CommandsTest, StopThenAnyKeyResumesAndTheKeyIsDropped) {
    const std::string keys[] = {"x", "\x1b", test::ALT_X, test::ALT_T, test::F2};
    for (const std::string& key : keys) {
        SCOPED_TRACE(static_cast<int>(key.back()));
        pc.keysAt(2, key);
        const VirtualTimeUs before = pc.clock.now();
        EXPECT_EQ(pass(20), Flow::Continue);
        EXPECT_GE(pc.clock.now() - before, 2'000'000);
        EXPECT_TRUE(pressedAt(255, 20));
        EXPECT_FALSE(pressedAt(335, 20));
        EXPECT_EQ(app.keyCode, 32);
        EXPECT_EQ(drainKeyboard(pc.machine, app), Flow::Continue);
        EXPECT_EQ(pass(), Flow::Continue);
        EXPECT_EQ(app.highThreshold, 70);
    }
}

// The first five clicks have no effect and the sixth, on Start, ends the wait. COM and Quit end it
// too, but by returning their own Flow, and Stop is still sunken after COM.
TEST_F(CommandsTest, InTheStoppedStateOnlyStartComAndQuitAct) {
    hold(0, 320, 300, 0);
    click(0.1, 516, 30);   // Reset
    click(0.2, 384, 129);  // high threshold up
    click(0.3, 580, 30);   // "?"
    click(0.4, 495, 235);  // RAW
    click(0.5, 350, 30);   // Stop
    click(0.6, 276, 30);   // Start
    EXPECT_EQ(pass(20), Flow::Continue);
    EXPECT_EQ(app.highThreshold, 70);
    EXPECT_FALSE(app.aboutShown);
    EXPECT_FALSE(app.recordRaw);
    EXPECT_TRUE(pressedAt(255, 20));
    EXPECT_FALSE(pressedAt(335, 20));
    EXPECT_EQ(app.keyCode, 32);
    EXPECT_EQ(app.mouseButtons, 0);

    click(0.1, 436, 30);
    EXPECT_EQ(pass(20), Flow::PortRestart);
    EXPECT_TRUE(pressedAt(335, 20));

    click(0.1, 196, 30);
    EXPECT_EQ(pass(20), Flow::ShutdownPoint);
    EXPECT_TRUE(pressedAt(175, 20));
}

TEST_F(CommandsTest, AboutPanelStaysOpenThroughAPortRestart) {
    hold(0, 580, 30, 1);
    pass();
    EXPECT_TRUE(app.aboutShown);
    EXPECT_EQ(app.mouseButtons, 0);
    EXPECT_TRUE(pressedAt(570, 20));

    hold(0, 320, 300, 0);
    EXPECT_EQ(pass(46), Flow::PortRestart);
    EXPECT_TRUE(app.aboutShown);

    // The next click on "?" closes it and repaints the control panel with the counters.
    app.hourCount = 3;
    hold(0, 580, 30, 1);
    pass();
    EXPECT_FALSE(app.aboutShown);
    EXPECT_FALSE(pressedAt(570, 20));
    EXPECT_EQ(app.mouseButtons, 0);
    // The 3 was set while the panel covered the counters, so this text has to come from the
    // repaint.
    EXPECT_TRUE(textShown(gfx(), 325, 325, "Detected Echoe(s) Hour: 3", BLACK));
    EXPECT_TRUE(textShown(gfx(), 370, 290, "128", BLUE));
    EXPECT_TRUE(textShown(gfx(), 325, 310, "Scan Time : 30s", BLACK));
}

// A handled key does not end the pass: code 17 turns the recording on and the click still opens
// the panel.
TEST_F(CommandsTest, AKeyAndAClickActInTheSamePass) {
    hold(0, 580, 30, 1);
    pass(17);  // Alt+W, and a click on "?"
    EXPECT_TRUE(app.recordRaw);
    EXPECT_TRUE(app.aboutShown);
}

// The file name is built from day, month, year and hour, two digits each: 05, 01, 04 and 14.
TEST_F(CommandsTest, RawSwitchTogglesTheRecordingAndItsMark) {
    pass(17);
    EXPECT_TRUE(app.recordRaw);
    EXPECT_EQ(app.keyCode, 32);
    EXPECT_TRUE(textShown(gfx(), 493, 231, "X", BLACK));
    EXPECT_TRUE(textShown(gfx(), 110, 75, "FILE in Progress \x10 05010414.RAW", BLACK));

    hold(0, 495, 235, 1);
    pass();
    EXPECT_FALSE(app.recordRaw);
    EXPECT_FALSE(textShown(gfx(), 493, 231, "X", BLACK));
    EXPECT_TRUE(textShown(gfx(), 110, 75, "Acquisition without recording in RAW  file", BLACK));
}

TEST_F(CommandsTest, ResetBacksUpAndClearsTheDayBeforeTheRestart) {
    std::string hours;
    for (int h = 0; h < 24; ++h) hours += std::to_string(h) + (h == 9 ? ";31\r\n" : ";?\r\n");
    drive.write("pelkorv7/datas/sta/05012004.sta", hours);
    app.hourCount = 17;
    app.tenMinuteCount = 5;
    app.tenMinuteSlot = 84;

    EXPECT_EQ(pass(19), Flow::ResetRestart);
    // The backup holds the hour's count since the last save too.
    std::string backedUp;
    for (int h = 0; h < 24; ++h)
        backedUp += std::to_string(h) + (h == 9 ? ";31\r\n" : h == 14 ? ";17\r\n" : ";?\r\n");
    EXPECT_EQ(drive.read("pelkorv7/datas/sta/05012004.$$$"), backedUp);
    const auto sta = readAllLines(drive.read("pelkorv7/datas/sta/05012004.sta"));
    ASSERT_EQ(sta.size(), 24u);
    EXPECT_EQ(sta[9], "9;?");
    EXPECT_EQ(sta[14], "14;0");
    const auto sht = readAllLines(drive.read("pelkorv7/datas/sht/05012004.sht"));
    EXPECT_EQ(sht[84], "84;0");
    EXPECT_EQ(sht[83], "83;?");
    EXPECT_EQ(app.hourCount, 0);
    EXPECT_EQ(app.tenMinuteCount, 0);
}

TEST_F(CommandsTest, SettingsAndTheHourlyFileFollowTheChanges) {
    const auto settings = [&] { return readAllLines(drive.read("pelkorv7/PK7.CFG")); };
    pass(60);
    ASSERT_EQ(settings().size(), 10u);
    EXPECT_EQ(settings()[2], "71");
    pass(67);
    EXPECT_EQ(settings()[3], "71");
    pass(63);
    EXPECT_EQ(settings()[7], "11");

    app.hourCount = 7;
    pass(9);
    EXPECT_EQ(settings()[9], "15");
    EXPECT_EQ(readAllLines(drive.read("pelkorv7/datas/sta/05012004.sta"))[14], "14;7");

    pass(17);
    EXPECT_EQ(settings()[4], "RAW");
    EXPECT_TRUE(app.rawFileOpen);
    EXPECT_TRUE(drive.exists("pelkorv7/datas/raw/05010414.RAW"));
    EXPECT_TRUE(drive.exists("pelkorv7/datas/ndx/05010414.NDX"));
    pass(17);
    EXPECT_EQ(settings()[4], "NO FILE");
    EXPECT_FALSE(app.rawFileOpen);
}

}  // namespace
}  // namespace pk7
