/*
 * Runs the COM port dialog on a test machine with scripted keys and clicks, then checks the
 * application state and the screen it leaves. A test first schedules its events by time; choose()
 * then runs choosePort until the dialog ends, and a capture shows the screen while it was open.
 * The endings differ in keyCode: 33 for a chosen port, 27 for quit, 19 for reset.
 * interfaceErrorStep comes before a dialog and leaves an explanation and a state that the next
 * choosePort continues from. Tests that loop call SetUp again, so that a round does not start from
 * the previous ending.
 */
#include "ui/port_dialog.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <vector>

#include "core/dialog_steps.h"
#include "platform/cp437.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/buttons.h"

namespace pk7 {
namespace {

using test::DialogTest;

constexpr std::string_view WELCOME_EN = "                Welcome in PELKOR V 7.1 DOS !";
constexpr std::string_view QUIT_HINT_EN = "                  or press 'QUIT' button";

class PortDialogTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        drive.write("pelkorv7/PK7.CFG", " \r\n");
        app.language = "GB";
        // The starting values differ on purpose from what the endings leave, for example 5129
        // against 0 samples, thresholds 12 and 34 against 70, and key code 32 against 33, so a
        // field that was not set shows up. "*" stands for no port chosen yet.
        app.comPortName = "*";
        app.samplingCount = 5129;
        app.scanTimeKnown = SCAN_TIME_KNOWN;
        app.highThreshold = 12;
        app.lowThreshold = 34;
        app.keyCode = 32;
    }

    // The dialog works on `app` through the parts, so its results are read from `app` afterwards.
    void choose() {
        // A retry comes only on a station nobody watches (the unattended tests).
        ASSERT_TRUE(runs([&] { (void)choosePort(pc, PortDialogParts::of(app)); }));
    }

    // What every ending leaves.
    void expectThresholdsReset() {
        EXPECT_EQ(app.scanTimeKnown, 0);
        EXPECT_EQ(app.highThreshold, 70);
        EXPECT_EQ(app.lowThreshold, 70);
    }
};

// Here x, y is the button's top left corner, and the pixel probed is the right end of its top
// edge: 230 + 42 = 272 for the first port button. That edge is white on a raised button and black
// on a pressed one.
bool raisedAt(const Graphics& g, int x, int y) {
    return g.pixel(x + 42, y) == WHITE;
}
// Not simply the opposite of raisedAt: where no button is drawn and the pixel is grey, both are
// false.
bool sunkenAt(const Graphics& g, int x, int y) {
    return g.pixel(x + 42, y) == BLACK;
}

TEST_F(PortDialogTest, FirstUseShowsTheWelcomeThePortButtonsAndBeeps) {
    // The reference is taken before the dialog runs, and the picture is made while choose() is
    // running, so `shown` may be read only after that call.
    const Graphics& shown = captureAt(0.5);
    bool pointerShown = false;
    doAt(0.5, [&] { pointerShown = vpc.input.pointerVisible(); });
    // Ends the dialog after the capture. Without a closing key it would go on waiting.
    keysAt(1, "\x1b");
    choose();
    EXPECT_TRUE(pointerShown);
    EXPECT_TRUE(test::textShown(shown, 110, 75, "Select COM port ?", BLACK));
    EXPECT_TRUE(test::textShown(shown, 90, 150, WELCOME_EN, RED));
    EXPECT_TRUE(
        test::textShown(shown, 90, 170, "                  For the first use please,", RED));
    EXPECT_TRUE(test::textShown(
        shown, 38, 190, "   Select the COM port where you connected the interface of PELKOR", RED));
    EXPECT_TRUE(test::textShown(shown, 90, 210, QUIT_HINT_EN, RED));
    for (int n = 1; n <= 4; ++n) {
        // The port buttons stand 50 pixels apart, at 230, 280, 330 and 380. The red digit starts
        // three cells of 8 pixels after the white "Com".
        const int x = 230 + 50 * (n - 1);
        EXPECT_TRUE(raisedAt(shown, x, 250)) << n;
        EXPECT_TRUE(test::textShown(shown, x + 6, 256, "Com", WHITE)) << n;
        EXPECT_TRUE(test::textShown(shown, x + 30, 256, std::string(1, char('0' + n)), RED)) << n;
    }
    EXPECT_TRUE(sunkenAt(shown, 415, 20)) << "Com pressed while the dialog is open";
    EXPECT_EQ(vpc.speaker.beepCount(), 1);
    // The pointer was put in the middle of the work area.
    EXPECT_EQ(vpc.input.read().x, 320);
}

