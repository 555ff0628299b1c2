/*
 * Draws the observer form and leads the user through it one field at a time, in the order of a
 * table of steps. run draws the form and hands each step to runStep, which picks an entry, a
 * hemisphere choice or the final save by its kind. Keys come in through waitKey, which also
 * watches for a quit, and an accepted entry goes from the edit buffer straight into the observer
 * record. Each step answers with an outcome: go on, start over from a freshly drawn form, save or
 * quit.
 */
#include "ui/observer_form.h"

#include <string>

#include "platform/cp437.h"
#include "state/screen_layout.h"
#include "ui/pointer.h"
#include "ui/private/dialog_helpers.h"
#include "ui/private/placed_text.h"

namespace pk7 {

namespace {

// The boxes of the form, painted yellow under their entries.
constexpr Zone NAME_BOX{90, 135, 310, 150};
// What is typed here is stored in `remarks`, and it is asked for last, just before the save.
constexpr Zone COMPUTER_BOX{460, 135, 600, 150};
constexpr Zone FIRST_NAME_BOX{140, 155, 310, 170};
constexpr Zone COUNTRY_BOX{140, 175, 310, 190};
constexpr Zone CITY_BOX{140, 195, 310, 210};
constexpr Zone LONGITUDE_BOX{140, 215, 208, 230};
constexpr Zone LATITUDE_BOX{140, 235, 200, 250};
constexpr Zone FREQUENCY_BOX{140, 255, 310, 270};
constexpr Zone ANTENNA_BOX{140, 275, 310, 290};
constexpr Zone AZIMUTH_BOX{160, 295, 190, 310};
constexpr Zone ELEVATION_BOX{230, 295, 255, 310};
constexpr Zone PREAMPLIFIER_BOX{140, 315, 310, 330};
constexpr Zone RECEIVER_BOX{140, 335, 450, 350};

// The whole form, over the work area.
constexpr Zone FORM_AREA = WORK_AREA;

// The help strip and where its texts and messages stand.
constexpr Zone HELP_STRIP{40, 105, 600, 120};
constexpr int HELP_X = 45, HELP_Y = 110;

struct Disc {
    int x, y;
};
constexpr Disc EAST_DISC{230, 223}, WEST_DISC{280, 223};
constexpr Disc NORTH_DISC{230, 243}, SOUTH_DISC{280, 243};

// The SAVE button face, and where a click on it counts (bounds included).
constexpr int SAVE_X = 480, SAVE_Y = 330, SAVE_LABEL_X = 486, SAVE_LABEL_Y = 337;
constexpr Zone SAVE_FACE{480, 330, 522, 350};

constexpr BilingualText HELP_TITLE{"Ligne d'Aide"_cp437, "Help line"_cp437};
constexpr BilingualText FORM_INVITATION{"Entrez les renseignements suivants S.V.P"_cp437,
                                        "Please fill the form below"_cp437};

// A row of the form: its label, then its box painted over it.
struct FormRow {
    BilingualText label;
    int x, y;
    Zone box;
};

constexpr FormRow PLAIN_ROWS_TOP[] = {
    {{"NOM  : "_cp437, "NAME :"_cp437}, 40, 140, NAME_BOX},
    {{"Ordinateur (Type): "_cp437, "Computer (Model):"_cp437}, 330, 140, COMPUTER_BOX},
    {{"PRENOM     : "_cp437, "FIRST NAME :"_cp437}, 40, 160, FIRST_NAME_BOX},
    {{"PAYS       : "_cp437, "COUNTRY    :"_cp437}, 40, 180, COUNTRY_BOX},
    {{"VILLE      : "_cp437, "CITY       :"_cp437}, 40, 200, CITY_BOX},
};
constexpr FormRow PLAIN_ROWS_MIDDLE[] = {
    {{"FREQUENCE  : "_cp437, "FREQUENCY  :"_cp437}, 40, 260, FREQUENCY_BOX},
    {{"ANTENNE    : "_cp437, "ANTENNA    :"_cp437}, 40, 280, ANTENNA_BOX},
};
constexpr FormRow PLAIN_ROWS_BOTTOM[] = {
    {{"PRE-AMPLI. :"_cp437, "PRE-AMPLI. :"_cp437}, 40, 320, PREAMPLIFIER_BOX},
    {{"RECEPTEUR  : "_cp437, "RECEIVER   :"_cp437}, 40, 340, RECEIVER_BOX},
};

// The kind settles three things: which function runs the step (runStep), which keys count as
// typing (accepts) and how the entry is checked and stored (store). A new kind needs a look at all
// three, because their default branches would treat it as an entry that accepts no key.
enum class Kind { Identity, Coordinate, Number, Free, LongitudeSign, LatitudeSign, Save };

// What the help strip shows when a step starts.
enum class HelpAtStart {
    AsDrawn,    // the form's own invitation
    Unchanged,  // the previous step's text stays
    Text,       // the strip repainted and the step's text drawn
};

// One row of the table that drives the form. runEntry uses nearly all of it; the sign and save
// steps need just the kind and the help text, and leave the rest empty.
struct Step {
    Kind kind;
    std::string ObserverInfo::*field;  // entries stored whole; null otherwise
    int textX, textY;
    std::string_view placeholder;
    // Also tells the two coordinates apart: 8 means longitude (DDD.MMSS), 7 latitude (DD.MMSS),
    // the point counted. type and storeCoordinate both rely on this.
    std::size_t maxLength;
    std::size_t minLength;  // identity entries
    Zone box;
    bool hintInBox;  // the box is repainted before its placeholder is drawn
    HelpAtStart helpAtStart;
    BilingualText help;
    BilingualText refusal;  // identity entries: the message of a too short value
    int refusalX;
};

constexpr BilingualText NO_TEXT{};

// The order here is the order of the questions. The name must stay first, since runStep treats
// index 0 as the step that ignores Alt+R, and the freshly drawn form already shows its help. Each
// coordinate is followed by its sign, and the latitude keeps the text shown by the step before.
constexpr Step STEPS[] = {
    {Kind::Identity,
     &ObserverInfo::name,
     95,
     140,
     "_",
     26,
     4,
     NAME_BOX,
     false,
     HelpAtStart::AsDrawn,
     NO_TEXT,
     {"ENTREZ VOTRE NOM S.V.P !"_cp437, "Please Fill your NAME !"_cp437},
     95},
    {Kind::Identity,
     &ObserverInfo::firstName,
     145,
     160,
     "_",
     21,
     2,
     FIRST_NAME_BOX,
     false,
     HelpAtStart::Text,
     HELP_TITLE,
     {"PRENOM S.V.P !"_cp437, "FIRST NAME Please !"_cp437},
     145},
    {Kind::Identity,
     &ObserverInfo::country,
     145,
     180,
     "_",
     21,
     3,
     COUNTRY_BOX,
     false,
     HelpAtStart::Text,
     HELP_TITLE,
     {"PAYS S.V.P !"_cp437, "COUNTRY Please !"_cp437},
     145},
    {Kind::Identity,
     &ObserverInfo::city,
     145,
     200,
     "_",
     21,
     3,
     CITY_BOX,
     false,
     HelpAtStart::Text,
     HELP_TITLE,
     {"Ville S.V.P !"_cp437, "CITY Please !"_cp437},
     145},
    {Kind::Coordinate, nullptr, 145, 220, "_D.MMSS", 8, 0, LONGITUDE_BOX, true, HelpAtStart::Text,
     HELP_TITLE, NO_TEXT, 145},
    {Kind::LongitudeSign,
     nullptr,
     0,
     0,
     "",
     0,
     0,
     {},
     false,
     HelpAtStart::Text,
     {"Pressez Touche <E> ou <W> pour choisir Est ou Ouest de Greenwich"_cp437,
      "Press <E> KEY or <W> KEY to choice East or west of Greenwich"_cp437},
     NO_TEXT,
     0},
    {Kind::Coordinate, nullptr, 145, 240, "_D.MMSS", 7, 0, LATITUDE_BOX, true,
     HelpAtStart::Unchanged, NO_TEXT, NO_TEXT, 145},
    {Kind::LatitudeSign,
     nullptr,
     0,
     0,
     "",
     0,
     0,
     {},
     false,
     HelpAtStart::Text,
     {"Pressez Touche <N> ou <S> pour choisir Nord ou Sud Latitude"_cp437,
      "Press <N> KEY or <S> KEY to choice North or South Latitude"_cp437},
     NO_TEXT,
     0},
    {Kind::Free,
     &ObserverInfo::frequency,
     145,
     260,
     "_",
     21,
     0,
     FREQUENCY_BOX,
     false,
     HelpAtStart::Text,
     {"Ligne d'Aide      Quelle Frequence utilisez vous ?"_cp437,
      "Help line            What frequency you use ? "_cp437},
     NO_TEXT,
     0},
    {Kind::Free,
     &ObserverInfo::antenna,
     145,
     280,
     "_",
     21,
     0,
     ANTENNA_BOX,
     false,
     HelpAtStart::Text,
     {"Ligne d'Aide      Quelle Type d'Antenne utilisez vous ?"_cp437,
      "Help line            What Antenna type you use ? "_cp437},
     NO_TEXT,
     0},
    {Kind::Number,
     &ObserverInfo::azimuth,
     165,
     300,
     "_DD",
     3,
     0,
     AZIMUTH_BOX,
     true,
     HelpAtStart::Text,
     {"Azimut ASTRONOMIQUE (sud=180°) de votre antenne format DDD (0-360°)"_cp437,
      "ASTRONOMICAL (South=180°) Azimut of your antenna format DDD (0-360°)"_cp437},
     NO_TEXT,
     0},
    {Kind::Number,
     &ObserverInfo::elevation,
     235,
     300,
     "_D",
     2,
     0,
     ELEVATION_BOX,
     true,
     HelpAtStart::Text,
     {"Entrez la hauteur (élévation) de votre antenne format DD (0-90°)"_cp437,
      "Enter the elevation of your antenna format DD (0-90°)"_cp437},
     NO_TEXT,
     0},
    {Kind::Free,
     &ObserverInfo::preamplifier,
     145,
     320,
     "_",
     21,
     0,
     PREAMPLIFIER_BOX,
     false,
     HelpAtStart::Text,
     {"Ligne d'Aide      Utilisez vous un Pré-Amplificateur d'antenne ?"_cp437,
      "Help line            You use an RF masthead preamplifier ? "_cp437},
     NO_TEXT,
     0},
    {Kind::Free,
     &ObserverInfo::receiver,
     145,
     340,
     "_",
     38,
     0,
     RECEIVER_BOX,
     false,
     HelpAtStart::Text,
     {"Ligne d'Aide      Quel est le nom (type) de votre recepteur ?"_cp437,
      "Help line            what is the type of your receiver ? "_cp437},
     NO_TEXT,
     0},
    {Kind::Free,
     &ObserverInfo::remarks,
     465,
     140,
     "_",
     21,
     0,
     COMPUTER_BOX,
     false,
     HelpAtStart::Text,
     {" Sur quel type d'ordinateur fonctionne Pelkor v 7.1-486, Pentium...?"_cp437,
      " What you computer type you use (486, Pentium, Laptop...) ? "_cp437},
     NO_TEXT,
     0},
    {Kind::Save,
     nullptr,
     0,
     0,
     "",
     0,
     0,
     {},
     false,
     HelpAtStart::Text,
     {"Cliquez sur le bouton 'SAVE' ou pressez <Alt>+<S>"_cp437,
      "Click on 'Save' button or press <Alt>+<S> Keys"_cp437},
     NO_TEXT,
     0},
};

// Coordinate refusals, in the order the rules are tested.
constexpr BilingualText LONGITUDE_FORMAT{"ERREUR vous devez entrer DDD MM et SS"_cp437,
                                         "ERROR please input DDD MM SS"_cp437};
constexpr BilingualText LATITUDE_NO_POINT{"ERREUR"_cp437, "ERROR "_cp437};
constexpr BilingualText DOUBLE_POINT{"ERREUR le point se place automatiquement !"_cp437,
                                     "ERROR the point is placed automatically !"_cp437};
constexpr BilingualText LATITUDE_FORMAT{"ERREUR entrez la latitude au format DD.MMSS"_cp437,
                                        "ERROR enter the latitude xith DD.MMSS format"_cp437};

// Alt+R starts the form over, Alt+S saves it.
constexpr std::uint8_t KEY_RESTART = KEY_ALT_R;
constexpr std::uint8_t KEY_SAVE = KEY_ALT_S;

// Tells whether a key may go into the entry. Control keys such as Enter and Backspace are handled
// in runEntry before this is asked, and a key refused here is dropped without a beep.
bool accepts(Kind kind, std::uint8_t code) {
    switch (kind) {
        case Kind::Identity:
            // Codes from 'A' to 166 take in both cases and the accented letters that code page 437
            // keeps from 128 on; digits and the hyphen lie below 'A' and are refused.
            return code == ' ' || (code >= 'A' && code <= 166);
        case Kind::Coordinate:
        case Kind::Number:
            // The range starts just above the minus sign, 45: a coordinate gets its sign from the
            // step that follows it.
            return code >= '.' && code <= '9';
        case Kind::Free:
            // A line feed or an end-of-file mark would cut the stored line short when the
            // observer file is read back, and shift every later value.
            return code != KEY_BACKSPACE && code != KEY_ENTER && code != KEY_RESTART &&
                   code != KEY_ESC && code != KEY_LINE_FEED && code != KEY_END_OF_FILE;
        default:
            return false;
    }
}

// One pass through the form, built for a single call of run. `edit_` and `fieldStarted_` belong to
// the active entry and are reset by runEntry, while the two key flags carry over from key to key
// across steps.
class ObserverForm {
  public:
    ObserverForm(Machine& pc, const Settings& settings, UiState& ui, ObserverInfo& observer,
                 const ScreenImages& images)
        : pc_(pc), g_(pc.gfx), settings_(settings), ui_(ui), observer_(observer), images_(images) {}

