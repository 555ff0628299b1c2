/*
 * Drives the observer form with scripted keys, clicks and screen captures on a timed clock, then
 * checks the file it writes, the pixels it draws, its beeps and the key code it leaves. The usual
 * path is to adjust a FormKeys, register captures and extra events, and call fill, which schedules
 * the sixteen batches and runs the form to its end. Captures and callbacks get their content
 * during that run, so they are registered before it and examined after it. Loops over cases call
 * SetUp by hand so that each case starts afresh. An observer file still equal to UNSAVED shows
 * that nothing was written.
 */
#include "ui/observer_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/dialog_steps.h"
#include "platform/cp437.h"
#include "tests/ui/dialog_fixture.h"

namespace pk7 {
namespace {

using test::ALT_Q;
using test::ALT_R;
using test::ALT_S;
using test::ALT_X;
using test::DialogTest;
using test::extendedKey;

// The keys of each of the sixteen steps; by default a complete, valid description. Step k
// (1-based) gets its keys k seconds after the start.
struct FormKeys {
    std::array<std::string, 16> steps = {
        "Dupont\r", "Anne\r",   "France\r",  "Lyon\r",      "0045030\r", "\r",
        "454512\r", "\r",       "50 MHz\r",  "Yagi 3 el\r", "045\r",     "10\r",
        "none\r",   "FT 817\r", "486 DX2\r", ALT_S,
    };
    // Returns a reference so that a test can overwrite a batch or read the default before
    // replacing it. k must lie in 1 to 16, as the index is not checked.
    std::string& step(int k) { return steps[static_cast<std::size_t>(k - 1)]; }
};

// The file written for the default keys, with `values` replacing lines by number.
std::string expectedFile(std::vector<std::pair<int, std::string>> values = {}) {
    std::vector<std::string> lines = {
        "[FIRST NAME]",
        "Anne",
        "[NAME]",
        "Dupont",
        "[COUNTRY]",
        "France",
        "[CITY]",
        "Lyon",
        "[LONGITUDE Deg]",
        "004",
        "[LONGITUDE MN]",
        "50",
        "[LONGITUDE Sec]",
        "30",
        "[LONGITUDE +/-]",
        "-",
        "[LATITUDE Deg]",
        "45",
        "[LATITUDE MN]",
        "45",
        "[LATITUDE Sec]",
        "12",
        "[LATITUDE +/-]",
        "+",
        "[FREQUENCY]",
        "50 MHz",
        "[ANTENNA]",
        "Yagi 3 el",
        "[AZIMUT Deg]",
        "045",
        "[ELEVATION Deg]",
        "10",
        "[PRE-AMPLIFIER]",
        "none",
        "[RECEIVER]",
        "FT 817",
        "[OBSERVING METHOD]",
        "Pelkor v 7.1 Software",
        "[REMARKS]",
        "486 DX2",
    };
    for (auto& [line, value] : values) lines[static_cast<std::size_t>(line - 1)] = value;
    std::string text;
    // The last line gets its CR LF too, so the comparison also covers the end of the file.
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}

// Value line `n` (1-based) of a file of CR LF lines.
std::string fileLine(const std::string& file, int n) {
    std::size_t pos = 0;
    // Steps over n - 1 line ends; for n = 4 it passes three and lands on the name. The file must
    // have at least n lines, because a failed search is not detected here.
    for (int i = 1; i < n; ++i) pos = file.find("\r\n", pos) + 2;
    return file.substr(pos, file.find("\r\n", pos) - pos);
}

constexpr const char* OBSERVER_PATH = "pelkorv7/OBSERVER.CFG";
// A text the form never produces, put in the file beforehand; finding it again means no save took
// place.
const std::string UNSAVED = "left as it was\r\n";

class ObserverFormTest : public DialogTest {
  protected:
    // Also called directly at the start of each case inside a loop. It puts the language back to
    // GB, so a case in another language has to set it afterwards.
    void SetUp() override {
        DialogTest::SetUp();
        app.language = "GB";
        drive.write(OBSERVER_PATH, UNSAVED);
    }