TEST_F(PortDialogTest, FrenchFirstUseCarriesPelkorTwiceOnRow200) {
    app.language = "FR";
    const Graphics& shown = captureAt(0.5);
    keysAt(1, "\x1b");
    choose();
    EXPECT_TRUE(test::textShown(shown, 110, 75, "Sélection du Port COM ?"_cp437, BLACK));
    EXPECT_TRUE(
        test::textShown(shown, 90, 150, "              BIENVENUE dans PELKOR V 7.1 DOS !", RED));
    EXPECT_TRUE(test::textShown(shown, 90, 170,
                                "               Pour cette première utilisation"_cp437, RED));
    EXPECT_TRUE(test::textShown(
        shown, 38, 190,
        "Sélectionnez le 'port com' où vous avez connecté l'interface spéciale "_cp437, RED));
    EXPECT_TRUE(test::textShown(shown, 38, 200, "PELKOR ", RED));
    EXPECT_TRUE(test::textShown(shown, 300, 200, "PELKOR ", RED));
    // Row 210 is where the English texts have their hint about the QUIT button.
    EXPECT_EQ(test::countColour(shown, 30, 210, 608, 217, RED), 0) << "no English hint";
}

TEST_F(PortDialogTest, APortInUseGivesNoWelcome) {
    // A port base other than 0 is enough to suppress the welcome, although the port name is still
    // "*".
    app.portBase = 0x2F8;
    // Something left on the work area is cleared.
    pc.gfx.setFill(YELLOW);
    pc.gfx.fillRect(300, 150, 400, 160);
    const Graphics& shown = captureAt(0.5);
    keysAt(1, "\x1b");
    choose();
    EXPECT_TRUE(test::textShown(shown, 110, 75, "Select COM port ?", BLACK));
    // These rows take in the welcome lines at 150 and 170 but end above the QUIT hint at 210,
    // which is red too and must remain.
    EXPECT_EQ(test::countColour(shown, 30, 100, 608, 185, RED), 0);
    EXPECT_EQ(test::countColour(shown, 30, 100, 608, 356, YELLOW), 0);
    EXPECT_TRUE(test::textShown(shown, 90, 210, QUIT_HINT_EN, RED));
}

TEST_F(PortDialogTest, DigitKeysChooseTheirPort) {
    // The usual PC base addresses of COM1 to COM4, in port order and not in order of size.
    constexpr std::uint16_t BASES[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        SetUp();
        keysAt(1, std::string(1, char('0' + n)));
        choose();
        EXPECT_EQ(app.comPortName, "COM" + std::to_string(n));
        EXPECT_EQ(app.portBase, BASES[n - 1]);
        EXPECT_EQ(app.samplingCount, 0);
        EXPECT_EQ(app.keyCode, 33);
        EXPECT_EQ(app.mouseButtons, 0);
        expectThresholdsReset();
        for (int m = 1; m <= 4; ++m) {
            const int x = 230 + 50 * (m - 1);
            // The button of the chosen port stays pressed after the dialog has closed, and the
            // other three are raised.
            EXPECT_EQ(sunkenAt(pc.gfx, x, 250), m == n) << "button " << m;
        }
        EXPECT_TRUE(raisedAt(pc.gfx, 415, 20)) << "Com released";
        EXPECT_TRUE(test::allColour(pc.gfx, 110, 65, 608, 85, LIGHT_GREY)) << "status cleared";
        EXPECT_FALSE(vpc.input.pointerVisible());
        EXPECT_EQ(pc.gfx.drawColor(), LIGHT_GREY);
    }
}

struct ClickCase {
    int x, y;
    const char* port;  // nullptr: nothing chosen
};