    FormOutcome run() {
        // A quit left pending by the language screen: nothing to ask, nothing to write.
        if (isExitKey(ui_.keyCode)) return FormOutcome::Quit;
        dialog::sayNeedsAPerson(pc_, "The observer form");
        for (;;) {
            // Reached again after a restart. The record is not emptied then: values already stored
            // stay until the same steps store new ones.
            drawForm();
            Outcome outcome = Outcome::Next;
            for (std::size_t index = 0; index < std::size(STEPS); ++index) {
                outcome = runStep(index);
                if (outcome != Outcome::Next) break;
            }
            // Entries are written to the record as they are taken, so after a quit it may hold a
            // mixture of new and old values.
            if (outcome == Outcome::Quit) return FormOutcome::Quit;
            if (outcome == Outcome::Save) return FormOutcome::Saved;
        }
    }

  private:
    enum class Outcome { Next, Restart, Save, Quit };

    std::string_view text(const BilingualText& pair) const {
        return pick(pair, settings_.language);
    }

    void paintBox(const Zone& box, int colour = YELLOW) {
        dialog::paintColumns(g_, box.x1, box.x2, box.y1, box.y2, colour);
    }

    void drawRow(const FormRow& row) {
        g_.setDrawColor(BLACK);
        g_.drawText(row.x, row.y, text(row.label));
        paintBox(row.box);
    }

