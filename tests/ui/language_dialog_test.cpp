/*
 * Drives the language dialog with keys and clicks set for given virtual times, then checks the
 * chosen language, the key code, the port name and the screen it leaves behind. The dialog blocks
 * until it ends, so a test schedules its input first and calls choose() afterwards. Each schedule
 * includes something that ends the dialog; otherwise the fixture's time limit turns the wait into
 * a failure. The clock runs on from one dialog to the next, so tests that open it repeatedly add
 * their delays to elapsedS().
 */
#include "ui/language_dialog.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "tests/ui/dialog_fixture.h"

namespace pk7 {
namespace {

using test::DialogTest;

class LanguageDialogTest : public DialogTest {
  protected:
    void choose() {
        // The dialog gets its parts from `app`, so results are read there. A failed ASSERT returns
        // only from this helper; the calling test goes on.
        ASSERT_TRUE(runs([&] { chooseLanguage(pc, LanguageDialogParts::of(app)); }));
    }

    // The state every ending leaves.
    void expectLeftClean() {
        EXPECT_TRUE(test::allColour(pc.gfx, 30, 100, 608, 356, CYAN)) << "work area not cyan";
        EXPECT_FALSE(vpc.input.pointerVisible());
        EXPECT_EQ(pc.gfx.drawColor(), WHITE);
    }
};

TEST_F(LanguageDialogTest, DrawsTheInstructionsAndBothFlags) {
    // The reference points to an image that stays empty until the clock reaches 0.5 s inside
    // choose(). The Esc must therefore come later than the capture.
    const Graphics& shown = captureAt(0.5);
    keysAt(1, "\x1b");
    choose();

    EXPECT_TRUE(test::textShown(
        shown, 50, 150, "Choisissez votre Langue ?              Choice your Language ?", BLACK));
    EXPECT_TRUE(test::textShown(shown, 50, 280,
                                "      Pressez <F>                         Press <G> Key ", BLACK));
    EXPECT_TRUE(test::textShown(
        shown, 50, 300, "où cliquez sur le drapeau                or Click on Flag"_cp437, BLACK));
    // The tricolour covers its black outline completely.
    EXPECT_TRUE(test::allColour(shown, 100, 200, 124, 240, BLUE));
    EXPECT_TRUE(test::allColour(shown, 125, 200, 149, 240, WHITE));
    EXPECT_TRUE(test::allColour(shown, 150, 200, 175, 240, RED));
    EXPECT_EQ(shown.pixel(99, 220), CYAN);
    EXPECT_EQ(shown.pixel(176, 220), CYAN);

    // The union flag: red cross bars edged in white, red diagonals through the corners, blue
    // field between them.
    EXPECT_TRUE(test::allColour(shown, 430, 200, 445, 240, RED));
    EXPECT_TRUE(test::allColour(shown, 400, 215, 475, 225, RED));
    // The sampled rows skip 214 to 226, where the horizontal bar and its white edges cross this
    // column. The columns sampled below avoid the vertical bar in the same way.
    for (int y : {200, 213, 227, 240}) EXPECT_EQ(shown.pixel(429, y), WHITE) << y;
    for (int x : {400, 410, 465, 475}) EXPECT_EQ(shown.pixel(x, 214), WHITE) << x;
    for (int x : {400, 410, 465, 475}) EXPECT_EQ(shown.pixel(x, 226), WHITE) << x;
    for (auto [x, y] : {std::pair{400, 200}, {475, 240}, {400, 240}, {475, 200}})
        EXPECT_EQ(shown.pixel(x, y), RED) << x << "," << y;
    for (auto [x, y] : {std::pair{415, 200},
                        {400, 210},
                        {460, 200},
                        {475, 210},
                        {415, 240},
                        {400, 230},
                        {460, 240},
                        {475, 230}})
        EXPECT_EQ(shown.pixel(x, y), BLUE) << x << "," << y;
    // The flag has 76 x 41 = 3116 pixels. Asking for over 800 blue ones catches a field mostly
    // painted over, which the few points above could miss.
    EXPECT_GT(test::countColour(shown, 400, 200, 475, 240, BLUE), 800);
    EXPECT_EQ(shown.pixel(399, 220), CYAN);
    EXPECT_EQ(shown.pixel(476, 220), CYAN);
}

struct ClickCase {
    int x, y;
    const char* language;  // nullptr: nothing chosen
};

TEST_F(LanguageDialogTest, AClickOnAFlagOrItsEdgeChoosesAndOnePixelOutsideDoesNot) {
    // Flag edges are inclusive: columns 100 to 175 and 400 to 475, rows 200 to 240. The nullptr
    // cases lie one pixel beyond an edge.
    constexpr ClickCase CASES[] = {
        {100, 200, "FR"},    {175, 240, "FR"},    {100, 240, "FR"},    {175, 200, "FR"},
        {137, 220, "FR"},    {400, 200, "GB"},    {475, 240, "GB"},    {400, 240, "GB"},
        {475, 200, "GB"},    {437, 220, "GB"},    {176, 220, nullptr}, {99, 220, nullptr},
        {399, 220, nullptr}, {476, 220, nullptr}, {137, 199, nullptr}, {137, 241, nullptr},
        {437, 199, nullptr}, {437, 241, nullptr},
    };
    for (const ClickCase& c : CASES) {
        SCOPED_TRACE(testing::Message() << "click at " << c.x << "," << c.y);
        // Clears the language and key code of the previous case, which could otherwise pass for a
        // result of this one.
        app = AppState{};
        app.language = LANGUAGE_UNSET;
        const double t = elapsedS();
        clickAt(t + 1, c.x, c.y);
        keysAt(t + 2, "\x1b");
        choose();
        if (c.language != nullptr) {
            EXPECT_EQ(app.language, c.language);
            EXPECT_EQ(app.keyCode, 42);
            EXPECT_EQ(app.mouseButtons, 0);
            EXPECT_LT(elapsedS(), t + 2) << "ended at the click, before the Esc";
            // After a hit the Esc is still unread. Reading it here proves that and keeps it from
            // ending the next case's dialog.
            EXPECT_EQ(vpc.input.readKey(), 27);
        } else {
            EXPECT_EQ(app.language, LANGUAGE_UNSET);
            EXPECT_EQ(app.keyCode, 27);
        }
        EXPECT_EQ(app.comPortName, "");
        expectLeftClean();
    }
}

TEST_F(LanguageDialogTest, RightOrBothButtonsOnAFlagDoNothing) {
    holdAt(1, 120, 220, 2);
    // The pointer moves away with no button down, so each hold starts as a new press.
    moveAt(1.5, 300, 300);
    holdAt(2, 420, 220, 3);
    moveAt(2.5, 300, 300);
    holdAt(3, 190, 30, 2);  // Quit
    moveAt(3.5, 300, 300);
    keysAt(4, "\x1b");
    choose();
    EXPECT_EQ(app.language, LANGUAGE_UNSET);
    EXPECT_EQ(app.keyCode, 27);
    // Quit also leaves key code 27, so only the port name, which Quit sets to a space, shows that
    // it was not triggered.
    EXPECT_EQ(app.comPortName, "");
}

struct KeyCase {
    std::string keys;
    const char* language;
    int keyCode;
};

TEST_F(LanguageDialogTest, KeysChooseOrEndTheScreen) {
    // Alt+X arrives as 0 and then 45, and 45 is also the code of "-", so both end the dialog with
    // the same key code. In the last case x, q, 1 and Enter are passed over until the g.
    const KeyCase CASES[] = {
        {"f", "FR", 102},
        {"F", "FR", 70},
        {"g", "GB", 103},
        {"G", "GB", 71},
        {"\x1b", LANGUAGE_UNSET, 27},
        {test::ALT_X, LANGUAGE_UNSET, 45},
        {test::ALT_Q, LANGUAGE_UNSET, 16},
        {"-", LANGUAGE_UNSET, 45},
        // Alt+G is 0 then 34: neither chooses; only the Esc after it ends the screen.
        {test::extendedKey(34) + "\x1b", LANGUAGE_UNSET, 27},
        {"xq1\rg", "GB", 103},
    };
    for (const KeyCase& c : CASES) {
        SCOPED_TRACE(testing::Message() << "keys " << testing::PrintToString(c.keys));
        app = AppState{};
        app.language = LANGUAGE_UNSET;
        keysAt(elapsedS() + 1, c.keys);
        choose();
        EXPECT_EQ(app.language, c.language);
        EXPECT_EQ(app.keyCode, c.keyCode);
        EXPECT_EQ(app.comPortName, "");
        EXPECT_FALSE(vpc.input.keyPressed()) << "every key read";
        expectLeftClean();
    }
}

TEST_F(LanguageDialogTest, QuitButtonBlanksThePortAndEndsWithEsc) {
    app.comPortName = "COM2";
    const Graphics& before = captureAt(0.5);
    clickAt(1, 190, 30);
    choose();
    EXPECT_EQ(app.language, LANGUAGE_UNSET);
    EXPECT_EQ(app.keyCode, 27);
    // A single space, not an empty string: this is how Quit differs from Esc, which leaves the
    // name alone.
    EXPECT_EQ(app.comPortName, " ");
    EXPECT_EQ(app.mouseButtons, 0);
    expectLeftClean();
    // Quit shows pressed: sunken face, Q one pixel left of its released place.
    EXPECT_EQ(before.pixel(175 + 42, 20), WHITE);
    EXPECT_EQ(pc.gfx.pixel(175 + 42, 20), BLACK);
    EXPECT_TRUE(test::textShown(pc.gfx, 180, 26, "Q", RED));
    EXPECT_TRUE(test::textShown(pc.gfx, 190, 26, "uit", WHITE));
}

TEST_F(LanguageDialogTest, QuitZoneEndsOnePixelInsideTheDrawnButton) {
    // One point on each side of the zone, which spans columns 176 to 215 and rows 21 to 39. The
    // button is drawn to column 217, so 216 is still on it and yet does not count.
    for (auto [x, y] : {std::pair{175, 30}, {216, 30}, {190, 20}, {190, 40}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        app.comPortName = "";
        clickAt(elapsedS() + 1, x, y);
        // Ends the dialog when the click missed. Key code 103 then proves that the g was read and
        // Quit was not.
        keysAt(elapsedS() + 2, "g");
        choose();
        EXPECT_EQ(app.comPortName, "");
        EXPECT_EQ(app.keyCode, 103);
    }
    clickAt(elapsedS() + 1, 176, 21);
    choose();
    EXPECT_EQ(app.comPortName, " ");
}

TEST_F(LanguageDialogTest, AButtonHeldOverStartBeepsOnEveryPass) {
    holdAt(1, 270, 30, 1);
    moveAt(2, 300, 300);
    keysAt(3, "\x1b");
    choose();
    // Each pass is one beep of 150 ms plus two polls, so a second of holding gives 7 passes.
    EXPECT_EQ(vpc.speaker.beepCount(), 7);
    // Six beeps take at least 900 ms, so the seventh can start before the release at 2 s; an
    // eighth would start after 1050 ms.
    EXPECT_EQ(beepsBetween(0, 2.1), 7) << "none after the release";
    EXPECT_EQ(app.language, LANGUAGE_UNSET);
}

TEST_F(LanguageDialogTest, OneClickOnEachOtherButtonBeepsOnce) {
    clickAt(1, 510, 30);  // Reset
    clickAt(2, 270, 30);  // Start
    clickAt(3, 350, 30);  // Stop
    clickAt(4, 430, 30);  // Com
    clickAt(5, 580, 30);  // ? (no zone here)
    keysAt(6, "\x1b");
    choose();
    EXPECT_EQ(vpc.speaker.beepCount(), 4);
    EXPECT_EQ(app.keyCode, 27);
}

TEST_F(LanguageDialogTest, DrawingAgainStartsFromScratch) {
    const Graphics& first = captureAt(0.5);
    keysAt(1, "f");
    choose();
    const Graphics& second = captureAt(elapsedS() + 0.5);
    keysAt(elapsedS() + 1, "g");
    choose();
    EXPECT_EQ(app.language, "GB");
    // Remains of the first dialog would show up as a difference. The colour check after it rules
    // out two equally empty captures.
    EXPECT_TRUE(test::sameArea(first, second, 30, 100, 608, 356));
    EXPECT_TRUE(test::allColour(second, 100, 200, 124, 240, BLUE));
}

}  // namespace
}  // namespace pk7