// The edges of the click rectangle do not count. The button drawn at 230,250 takes x 231 to 269
// and y 251 to 269; the others are shifted by 50 each, so the fourth takes 381 to 419 and a click
// at 420 misses.
TEST_F(PortDialogTest, ClicksInsideTheClickRectangleChooseAndOthersDoNot) {
    constexpr ClickCase CASES[] = {
        {231, 251, "COM1"},
        {269, 269, "COM1"},
        {250, 260, "COM1"},
        {281, 260, "COM2"},
        {319, 260, "COM2"},
        {350, 260, "COM3"},
        {419, 269, "COM4"},
        // The drawn button reaches x 272; the click rectangle ends at 269.
        {271, 260, nullptr},
        {270, 260, nullptr},
        {272, 260, nullptr},
        {230, 260, nullptr},
        {250, 250, nullptr},
        {250, 270, nullptr},
        {420, 260, nullptr},
        {275, 260, nullptr},
    };
    for (const ClickCase& c : CASES) {
        SCOPED_TRACE(testing::Message() << "click at " << c.x << "," << c.y);
        SetUp();
        clickAt(1, c.x, c.y);
        // Closes the dialog in the rounds where the click hits nothing. There the ending is the
        // one of a quit, with " " as port and key code 27.
        keysAt(2, "\x1b");
        choose();
        if (c.port != nullptr) {
            EXPECT_EQ(app.comPortName, c.port);
            EXPECT_EQ(app.keyCode, 33);
            EXPECT_LT(elapsedS(), 2) << "ended at the click, before the Esc";
            // The Esc can still be read here, so the dialog did not consume it.
            EXPECT_EQ(vpc.input.readKey(), 27);
        } else {
            EXPECT_EQ(app.comPortName, " ");
            EXPECT_EQ(app.keyCode, 27);
        }
    }
}

TEST_F(PortDialogTest, QuitByKeyOrClick) {
    // "-" has code 45, the second of the two bytes that Alt+X sends, and therefore quits on its
    // own as well.
    const std::string keys[] = {"\x1b", test::ALT_X, test::ALT_Q, "-"};
    for (const std::string& k : keys) {
        SCOPED_TRACE(testing::PrintToString(k));
        SetUp();
        keysAt(elapsedS() + 1, k);
        choose();
        // Quitting replaces the "*" by a single space, so the two states can be told apart
        // afterwards.
        EXPECT_EQ(app.comPortName, " ");
        EXPECT_EQ(app.keyCode, 27);
        EXPECT_EQ(app.portBase, 0);
        expectThresholdsReset();
        EXPECT_TRUE(sunkenAt(pc.gfx, 175, 20));
        EXPECT_TRUE(test::textShown(pc.gfx, 180, 26, "Q", RED));
    }
    SetUp();
    // One pixel inside the corner of the Quit button at 175,20.
    clickAt(elapsedS() + 1, 176, 21);
    choose();
    EXPECT_EQ(app.comPortName, " ");
    EXPECT_EQ(app.keyCode, 27);
    EXPECT_EQ(app.mouseButtons, 0);
}

TEST_F(PortDialogTest, AltXIsReadAsZeroThenFortyFiveAndEndsAsQuit) {
    // The 0 is read in one pass and does nothing; 45 is read in the next and acts after it.
    keysAt(1, std::string(1, '\0'));
    keysAt(2, "-");
    // This key would choose COM1 if the dialog were still open at 3 s. A port name of " " and an
    // end before 3 s show that the 45 had already closed it.
    keysAt(3, "1");
    choose();
    EXPECT_EQ(app.comPortName, " ");
    EXPECT_EQ(app.keyCode, 27);
    EXPECT_LT(elapsedS(), 3);
}

// Unlike a quit, a reset also blanks the language and leaves the top row with Reset and Stop
// pressed and Start released. Key and click must end alike, including mouseButtons back at 0.
TEST_F(PortDialogTest, ResetByKeyOrClick) {
    for (bool byClick : {false, true}) {
        SCOPED_TRACE(byClick ? "click" : "Alt+R");
        SetUp();
        if (byClick) {
            clickAt(elapsedS() + 1, 510, 30);
        } else {
            keysAt(elapsedS() + 1, test::ALT_R);
        }
        choose();
        EXPECT_EQ(app.comPortName, " ");
        EXPECT_EQ(app.language, " ");
        EXPECT_EQ(app.keyCode, 19);
        EXPECT_EQ(app.mouseButtons, 0);
        expectThresholdsReset();
        EXPECT_TRUE(sunkenAt(pc.gfx, 495, 20)) << "Reset pressed";
        EXPECT_TRUE(test::textShown(pc.gfx, 497, 26, "R", RED));
        EXPECT_TRUE(sunkenAt(pc.gfx, 335, 20)) << "Stop pressed";
        EXPECT_TRUE(raisedAt(pc.gfx, 255, 20)) << "Start released";
        EXPECT_FALSE(vpc.input.pointerVisible());
    }
}