    void drawBlack(int x, int y, std::string_view s) {
        g_.setDrawColor(BLACK);
        g_.drawText(x, y, s);
    }

    void drawDiscs(Disc selected, Disc other) {
        for (Disc d : {selected, other}) {
            // The white circle is drawn first as the border for its white fill; the dot comes
            // after both discs are ready, marking the default hemisphere.
            g_.setDrawColor(WHITE);
            g_.drawCircle(d.x, d.y, 5);
            g_.setFill(WHITE);
            g_.floodFill(d.x, d.y, WHITE);
        }
        drawDot(selected);
    }

    void drawDot(Disc disc) {
        g_.setDrawColor(BLACK);
        g_.drawCircle(disc.x, disc.y, 2);
        g_.setFill(BLACK);
        g_.floodFill(disc.x, disc.y, BLACK);
    }

    void moveDot(Disc chosen, Disc other) {
        g_.setFill(WHITE);
        // The fill spreads through the black dot and stops at the white around it, which wipes the
        // dot and leaves the disc whole.
        g_.floodFill(other.x, other.y, WHITE);
        drawDot(chosen);
    }

    void drawSaveButton(bool enabled) {
        g_.blitImage(SAVE_X, SAVE_Y, images_.wideButtonReleased);
        g_.setDrawColor(enabled ? RED : DARK_GREY);
        g_.drawText(SAVE_LABEL_X, SAVE_LABEL_Y, "S");
        g_.setDrawColor(enabled ? WHITE : DARK_GREY);
        // Both strings start at the same x; the leading blank leaves the first cell to the "S",
        // which has its own colour as the shortcut letter.
        g_.drawText(SAVE_LABEL_X, SAVE_LABEL_Y, " AVE");
    }