    // Runs the form over the keys; the file it wrote.
    std::string fill(const FormKeys& keys) {
        // An empty batch types nothing, which lets a test leave a step waiting or feed it through
        // its own keysAt or clickAt calls. Those extra events must be registered before fill,
        // since the form runs to its end on the next line.
        for (int k = 1; k <= 16; ++k) keysAt(k, keys.steps[static_cast<std::size_t>(k - 1)]);
        EXPECT_TRUE(runs([&] { observerFormStep(pc, ObserverFormParts::of(app)); }));
        return drive.read(OBSERVER_PATH);
    }
    // The screen once step k's keys have been handled.
    const Graphics& afterStep(int k) { return captureAt(k + 0.5); }
    // The window closes at k + 0.9, before the next batch arrives at k + 1, so a beep is charged
    // to the step that caused it. It is meaningful once the form has run.
    int beepsDuringStep(int k) { return beepsBetween(k, k + 0.9); }
};

TEST_F(ObserverFormTest, ACompleteFormWritesTheFileByteExactAndLeavesTheWorkAreaGrey) {
    EXPECT_EQ(fill(FormKeys{}), expectedFile());
    // 31 is the code Alt+S leaves behind, where leaving with Alt+X gives 45 and with Alt+Q 16.
    EXPECT_EQ(app.keyCode, 31);
    EXPECT_EQ(app.observer.name, "Dupont");
    EXPECT_EQ(app.observer.firstName, "Anne");
    EXPECT_EQ(app.observer.remarks, "486 DX2");
    EXPECT_TRUE(test::allColour(pc.gfx, 30, 100, 608, 356, LIGHT_GREY));
    EXPECT_EQ(pc.gfx.drawColor(), LIGHT_GREY);
    EXPECT_FALSE(vpc.input.pointerVisible());
    EXPECT_EQ(vpc.speaker.beepCount(), 0);
}

// The form only asks: it returns the outcome with the description filled and the form still
// on screen, and leaves the observer file to its caller.
TEST_F(ObserverFormTest, TheFormReturnsItsOutcomeAndWritesNoFile) {
    struct Case {
        const char* name;
        int lastStep;
        std::string lastKeys;
        FormOutcome outcome;
    };
    const Case cases[] = {
        {"saved", 16, ALT_S, FormOutcome::Saved},
        {"quit in the name", 1, "Dup" + ALT_X, FormOutcome::Quit},
        {"quit at the save step", 16, ALT_Q, FormOutcome::Quit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        app.keyCode = 0;  // not the exit key the case before ended with
        FormKeys keys;
        keys.step(c.lastStep) = c.lastKeys;
        // Batches after the last step are not scheduled, because the form returns during that
        // step.
        for (int k = 1; k <= c.lastStep; ++k)
            keysAt(k, keys.steps[static_cast<std::size_t>(k - 1)]);
        // Starts empty, so an outcome that was never assigned cannot pass for one of the expected
        // values.
        std::optional<FormOutcome> outcome;
        ASSERT_TRUE(runs([&] { outcome = editObserver(pc, ObserverFormParts::of(app)); }));
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(drive.read(OBSERVER_PATH), UNSAVED);
        EXPECT_EQ(app.observer.observingMethod, "");
        EXPECT_GT(test::countColour(pc.gfx, 30, 100, 608, 356, LIGHT_BLUE), 0)
            << "the form is still shown";
    }
    // The last case typed every entry before it quit, so the description is filled although the
    // outcome was Quit.
    EXPECT_EQ(app.observer.name, "Dupont");
    closeObserverForm(pc.gfx, app);
    EXPECT_TRUE(test::allColour(pc.gfx, 30, 100, 608, 356, LIGHT_GREY));
    // The last case ended on Alt+Q and no Alt+S was typed in it, so this 31 is set by
    // closeObserverForm itself.
    EXPECT_EQ(app.keyCode, 31);
}

TEST_F(ObserverFormTest, DrawsTheFormWithItsBoxesDiscsAndDisabledSave) {
    // Half a second is before the first batch at second 1, so this is the untouched form. The
    // picture is filled in while the form runs inside fill.
    const Graphics& form = captureAt(0.5);
    fill(FormKeys{});
    EXPECT_EQ(form.pixel(31, 101), LIGHT_BLUE);
    EXPECT_TRUE(test::allColour(form, 40, 105, 600, 107, WHITE));
    EXPECT_TRUE(test::textShown(form, 45, 110, "Help line", BLACK));
    EXPECT_TRUE(test::textShown(form, 200, 110, "Please fill the form below", BLACK));
    EXPECT_TRUE(test::textShown(form, 40, 140, "NAME :", BLACK));
    EXPECT_TRUE(test::textShown(form, 95, 140, "_", BLACK));
    EXPECT_TRUE(test::textShown(form, 40, 220, "LONGITUDE  : DD.MMSS", BLACK));
    EXPECT_TRUE(test::textShown(form, 260, 220, "W", BLACK));
    EXPECT_TRUE(test::textShown(form, 40, 240, "LATITUDE   : DD.MMSS", BLACK));
    EXPECT_TRUE(test::textShown(form, 165, 300, "DDD", BLACK));
    EXPECT_TRUE(test::textShown(form, 235, 300, "DD", BLACK));
    EXPECT_TRUE(test::textShown(form, 40, 340, "RECEIVER   :", BLACK));
    // Yellow boxes: corners and the pixels the label colon leaves.
    for (auto [x, y] : {std::pair{90, 135},
                        {310, 150},
                        {460, 135},
                        {600, 150},
                        {140, 155},
                        {208, 230},
                        {200, 250},
                        {160, 295},
                        {190, 310},
                        {230, 295},
                        {255, 310},
                        {450, 350},
                        {140, 335}})
        EXPECT_EQ(form.pixel(x, y), YELLOW) << x << "," << y;
    // One pixel outside the name box, whose left edge is 90, and below one outside the longitude
    // box, whose right edge is 208; together with the yellow corners these fix the box edges.
    EXPECT_EQ(form.pixel(89, 135), LIGHT_BLUE);
    EXPECT_EQ(form.pixel(209, 230), LIGHT_BLUE);
    // Discs: white with the black dot on East and North.
    for (auto [x, y] : {std::pair{230, 223}, {280, 223}, {230, 243}, {280, 243}}) {
        // The disc reaches 5 pixels from its centre and the form colour starts at 6. The dot
        // inside it reaches 2 pixels and is white again at 3. The discs at x 230 are East and
        // North, those at 280 West and South.
        EXPECT_EQ(form.pixel(x + 5, y), WHITE);
        EXPECT_EQ(form.pixel(x + 4, y + 1), WHITE);
        EXPECT_EQ(form.pixel(x + 6, y), LIGHT_BLUE);
        EXPECT_EQ(form.pixel(x, y), x == 230 ? BLACK : WHITE) << x << "," << y;
        EXPECT_EQ(form.pixel(x + 2, y), x == 230 ? BLACK : WHITE);
        EXPECT_EQ(form.pixel(x + 3, y), WHITE);
    }
    // SAVE greyed, Reset with its red hot key.
    EXPECT_EQ(form.pixel(480 + 42, 330), WHITE);
    EXPECT_TRUE(test::textShown(form, 486, 337, "S", DARK_GREY));
    // The label is two texts drawn from the same x: the leading blank leaves the first cell to the
    // hot key letter, which can then have its own colour. While saving is disabled both parts are
    // grey.
    EXPECT_TRUE(test::textShown(form, 486, 337, " AVE", DARK_GREY));
    EXPECT_TRUE(test::textShown(form, 553, 337, "R", RED));
    EXPECT_TRUE(test::textShown(form, 553, 337, " eset", WHITE));
}

TEST_F(ObserverFormTest, FrenchLabelsAndWestKey) {
    // Set before the form starts. The letter beside the West disc changes with it from W to O, and
    // so does the key that selects West.
    app.language = "FR";
    const Graphics& form = captureAt(0.5);
    fill(FormKeys{});
    EXPECT_TRUE(test::textShown(form, 45, 110, "Ligne d'Aide", BLACK));
    EXPECT_TRUE(test::textShown(form, 200, 110, "Entrez les renseignements suivants S.V.P", BLACK));
    EXPECT_TRUE(test::textShown(form, 40, 140, "NOM  :", BLACK));
    EXPECT_TRUE(test::textShown(form, 260, 220, "O", BLACK));
    EXPECT_TRUE(test::textShown(form, 40, 300, "ORIENTATION:", BLACK));
}

struct NameCase {
    const char* language;
    const char* message;
};

TEST_F(ObserverFormTest, ANameOfThreeLettersIsRefusedWithItsMessageAndFourAreTaken) {
    for (const NameCase& c :
         {NameCase{"GB", "Please Fill your NAME !"}, NameCase{"FR", "ENTREZ VOTRE NOM S.V.P !"}}) {
        SCOPED_TRACE(c.language);
        SetUp();
        app.language = c.language;
        FormKeys keys;
        keys.step(1) = "abc\r";
        // The refused entry leaves the form in step 1, so the batch of second 2 first types a
        // valid name and then its own first name. Four letters are the shortest name taken.
        keys.step(2) = "abcd\r" + keys.step(2);
        const Graphics& refused = afterStep(1);
        const std::string file = fill(keys);
        EXPECT_TRUE(test::textShown(refused, 95, 110, c.message, BLACK));
        // Covers the whole box, so neither the refused letters nor the "_" of a fresh entry may be
        // left in it.
        EXPECT_TRUE(test::allColour(refused, 90, 135, 310, 150, YELLOW)) << "empty box";
        EXPECT_EQ(beepsDuringStep(1), 1);
        EXPECT_EQ(fileLine(file, 4), "abcd");
    }
}

TEST_F(ObserverFormTest, IdentityEntriesRefuseShortValuesWithTheirMessages) {
    struct Case {
        int step;
        const char* keys;
        const char* message;
        int line;
        const char* taken;
    };
    // The first name needs two letters and the country three: "J" and "Fr" are refused, "Jo" and
    // "Fra" are taken. The city is refused when empty.
    constexpr Case CASES[] = {
        {2, "J\r", "FIRST NAME Please !", 2, "Jo"},
        {3, "Fr\r", "COUNTRY Please !", 6, "Fra"},
        {4, "\r", "CITY Please !", 8, "Nice"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.step);
        SetUp();
        FormKeys keys;
        keys.step(c.step) = c.keys;
        // The accepted value leads the following batch, because the form is still waiting in the
        // refused step when that batch arrives.
        keys.step(c.step + 1) = std::string(c.taken) + "\r" + keys.step(c.step + 1);
        const Graphics& refused = afterStep(c.step);
        const std::string file = fill(keys);
        EXPECT_TRUE(test::textShown(refused, 145, 110, c.message, BLACK));
        EXPECT_EQ(beepsDuringStep(c.step), 1);
        EXPECT_EQ(fileLine(file, c.line), c.taken);
    }
}

TEST_F(ObserverFormTest, TheTwentySeventhCharacterOfTheNameBeepsAndIsNotShown) {
    FormKeys keys;
    // The extra letter differs from the others, so replacing the last letter instead of dropping
    // the new one would show up in the file.
    keys.step(1) = std::string(26, 'a') + "b\r";
    const Graphics& shown = afterStep(1);
    const std::string file = fill(keys);
    EXPECT_EQ(fileLine(file, 4), std::string(26, 'a'));
    EXPECT_EQ(beepsDuringStep(1), 1);
    // Where the 27th character would stand (x 95 + 26 * 8) the box stays yellow.
    EXPECT_TRUE(test::allColour(shown, 303, 140, 310, 147, YELLOW));
}

TEST_F(ObserverFormTest, IdentityEntriesIgnoreDigitsAndPunctuationAndTakeAccentsAndArrows) {
    FormKeys keys;
    // The digits, hyphen, apostrophe and point are dropped without ending the entry, while the
    // accented letter, byte 82 hex in code page 437, is kept as that single byte.
    keys.step(1) = "Du0p-o'n.t9\x82\r";
    keys.step(2) = "An" + extendedKey(72) + "ne\r";      // Up: the 0 is ignored, 72 is "H"
    // The literal is split after the escape because a hex escape takes every hex digit that
    // follows, and the "a" of "ance" would become part of it.
    keys.step(3) = std::string("Fr\x1b", 3) + "ance\r";  // Esc does nothing here
    const std::string file = fill(keys);
    EXPECT_EQ(fileLine(file, 4), "Dupont\x82");
    EXPECT_EQ(fileLine(file, 2), "AnHne");
    EXPECT_EQ(fileLine(file, 6), "France");
}

TEST_F(ObserverFormTest, CodeNineteenIsIgnoredInTheFirstStepAndRestartsFromTheSecondOn) {
    const Graphics& fresh = captureAt(0.5);
    FormKeys keys;
    // Here 19 is a plain control character in the middle of the name; it neither restarts the form
    // nor reaches the name.
    keys.step(1) = "Du\x13pont\r";
    keys.step(2) = "Anne" + ALT_R;
    // After the restart the form starts over: every step again.
    keys.step(3) = "Martin\r";
    keys.step(4) = "Paul\r";
    keys.step(5) = "Spain\r";
    // After the restart at second 2 the steps lag behind the seconds: the batches of seconds 3, 4
    // and 5 fill the name, first name and country.
    keys.step(6) = "Madrid\r0031500\r\r401500\r\r\r\r\r\r\r\r\r" + ALT_S;
    // Does the remaining thirteen steps at once: city, longitude 003.1500, its hemisphere,
    // latitude 40.1500, then nine returns. The first ends the latitude, the second accepts North
    // and the other seven leave steps 9 to 15 untouched, after which Alt+S saves.
    keys.step(7) = keys.step(8) = keys.step(9) = keys.step(10) = "";
    // The form has ended in second 6, so the later batches are emptied.
    keys.step(11) = keys.step(12) = keys.step(13) = keys.step(14) = keys.step(15) = "";
    keys.step(16) = "";
    const Graphics& restarted = afterStep(2);
    const std::string file = fill(keys);
    // Compares the whole form with the picture taken before any key, so leftover letters, help
    // text or a changed button would be found.
    EXPECT_TRUE(test::sameArea(fresh, restarted, 30, 100, 608, 356)) << "form drawn afresh";
    EXPECT_EQ(fileLine(file, 4), "Martin");
    EXPECT_EQ(fileLine(file, 2), "Paul");
    EXPECT_EQ(fileLine(file, 6), "Spain");
    EXPECT_EQ(fileLine(file, 8), "Madrid");
    EXPECT_EQ(fileLine(file, 10), "003");
    EXPECT_EQ(fileLine(file, 26), " ");
}

TEST_F(ObserverFormTest, TheSaveStepRestartsOnNineteenAndSavesOnlyOnThirtyOne) {
    const Graphics& fresh = captureAt(0.5);
    FormKeys keys;
    // A letter, Return, Esc, Backspace and F1 must all leave the save step waiting. The length is
    // given because the literal is built from single control codes.
    keys.step(16) = std::string("x\r\x1b\b", 4) + test::F1;
    std::string fileBeforeSave;
    // Reads the file while the form is still running, since after the final save it could no
    // longer tell when the writing happened.
    doAt(16.5, [&] { fileBeforeSave = drive.read(OBSERVER_PATH); });
    const Graphics& saveStep = afterStep(16);
    keysAt(17, ALT_R);
    const Graphics& restarted = captureAt(17.5);
    // Answers steps 1 to 15 in one batch and stops at the save step, so the check at 18.5 sees a
    // complete description that is still unsaved.
    const std::string rest = "Durand\rLuc\rItaly\rRoma\r0123000\r\r415000\r\r\r\r\r\r\r\r\r";
    keysAt(18, rest);
    std::string fileAfterAll;
    doAt(18.5, [&] { fileAfterAll = drive.read(OBSERVER_PATH); });
    keysAt(19, ALT_S);
    const std::string file = fill(keys);
    EXPECT_EQ(fileBeforeSave, UNSAVED);
    EXPECT_EQ(fileAfterAll, UNSAVED);
    // The enabled button: red S, white AVE; the save help.
    EXPECT_TRUE(test::textShown(saveStep, 486, 337, "S", RED));
    EXPECT_TRUE(test::textShown(saveStep, 486, 337, " AVE", WHITE));
    EXPECT_TRUE(test::textShown(saveStep, 45, 110, "Click on 'Save' button or press <Alt>+<S> Keys",
                                BLACK));
    // The restart also takes back the enabled Save button, as the fresh form shows it greyed.
    EXPECT_TRUE(test::sameArea(fresh, restarted, 30, 100, 608, 356));
    EXPECT_EQ(fileLine(file, 4), "Durand");
    EXPECT_EQ(fileLine(file, 12), "30");
    EXPECT_EQ(fileLine(file, 18), "41");
}

TEST_F(ObserverFormTest, AClickOnTheEnabledSaveFaceSaves) {
    FormKeys keys;
    // No Alt+S is typed, so the mouse alone has to end the form.
    keys.step(16) = "";
    clickAt(16.2, 479, 340);  // beside the face
    clickAt(16.4, 500, 351);  // below it
    std::string fileBeforeClick;
    // Falls after both missed clicks and before the hit, so a save caused by a miss would be seen
    // here.
    doAt(16.8, [&] { fileBeforeClick = drive.read(OBSERVER_PATH); });
    // The lowest row of the face: y 350 still hits while 351 misses, just as x 479 misses left of
    // the face that begins at 480.
    clickAt(17, 522, 350);
    const std::string file = fill(keys);
    EXPECT_EQ(fileBeforeClick, UNSAVED);
    EXPECT_EQ(file, expectedFile());
    EXPECT_EQ(app.keyCode, 31);
    EXPECT_EQ(app.mouseButtons, 0);
    EXPECT_FALSE(vpc.input.pointerVisible());
    // Leaving before second 17 would mean that one of the missed clicks had been taken.
    EXPECT_GE(elapsedS(), 17);
}

TEST_F(ObserverFormTest, CoordinatesGetTheirPointAndAreStoredByPosition) {
    FormKeys keys;
    // No Return yet, so the capture shows the entry while it is being typed, with the point put in
    // after three digits for the longitude and after two for the latitude. The next batch starts
    // with a Return to finish it and a second one for the hemisphere. 0023015 shows as 002.3015
    // and is stored as 002, 30 and 15.
    keys.step(5) = "0023015";
    keys.step(6) = "\r\r";
    keys.step(7) = "451530";
    keys.step(8) = "\r\r";
    const Graphics& longitude = afterStep(5);
    const Graphics& latitude = afterStep(7);
    const std::string file = fill(keys);
    EXPECT_TRUE(test::textShown(longitude, 145, 220, "002.3015", BLACK));
    EXPECT_TRUE(test::allColour(longitude, 140, 215, 143, 230, YELLOW)) << "hint repainted";
    EXPECT_TRUE(test::textShown(latitude, 145, 240, "45.1530", BLACK));
    EXPECT_EQ(fileLine(file, 10), "002");
    EXPECT_EQ(fileLine(file, 12), "30");
    EXPECT_EQ(fileLine(file, 14), "15");
    EXPECT_EQ(fileLine(file, 18), "45");
    EXPECT_EQ(fileLine(file, 20), "15");
    EXPECT_EQ(fileLine(file, 22), "30");
}

TEST_F(ObserverFormTest, BadCoordinatesAreRefusedWithTheirMessage) {
    struct Case {
        const char* language;
        int step;
        std::string keys;
        std::string message;
    };
    // The message depends on what is wrong: a typed point, an empty entry, too few digits, or for
    // the latitude a Backspace after two digits, which gives the bare word alone.
    const Case CASES[] = {
        {"GB", 5, "12.3456\r", "ERROR the point is placed automatically !"},
        {"FR", 5, "12.3456\r", "ERREUR le point se place automatiquement !"},
        {"GB", 5, "\r", "ERROR please input DDD MM SS"},
        {"FR", 5, "\r", "ERREUR vous devez entrer DDD MM et SS"},
        {"GB", 5, "0023\r", "ERROR please input DDD MM SS"},
        {"GB", 7, "\r", "ERROR enter the latitude xith DD.MMSS format"},
        {"FR", 7, "\r", "ERREUR entrez la latitude au format DD.MMSS"},
        {"GB", 7, "45\b\r", "ERROR "},
        {"FR", 7, "45\b\r", "ERREUR"},
        {"GB", 7, "4.\r", "ERROR the point is placed automatically !"},
        {"GB", 7, "4515\r", "ERROR enter the latitude xith DD.MMSS format"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(testing::Message()
                     << c.language << " step " << c.step << " " << testing::PrintToString(c.keys));
        SetUp();
        app.language = c.language;
        FormKeys keys;
        // Read before the batch is overwritten, so the same valid coordinate can be typed again at
        // the start of the next one. That is why the finished file must equal the default file.
        const std::string valid = keys.step(c.step);
        keys.step(c.step) = c.keys;
        keys.step(c.step + 1) = valid + keys.step(c.step + 1);
        const Graphics& refused = afterStep(c.step);
        const std::string file = fill(keys);
        EXPECT_TRUE(test::textShown(refused, 145, 110, c.message, BLACK));
        // The longitude has one digit more than the latitude, so its box is one 8-pixel character
        // wider: 208 against 200.
        const int boxRight = c.step == 5 ? 208 : 200, boxY = c.step == 5 ? 215 : 235;
        EXPECT_TRUE(test::allColour(refused, 140, boxY, boxRight, boxY + 15, YELLOW));
        EXPECT_EQ(beepsDuringStep(c.step), 1);
        EXPECT_EQ(file, expectedFile()) << "the valid entry after the refusal is taken";
    }
}

TEST_F(ObserverFormTest, ACharacterBeyondTheCoordinateLengthBeepsAndIsDropped) {
    FormKeys keys;
    // Seven digits fit in the longitude and six in the latitude; the eighth and the seventh are
    // dropped, which leaves the default coordinates.
    keys.step(5) = "00450301\r";
    keys.step(7) = "4545129\r";
    const std::string file = fill(keys);
    EXPECT_EQ(file, expectedFile());
    EXPECT_EQ(beepsDuringStep(5), 1);
    EXPECT_EQ(beepsDuringStep(7), 1);
}

TEST_F(ObserverFormTest, HemisphereKeys) {
    struct Case {
        const char* language;
        const char* longitudeKeys;
        const char* latitudeKeys;
        const char* longitudeSign;
        const char* latitudeSign;
    };
    // The last valid letter before Return wins, in either case: "wE" ends on East. Letters of no
    // meaning in a step are ignored, such as "o" in English, "w" in French or "e" for the
    // latitude, and so is Esc. West is O in French and W for the other language values here. The
    // signs run East "-", West "+", North "+", South "-".
    constexpr Case CASES[] = {
        {"GB", "\r", "\r", "-", "+"},   {"GB", "w\r", "s\r", "+", "-"},
        {"GB", "W\r", "S\r", "+", "-"}, {"GB", "wE\r", "sN\r", "-", "+"},
        {"GB", "o\r", "e\r", "-", "+"}, {"GB", "O\r", "wn\r", "-", "+"},
        {"FR", "o\r", "s\r", "+", "-"}, {"FR", "O\r", "\r", "+", "+"},
        {"FR", "w\r", "\r", "-", "+"},  {"FR", "oe\r", "\r", "-", "+"},
        {"}", "w\r", "\r", "+", "+"},   {"GB", "\x1bw\r", "x\x1bS\r", "+", "-"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(testing::Message()
                     << c.language << " " << testing::PrintToString(c.longitudeKeys) << " "
                     << testing::PrintToString(c.latitudeKeys));
        SetUp();
        app.language = c.language;
        FormKeys keys;
        keys.step(6) = c.longitudeKeys;
        keys.step(8) = c.latitudeKeys;
        const std::string file = fill(keys);
        EXPECT_EQ(fileLine(file, 16), c.longitudeSign);
        EXPECT_EQ(fileLine(file, 24), c.latitudeSign);
    }
}

TEST_F(ObserverFormTest, TheDotFollowsTheHemisphereAndTheHelpShowsWhichKeys) {
    FormKeys keys;
    keys.step(6) = "w";
    // Holds back the latitude digits until after the capture at 7.5, which then shows the latitude
    // entry just opened by the Return at second 7. The default digits are taken here, before the
    // next line replaces them.
    keysAt(7.7, keys.step(7));
    keys.step(7) = "\r";
    keys.step(8) = "s";
    // The "s" of second 8 was not followed by a Return, so this batch first ends the hemisphere
    // step and then types the frequency.
    keys.step(9) = "\r" + keys.step(9);
    const Graphics& west = afterStep(6);
    const Graphics& latitudeStep = afterStep(7);
    const Graphics& south = afterStep(8);
    fill(keys);
    EXPECT_EQ(west.pixel(280, 223), BLACK);
    EXPECT_EQ(west.pixel(282, 223), BLACK);
    EXPECT_EQ(west.pixel(230, 223), WHITE);
    EXPECT_EQ(west.pixel(232, 223), WHITE);
    EXPECT_EQ(west.pixel(230, 243), BLACK) << "North untouched";
    EXPECT_TRUE(test::textShown(
        west, 45, 110, "Press <E> KEY or <W> KEY to choice East or west of Greenwich", BLACK));
    // The latitude entry leaves the longitude help in place.
    EXPECT_TRUE(test::textShown(latitudeStep, 45, 110,
                                "Press <E> KEY or <W> KEY to choice East or west of Greenwich",
                                BLACK));
    EXPECT_EQ(south.pixel(280, 243), BLACK);
    EXPECT_EQ(south.pixel(230, 243), WHITE);
    EXPECT_TRUE(test::textShown(
        south, 45, 110, "Press <N> KEY or <S> KEY to choice North or South Latitude", BLACK));
}

TEST_F(ObserverFormTest, UntouchedFreeAndNumberFieldsAreOneSpaceAndErasedOnesEmpty) {
    FormKeys keys;
    keys.step(9) = "\r";         // frequency untouched
    keys.step(10) = "ab\b\b\r";  // antenna typed and erased
    keys.step(11) = "\r";        // azimuth untouched
    keys.step(12) = "\r";        // elevation untouched
    keys.step(13) = "\b\r";      // preamplifier: the placeholder erased
    keys.step(14) = "\r";        // receiver untouched
    keys.step(15) = "\r";        // computer untouched
    const Graphics& afterFrequency = afterStep(9);
    const std::string file = fill(keys);
    EXPECT_EQ(
        file,
        expectedFile({{26, " "}, {28, ""}, {30, " "}, {32, " "}, {34, ""}, {36, " "}, {40, " "}}));
    // Leaving the entry untouched also wipes its placeholder from the screen.
    EXPECT_TRUE(test::allColour(afterFrequency, 140, 255, 310, 270, YELLOW)) << "box emptied";
}

TEST_F(ObserverFormTest, NumberEntries) {
    struct Case {
        const char* azimuthKeys;
        const char* elevationKeys;
        const char* azimuth;
        const char* elevation;
        int beeps;
    };
    // Three characters fit in the azimuth and two in the elevation; "1234" and "567" each lose one
    // and beep once, hence 2. A typed digit replaces the placeholder, but Backspace edits it: one
    // leaves "_D" in the azimuth, two "_", three nothing. Point and slash are accepted like
    // digits, while letters, "+" and "-" are dropped silently.
    constexpr Case CASES[] = {
        {"999\r", "99\r", "999", "99", 0},     {"1234\r", "567\r", "123", "56", 2},
        {"\b\r", "\r", "_D", " ", 0},  // Backspace shortens the placeholder itself
        {"\b\b\b\r", "\b\b\r", "", "", 0},     {"\b\b\r", "\b\r", "_", "_", 0},
        {"1a-2+3\r", "x9\x1b", "123", "9", 0},  // letters ignored; Esc stores
        {"./5\r", "\b\b7\r", "./5", "7", 0},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(c.azimuthKeys) << " "
                                        << testing::PrintToString(c.elevationKeys));
        SetUp();
        FormKeys keys;
        keys.step(11) = c.azimuthKeys;
        keys.step(12) = c.elevationKeys;
        const std::string file = fill(keys);
        EXPECT_EQ(fileLine(file, 30), c.azimuth);
        EXPECT_EQ(fileLine(file, 32), c.elevation);
        EXPECT_EQ(vpc.speaker.beepCount(), c.beeps);
    }
}

TEST_F(ObserverFormTest, FullNumberBoxIsRedrawnBeforeTheBeep) {
    FormKeys keys;
    // The fourth digit overflows and no Return follows, so the capture shows the full box still
    // being edited. The next batch begins with the missing Return.
    keys.step(11) = "1234";
    keys.step(12) = "\r" + keys.step(12);
    const Graphics& full = afterStep(11);
    fill(keys);
    EXPECT_TRUE(test::textShown(full, 165, 300, "123", BLACK));
    // Nothing but the three digits in the box: the hint "DDD" is gone.
    Graphics expected = full;
    // Builds the expected box on a copy of the screen by filling it yellow, column by column, and
    // drawing the digits again. Any other pixel left inside the box then makes the comparison
    // fail.
    expected.setDrawColor(YELLOW);
    for (int x = 160; x <= 190; ++x) expected.drawLine(x, 295, x, 310);
    expected.setDrawColor(BLACK);
    expected.drawText(165, 300, "123");
    EXPECT_TRUE(test::sameArea(full, expected, 160, 295, 190, 310));
}

TEST_F(ObserverFormTest, EscStoresInStepsNineToFifteenOnly) {
    FormKeys keys;
    keys.step(1) = "Dupont\x1b!\r";  // Esc ignored, "!" (33) ignored too
    // Esc stands before the last digit: if it ended the entry, the coordinate would be one digit
    // short. The literal is split because the "0" would otherwise be read as part of the hex
    // escape.
    keys.step(5) =
        "004503\x1b"
        "0\r";  // Esc ignored in a coordinate
    // These seven batches have no Return, so Esc alone has to store each entry and move on.
    keys.step(9) = "50 MHz\x1b";
    keys.step(10) = "Yagi 3 el\x1b";
    keys.step(11) = "045\x1b";
    keys.step(12) = "10\x1b";
    keys.step(13) = "none\x1b";
    keys.step(14) = "FT 817\x1b";
    keys.step(15) = "486 DX2\x1b";
    EXPECT_EQ(fill(keys), expectedFile());
}

TEST_F(ObserverFormTest, FreeEntriesTakeControlAndExtendedCodesButNotLineOrFileEnds) {
    FormKeys keys;
    keys.step(9) = "a" + test::F1 + "\t\x01" + "b\r";  // F1 is 0 then 59
    keys.step(10) = "Ya\ngi\x1a\r";
    // Thirty-eight characters fit in the receiver entry; the "s" is the thirty-ninth, so it beeps
    // and is dropped.
    keys.step(14) = std::string(38, 'r') + "s\r";
    const std::string file = fill(keys);
    // The explicit length keeps the text from stopping at the 0 that F1 sends first. Its six bytes
    // are a, 0, 59 (";"), tab, 1 and b.
    EXPECT_EQ(fileLine(file, 26), std::string("a\0;\t\x01"
                                              "b",
                                              6));
    EXPECT_EQ(fileLine(file, 28), "Yagi");
    EXPECT_EQ(fileLine(file, 36), std::string(38, 'r'));
    EXPECT_EQ(vpc.speaker.beepCount(), 1);
    // One line feed for each of the 20 headings and 20 values; a typed line feed that got through
    // would add another and shift all later lines.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 40);
}

// Alt+X and Alt+Q are how a quit signal or a closed window arrive: at any step the form ends
// with nothing written, while "-" and Ctrl+P alone stay typed characters.
TEST_F(ObserverFormTest, AltXOrAltQEndsTheFormAtAnyStepWithNothingWritten) {
    const struct {
        const char* name;
        int step;
        std::string keys;
        std::uint8_t keyCode;
    } cases[] = {
        {"name entry", 1, "Dup" + ALT_X, 45},
        {"free entry after a 0", 9, "50" + ALT_Q, 16},
        {"coordinate entry", 5, "004" + ALT_X, 45},
        {"hemisphere", 6, ALT_X, 45},
        {"save step", 16, ALT_Q, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // A 45 or 16 left from the case before would end the form before it draws anything, and
        // the keys of this case would go unread.
        app.keyCode = 0;
        FormKeys keys;
        keys.step(c.step) = c.keys;
        for (int k = 1; k <= c.step; ++k) keysAt(k, keys.steps[static_cast<std::size_t>(k - 1)]);
        ASSERT_TRUE(runs([&] { observerFormStep(pc, ObserverFormParts::of(app)); }));
        // The form must end within the second in which the key arrives, without waiting for
        // further input.
        EXPECT_LT(elapsedS(), c.step + 1);
        EXPECT_EQ(app.keyCode, c.keyCode);
        EXPECT_EQ(drive.read(OBSERVER_PATH), UNSAVED);
    }
    SetUp();
    app.keyCode = 0;
    FormKeys keys;
    // 45 is also "-" and 16 is also Ctrl+P, so the exit keys are told apart by the 0 sent before
    // them. Without it both codes are stored like other characters. The literal is split so that
    // "c" does not extend the hex escape.
    keys.step(13) =
        "a-b\x10"
        "c\r";
    EXPECT_EQ(fileLine(fill(keys), 34),
              "a-b\x10"
              "c");
}

TEST_F(ObserverFormTest, AnExitKeyPendingFromTheLanguageScreenEndsItBeforeDrawing) {
    for (std::uint8_t pending : {27, 45, 16}) {
        SCOPED_TRACE(int{pending});
        SetUp();
        // A copy of the screen, because the form draws on pc.gfx itself and a reference would
        // always compare equal.
        const Graphics before = pc.gfx;
        app.keyCode = pending;
        ASSERT_TRUE(runs([&] { observerFormStep(pc, ObserverFormParts::of(app)); }));
        // The pending key is kept, so the caller still finds why the form ended.
        EXPECT_EQ(app.keyCode, pending);
        EXPECT_EQ(drive.read(OBSERVER_PATH), UNSAVED);
        EXPECT_TRUE(test::sameArea(pc.gfx, before, 0, 0, 639, 479));
    }
}

TEST_F(ObserverFormTest, HelpTextsFollowTheSteps) {
    struct Case {
        int step;
        const char* language;
        std::string_view help;
    };
    const Case CASES[] = {
        {9, "GB", "Help line            What frequency you use ? "},
        {9, "FR", "Ligne d'Aide      Quelle Frequence utilisez vous ?"},
        {11, "GB", "ASTRONOMICAL (South=180°) Azimut of your antenna format DDD (0-360°)"_cp437},
        {12, "FR", "Entrez la hauteur (élévation) de votre antenne format DD (0-90°)"_cp437},
        {13, "FR", "Ligne d'Aide      Utilisez vous un Pré-Amplificateur d'antenne ?"_cp437},
        {15, "GB", " What you computer type you use (486, Pentium, Laptop...) ? "},
        {16, "FR", "Cliquez sur le bouton 'SAVE' ou pressez <Alt>+<S>"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(testing::Message() << c.language << " step " << c.step);
        SetUp();
        app.language = c.language;
        FormKeys keys;
        // The step's own keys come 0.7 seconds into it, after the capture at 0.5, so the picture
        // shows the form waiting there with that step's help. The batch is then blanked, or fill
        // would type it at the start of the second.
        keysAt(c.step + 0.7, keys.step(c.step));
        keys.step(c.step) = "";
        const Graphics& during = captureAt(c.step + 0.5);
        fill(keys);
        // The strip left of the text must be plain white, so nothing of an earlier help text may
        // remain there.
        EXPECT_TRUE(test::allColour(during, 40, 105, 44, 120, WHITE));
        EXPECT_TRUE(test::textShown(during, 45, 110, c.help, BLACK));
    }
}

}  // namespace
}  // namespace pk7