TEST_F(PortDialogTest, StartStopAndComOnlyBeep) {
    keysAt(1, test::ALT_S);
    keysAt(2, test::ALT_T);
    keysAt(3, test::ALT_C);
    clickAt(4, 270, 30);
    clickAt(5, 350, 30);
    clickAt(6, 430, 30);
    keysAt(7, "\x1b");
    choose();
    // One beep for opening the dialog, then one for each of the three keys and three clicks. None
    // of them closes it; the Esc does.
    EXPECT_EQ(vpc.speaker.beepCount(), 1 + 6);
    EXPECT_EQ(app.comPortName, " ");
}

// A held mouse button is read anew on each pass and is not taken as a single click, so the beep
// repeats: seven passes see it over Com. Moving the pointer to 320,300 takes it off the button
// before the Esc.
TEST_F(PortDialogTest, AButtonHeldOverComBeepsOnEveryPass) {
    holdAt(1, 430, 30, 1);
    moveAt(2, 320, 300);
    keysAt(3, "\x1b");
    choose();
    EXPECT_EQ(vpc.speaker.beepCount(), 1 + 7);
}

// A key code of 27 or 45 on entry makes choosePort return at once. It neither beeps nor shows the
// dialog, and port name, key code and sample count keep their values.
TEST_F(PortDialogTest, EnteringWithAPendingExitOnlyPressesComAndResetsTheThresholds) {
    for (std::uint8_t pending : {27, 45}) {
        SCOPED_TRACE(int{pending});
        SetUp();
        app.keyCode = pending;
        const Graphics before = pc.gfx;
        choose();
        EXPECT_EQ(app.comPortName, "*");
        EXPECT_EQ(app.keyCode, pending);
        expectThresholdsReset();
        EXPECT_EQ(app.samplingCount, 5129);
        EXPECT_EQ(vpc.speaker.beepCount(), 0);
        EXPECT_TRUE(sunkenAt(pc.gfx, 415, 20));
        // Together the two areas cover the screen except the part of the top rows from x 415 on,
        // where the Com button changes.
        EXPECT_TRUE(test::sameArea(pc.gfx, before, 0, 45, 639, 479));
        EXPECT_TRUE(test::sameArea(pc.gfx, before, 0, 0, 414, 44));
    }
}

TEST_F(PortDialogTest, InterfaceErrorExplainsEmptiesTheSettingsAndAwaitsAPort) {
    app.comPortName = "COM1";
    app.portBase = 0x3F8;
    interfaceErrorStep(pc, PortDialogParts::of(app));
    // The settings file is left in place but empty, so the failed port is no longer stored in it.
    EXPECT_EQ(drive.read("pelkorv7/PK7.CFG"), "");
    EXPECT_EQ(app.comPortName, "*");
    EXPECT_EQ(app.portBase, PORT_ERROR_MARK);
    EXPECT_EQ(app.samplingCount, 0);
    // 33 also matters for what follows: with 27 or 45 the next choosePort would return without
    // opening the dialog.
    EXPECT_EQ(app.keyCode, 33);
    EXPECT_EQ(app.mouseButtons, 0);
    EXPECT_EQ(vpc.speaker.beepCount(), 1);
    EXPECT_TRUE(vpc.input.pointerVisible());
    EXPECT_TRUE(
        test::textShown(pc.gfx, 90, 110, "                ERROR !  in PELKOR V 7.1 DOS !", RED));
    EXPECT_TRUE(test::textShown(pc.gfx, 38, 130, "NO INTERFACE on your COM port ?", RED));
    EXPECT_TRUE(test::textShown(pc.gfx, 38, 150, "NF signal is too low ?", RED));
    EXPECT_TRUE(
        test::textShown(pc.gfx, 38, 170, "Your COMPUTER is too fast (Up to 300 Mhz) ?", RED));
    EXPECT_TRUE(test::textShown(pc.gfx, 90, 210, QUIT_HINT_EN, RED));
    EXPECT_TRUE(raisedAt(pc.gfx, 415, 20)) << "Com released";
    EXPECT_TRUE(test::allColour(pc.gfx, 110, 65, 608, 85, LIGHT_GREY)) << "status cleared";
    for (int n = 1; n <= 4; ++n) EXPECT_TRUE(raisedAt(pc.gfx, 230 + 50 * (n - 1), 250));
}