    // Paints from back to front: the blue ground, the strip, then the rows. It shows the discs at
    // their defaults and SAVE greyed, which is the state the steps expect at the start and after a
    // restart.
    void drawForm() {
        paintBox(FORM_AREA, LIGHT_BLUE);
        paintBox(HELP_STRIP, WHITE);
        drawBlack(HELP_X, HELP_Y, text(HELP_TITLE));
        drawBlack(200, HELP_Y, text(FORM_INVITATION));

        for (const FormRow& row : PLAIN_ROWS_TOP) drawRow(row);

        drawRow({{"LONGITUDE  : "_cp437, "LONGITUDE  : "_cp437}, 40, 220, LONGITUDE_BOX});
        // Drawn after the box because the hint falls inside it: 13 characters of 8 pixels from x =
        // 40 put "DD.MMSS" at 144, and the yellow starts at 140.
        drawBlack(40, 220, "LONGITUDE  : DD.MMSS");
        drawBlack(210, 220, "E");
        drawBlack(260, 220, text({"O", "W"}));
        drawDiscs(EAST_DISC, WEST_DISC);

        drawRow({{"LATITUDE   : "_cp437, "LATITUDE   : "_cp437}, 40, 240, LATITUDE_BOX});
        drawBlack(40, 240, "LATITUDE   : DD.MMSS");
        drawBlack(210, 240, "N");
        drawBlack(260, 240, "S");
        drawDiscs(NORTH_DISC, SOUTH_DISC);

        for (const FormRow& row : PLAIN_ROWS_MIDDLE) drawRow(row);

        drawBlack(40, 300, text({"ORIENTATION: "_cp437, "DIRECTION  :"_cp437}));
        drawBlack(140, 300, "AZ");
        drawBlack(220, 300, "H");
        paintBox(AZIMUTH_BOX);
        paintBox(ELEVATION_BOX);
        drawBlack(165, 300, "DDD");
        drawBlack(235, 300, "DD");

        for (const FormRow& row : PLAIN_ROWS_BOTTOM) drawRow(row);

        drawSaveButton(false);

        g_.blitImage(550, 330, images_.wideButtonReleased);
        g_.setDrawColor(RED);
        g_.drawText(553, 337, "R");
        g_.setDrawColor(WHITE);
        g_.drawText(553, 337, " eset");
    }

    void showHelp(const BilingualText& help) {
        paintBox(HELP_STRIP, WHITE);
        drawBlack(HELP_X, HELP_Y, text(help));
    }

    std::uint8_t waitKey() {
        while (!pc_.keyPressed()) dialog::idleIfUnattended(pc_);
        ui_.keyCode = pc_.readKey();
        // Alt+X or Alt+Q (a quit signal, the window closed) is a 0 and then 45 or 16; a plain
        // "-" (45) stays a typed character.
        quit_ = afterExtendedPrefix_ && (ui_.keyCode == KEY_ALT_X || ui_.keyCode == KEY_ALT_Q);
        // Updated last, because the quit test needs to know what the previous code was: after 0
        // and then 45 `quit_` is true, after a typed 45 alone it is false.
        afterExtendedPrefix_ = ui_.keyCode == 0;
        return ui_.keyCode;
    }

    Outcome runStep(std::size_t index) {
        const Step& step = STEPS[index];
        if (step.helpAtStart == HelpAtStart::Text) showHelp(step.help);
        switch (step.kind) {
            case Kind::LongitudeSign:
                return runHemisphere(step, observer_.longitudeSign, EAST_DISC, WEST_DISC);
            case Kind::LatitudeSign:
                return runHemisphere(step, observer_.latitudeSign, NORTH_DISC, SOUTH_DISC);
            case Kind::Save:
                return runSave(step);
            default:
                // Alt+R has no effect in the first step, where the form has just been drawn.
                return runEntry(step, index == 0);
        }
    }

    // The first disc is the default ("-" East, "+" North), the second the other hemisphere.
    Outcome runHemisphere(const Step& step, std::string& sign, Disc first, Disc second) {
        const bool longitude = step.kind == Kind::LongitudeSign;
        const bool french = settings_.language == "FR";
        // The default is stored at once, so Enter alone keeps it; it matches the dot that drawForm
        // has placed on the first disc.
        sign = longitude ? "-" : "+";
        for (;;) {
            const std::uint8_t code = waitKey();
            if (quit_) return Outcome::Quit;
            // Enter is what ends this step normally: the letters merely move the dot and may be
            // pressed as often as wanted.
            if (code == KEY_ENTER) return Outcome::Next;
            if (code == KEY_RESTART) return Outcome::Restart;
            bool toFirst, toSecond;
            if (longitude) {
                toFirst = code == 'e' || code == 'E';
                toSecond = french ? (code == 'o' || code == 'O') : (code == 'w' || code == 'W');
            } else {
                toFirst = code == 'n' || code == 'N';
                toSecond = code == 's' || code == 'S';
            }
            if (toFirst) {
                sign = longitude ? "-" : "+";
                moveDot(first, second);
            } else if (toSecond) {
                sign = longitude ? "+" : "-";
                moveDot(second, first);
            }
            showHelp(step.help);
        }
    }