// After an interface error choosePort must not clear the work area as it does for a port in use,
// or the user would lose the explanation while choosing again. The status line says that there was
// an error instead of asking for the port.
TEST_F(PortDialogTest, AfterTheInterfaceErrorTheNextChoiceKeepsTheExplanation) {
    for (const char* language : {"GB", "FR"}) {
        SCOPED_TRACE(language);
        SetUp();
        app.language = language;
        interfaceErrorStep(pc, PortDialogParts::of(app));
        const Graphics afterError = pc.gfx;
        // The times are counted from the present moment, because rounds and the error step come
        // before this dialog.
        const Graphics& shown = captureAt(elapsedS() + 0.5);
        keysAt(elapsedS() + 1, "2");
        choose();
        // The work area is as the error left it: no clearing, no welcome.
        EXPECT_TRUE(test::sameArea(shown, afterError, 30, 100, 608, 356));
        EXPECT_TRUE(
            test::textShown(shown, 110, 75, pick({"ERREUR !", "ERROR !"}, language), BLACK));
        EXPECT_EQ(app.comPortName, "COM2");
        EXPECT_EQ(app.portBase, 0x2F8);
    }
    // Relies on "FR" being the last round: the screen still holds its French explanation, even
    // after a port was chosen.
    EXPECT_TRUE(test::textShown(
        pc.gfx, 38, 130, "Soit il n'y à pas d'interface sur le port com choisi ?"_cp437, RED));
    EXPECT_TRUE(test::textShown(pc.gfx, 38, 200, "PELKOR  où pressez le bouton 'QUIT'"_cp437, RED));
}

// Nobody watches: after the interface error the dialog puts the failed port back in the
// settings and returns the retry, so that its caller stores them before the pause; the file is
// not the dialog's to write.
TEST_F(PortDialogTest, UnattendedTheRetryIsReturnedAndTheWaitThenChoosesThePort) {
    std::ostringstream notices;
    app.comPortName = "COM2";
    app.portBase = 0x2F8;
    interfaceErrorStep(pc, PortDialogParts::of(app));
    // Set after the error step, so it is the dialog that finds the station unattended and returns
    // a retry instead of waiting for a person.
    pc.unattendedNotices = &notices;
    app.portRetries = 2;
    std::optional<PortRetry> retry;
    ASSERT_TRUE(runs([&] { retry = choosePort(pc, PortDialogParts::of(app)); }));
    ASSERT_TRUE(retry.has_value());
    EXPECT_EQ(retry->port, "COM2");
    EXPECT_EQ(retry->pauseS, 60);
    EXPECT_EQ(app.portRetries, 3);
    // The error step had put "*" here. The dialog restores the name so that the caller can store
    // it before the pause.
    EXPECT_EQ(app.comPortName, "COM2");
    EXPECT_EQ(app.samplingCount, 0);
    EXPECT_EQ(app.highThreshold, 70);
    EXPECT_EQ(app.lowThreshold, 70);
    EXPECT_EQ(drive.read("pelkorv7/PK7.CFG"), "");
    EXPECT_EQ(notices.str(), "");
    EXPECT_LT(elapsedS(), 1) << "no pause before the caller stored the settings";

    // The second half of the retry: it writes the notice, waits out the pause and then applies the
    // port as if it had been chosen, with base 0x2F8 and key code 33.
    ASSERT_TRUE(runs([&] { retryFailedPort(pc, PortDialogParts::of(app), *retry); }));
    EXPECT_GE(elapsedS(), 60);
    EXPECT_NE(notices.str().find("trying COM2 again in 60 s"), std::string::npos) << notices.str();
    EXPECT_EQ(app.portBase, 0x2F8);
    EXPECT_EQ(app.keyCode, 33);
    expectThresholdsReset();
    EXPECT_EQ(drive.read("pelkorv7/PK7.CFG"), "");
    // `notices` belongs to this test, so `pc` must not keep a pointer to it.
    pc.unattendedNotices = nullptr;
}

TEST_F(PortDialogTest, ApplyPortChoiceWithoutAPortOnlyReleasesAndClears) {
    app.comPortName = "*";
    app.portBase = 0x3E8;
    drawPortButtons(pc.gfx, app.images);
    // Drawn pressed beforehand, so that the release can be seen at the end.
    drawComButton(pc.gfx, app.images, ButtonLook::Pressed);
    applyPortChoice(pc, PortDialogParts::of(app));
    // With "*" there is no port to look up and the old base stays. The sample count and the key
    // code are still set as after a choice.
    EXPECT_EQ(app.portBase, 0x3E8);
    EXPECT_EQ(app.samplingCount, 0);
    EXPECT_EQ(app.keyCode, 33);
    for (int n = 1; n <= 4; ++n) EXPECT_TRUE(raisedAt(pc.gfx, 230 + 50 * (n - 1), 250));
    EXPECT_TRUE(raisedAt(pc.gfx, 415, 20));
}

}  // namespace
}  // namespace pk7