    Outcome runSave(const Step& step) {
        drawSaveButton(true);
        // The click on SAVE needs the pointer; it is hidden again whatever the step ends with.
        pc_.mouseShow();
        Outcome outcome = Outcome::Save;
        for (;;) {
            // The mouse is read on each pass and waitKey is called once a key is there; calling it
            // sooner would wait inside its own loop and miss a click on SAVE.
            mouseRead(pc_, ui_);
            if (ui_.mouseButtons == 1 && SAVE_FACE.contains(ui_.mouseX, ui_.mouseY)) {
                ui_.mouseButtons = 0;
                break;
            }
            if (!pc_.keyPressed()) {
                dialog::idleIfUnattended(pc_);
                continue;
            }
            const std::uint8_t code = waitKey();
            if (quit_) {
                outcome = Outcome::Quit;
                break;
            }
            if (code == KEY_SAVE) break;
            if (code == KEY_RESTART) {
                outcome = Outcome::Restart;
                break;
            }
            drawSaveButton(true);
            showHelp(step.help);
        }
        pc_.mouseHide();
        return outcome;
    }

    void drawEdit(const Step& step) { drawBlack(step.textX, step.textY, edit_); }

    Outcome runEntry(const Step& step, bool firstStep) {
        // Boxes where drawForm has left a hint such as "DDD" are wiped first, or the placeholder
        // would be drawn on top of it.
        if (step.hintInBox) paintBox(step.box);
        edit_ = std::string(step.placeholder);
        fieldStarted_ = false;
        drawEdit(step);
        for (;;) {
            const std::uint8_t code = waitKey();
            if (quit_) return Outcome::Quit;
            if (code == KEY_RESTART && !firstStep) return Outcome::Restart;
            if (code == KEY_BACKSPACE) {
                paintBox(step.box);
                // Removes one character, the automatic point included: from "012." two presses
                // lead to "01", and typing the next digit brings the point back. An empty buffer
                // is left alone, as pop_back on it is undefined.
                if (!edit_.empty()) edit_.pop_back();
                drawEdit(step);
            } else if (code == KEY_ENTER || (code == KEY_ESC && (step.kind == Kind::Number ||
                                                                 step.kind == Kind::Free))) {
                // Esc takes the entry as Enter does for Number and Free, and has no effect on the
                // other kinds. After a refusal the loop goes on with the buffer that refuse has
                // reset.
                if (store(step)) return Outcome::Next;
            } else if (accepts(step.kind, code)) {
                type(step, static_cast<char>(code));
            }
        }
    }

    void type(const Step& step, char ch) {
        if (!fieldStarted_) {
            edit_.clear();
            fieldStarted_ = true;
            paintBox(step.box);
        }
        if (step.kind == Kind::Coordinate) {
            edit_.push_back(ch);
            // The character is added first and cut off if it is too many: a ninth one after
            // "012.3045" gives a beep. The box is left as it was, since the text shown is still
            // right.
            if (edit_.size() > step.maxLength) {
                pc_.beep();
                edit_.resize(step.maxLength);
                return;
            }
            drawEdit(step);
            // The point after the degrees comes by itself.
            const std::size_t degreeDigits = step.maxLength == 8 ? 3 : 2;
            // The test is for the exact length, so the point comes right after the last degree
            // digit: a longitude grows 0, 01, 012 and becomes "012.", a latitude 4, 48 and "48.".
            // A point typed by hand after it makes "012..", which storeCoordinate refuses.
            if (edit_.size() == degreeDigits) {
                edit_.push_back('.');
                drawEdit(step);
            }
            return;
        }
        // Tested before adding, unlike the coordinates, so typing never takes the buffer past the
        // limit: an azimuth stops at 3 characters.
        if (edit_.size() >= step.maxLength) {
            if (step.kind == Kind::Number) {
                paintBox(step.box);
                drawEdit(step);
            }
            pc_.beep();
            return;
        }
        edit_.push_back(ch);
        drawEdit(step);
    }

    // Refuses the entry: the step goes on with an empty box and the message in the help strip.
    void refuse(const Step& step, const BilingualText& message, int messageX) {
        pc_.beep();
        paintBox(step.box);
        edit_ = "_";
        // With the flag down, the next accepted key clears the "_" just as it does in a fresh
        // entry.
        fieldStarted_ = false;
        paintBox(HELP_STRIP, WHITE);
        drawBlack(messageX, HELP_Y, text(message));
    }

    // True when the entry is taken and the step ends.
    bool store(const Step& step) {
        switch (step.kind) {
            case Kind::Identity:
                observer_.*step.field = edit_;
                // The untouched placeholder is refused here too: "_" is 1 character long and the
                // shortest limit among the identity steps is 2.
                if (edit_.size() < step.minLength) {
                    refuse(step, step.refusal, step.refusalX);
                    return false;
                }
                return true;
            case Kind::Free:
            case Kind::Number:
                if (edit_ == step.placeholder) {
                    // An entry left at its placeholder is stored as a single blank, and the box is
                    // cleared to show it empty.
                    observer_.*step.field = " ";
                    paintBox(step.box);
                } else {
                    observer_.*step.field = edit_;
                }
                return true;
            case Kind::Coordinate:
                return storeCoordinate(step);
            default:
                return true;
        }
    }

    bool storeCoordinate(const Step& step) {
        const bool longitude = step.maxLength == 8;
        const BilingualText* failure = nullptr;
        // The rules run in order and the first that fits chooses the message: "012..304" has the
        // right length of 8 but is refused for its doubled point.
        if (edit_.find('.') == std::string::npos) {
            failure = longitude ? &LONGITUDE_FORMAT : &LATITUDE_NO_POINT;
        } else if (edit_.find("..") != std::string::npos) {
            failure = &DOUBLE_POINT;
        } else if (edit_.size() != step.maxLength || (!longitude && edit_ == step.placeholder)) {
            // The placeholder test matters for latitude alone: "_D.MMSS" has a point and exactly 7
            // characters, so Enter on an untouched box would otherwise be stored. For longitude
            // the same text is one short of 8 and fails on its length.
            failure = longitude ? &LONGITUDE_FORMAT : &LATITUDE_FORMAT;
        }
        if (failure != nullptr) {
            refuse(step, *failure, step.textX);
            return false;
        }
        ObserverInfo& o = observer_;
        if (longitude) {
            // The cuts skip the point: "012.3045" gives 012, 30 and 45, and in the latitude branch
            // "48.5130" gives 48, 51 and 30. The exact length tested above keeps each substr
            // inside the text.
            o.longitudeDegrees = edit_.substr(0, 3);
            o.longitudeMinutes = edit_.substr(4, 2);
            o.longitudeSeconds = edit_.substr(6, 2);
        } else {
            o.latitudeDegrees = edit_.substr(0, 2);
            o.latitudeMinutes = edit_.substr(3, 2);
            o.latitudeSeconds = edit_.substr(5, 2);
        }
        return true;
    }

    Machine& pc_;
    Graphics& g_;
    const Settings& settings_;
    UiState& ui_;
    ObserverInfo& observer_;
    const ScreenImages& images_;
    std::string edit_;                  // what the active box shows
    bool fieldStarted_ = false;         // the placeholder has been cleared by an accepted key
    bool afterExtendedPrefix_ = false;  // the last code read was the 0 of an extended key
    bool quit_ = false;                 // the last two codes were Alt+X or Alt+Q
};

}  // namespace

FormOutcome editObserver(Machine& pc, const ObserverFormParts& parts) {
    return ObserverForm(pc, parts.settings, parts.ui, parts.observer, parts.images).run();
}

void closeObserverForm(Graphics& gfx, UiState& ui) {
    dialog::paintColumns(gfx, FORM_AREA.x1, FORM_AREA.x2, FORM_AREA.y1, FORM_AREA.y2, LIGHT_GREY);
    // Replaces the last key read, such as that of Alt+S, so that code testing `keyCode` afterwards
    // sees a saved form and not an old key.
    ui.keyCode = KEY_FORM_SAVED;
}

}  // namespace pk7
