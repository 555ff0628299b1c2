/*
 * Draws two flags with bilingual instructions, then polls the mouse and the keyboard in turn until
 * one of them ends the screen. The choice goes straight into the settings, while the key code in
 * the UI state tells the caller what ended the wait. handleMouse deals with clicks and reports
 * whether to leave; chooseLanguage deals with keys and, whatever the ending, hides the pointer and
 * clears the work area on a single way out.
 */
#include "ui/language_dialog.h"

#include "platform/cp437.h"
#include "ui/buttons.h"
#include "ui/main_screen.h"
#include "ui/pointer.h"
#include "ui/private/dialog_helpers.h"

namespace pk7 {

namespace {

// The instruction lines carry both languages at once.
constexpr struct {
    int y;
    std::string_view text;
} INSTRUCTIONS[] = {
    {150, "Choisissez votre Langue ?              Choice your Language ?"_cp437},
    {280, "      Pressez <F>                         Press <G> Key "_cp437},
    {300, "où cliquez sur le drapeau                or Click on Flag"_cp437},
};

struct Line {
    int x1, y1, x2, y2;
};

// White edges of the cross and of the diagonals.
constexpr Line UNION_WHITE_LINES[] = {
    {400, 237, 472, 200},
    {403, 240, 475, 203},
    {403, 200, 475, 237},
    {400, 203, 472, 240},
};
// Each outline lies one pixel outside the matching red bar on the sides that fall within the flag,
// so 429 to 446 frames the bar from 430 to 445.
constexpr Line UNION_WHITE_OUTLINES[] = {
    {429, 200, 446, 240},
    {400, 214, 475, 226},
};
constexpr Line UNION_RED_BARS[] = {
    {430, 200, 445, 240},
    {400, 215, 475, 225},
};
// Each red diagonal is five adjacent parallel lines.
constexpr Line UNION_RED_LINES[] = {
    {401, 200, 475, 239}, {402, 200, 475, 238}, {400, 200, 475, 240}, {400, 201, 474, 240},
    {400, 202, 473, 240}, {400, 239, 474, 200}, {400, 238, 473, 200}, {400, 240, 475, 200},
    {401, 240, 475, 201}, {402, 240, 475, 202},
};

// The flags, and the Quit button of the top bar; every bound included.
constexpr Zone FRENCH_FLAG{100, 200, 175, 240};
constexpr Zone BRITISH_FLAG{400, 200, 475, 240};
constexpr Zone QUIT_BUTTON{176, 21, 215, 39};
// Top-bar buttons that only beep on this screen, tested in this order: Reset, Start, Stop, Com.
constexpr Zone BEEPING_BUTTONS[] = {
    {496, 21, 535, 39}, {256, 21, 296, 39}, {336, 21, 376, 39}, {416, 21, 456, 39}};

void drawLanguageScreen(Graphics& g) {
    clearWorkArea(g);

    g.setDrawColor(BLACK);
    for (const auto& line : INSTRUCTIONS) g.drawText(50, line.y, line.text);
    g.drawRect(FRENCH_FLAG.x1, FRENCH_FLAG.y1, FRENCH_FLAG.x2, FRENCH_FLAG.y2);

    const int top = FRENCH_FLAG.y1, bottom = FRENCH_FLAG.y2;
    // The stripes share 76 columns, bounds included: 25 blue, 25 white and 26 red.
    dialog::paintColumns(g, 100, 124, top, bottom, BLUE);
    dialog::paintColumns(g, 125, 149, top, bottom, WHITE);
    dialog::paintColumns(g, 150, 175, top, bottom, RED);

    dialog::paintColumns(g, BRITISH_FLAG.x1, BRITISH_FLAG.x2, BRITISH_FLAG.y1, BRITISH_FLAG.y2,
                         BLUE);
    g.setFill(RED);
    g.setDrawColor(WHITE);
    // The flag is built from back to front: the white edges go down first, then the red bars and
    // diagonals over them. Another order would let white cut through the red.
    for (const Line& l : UNION_WHITE_LINES) g.drawLine(l.x1, l.y1, l.x2, l.y2);
    for (const Line& l : UNION_WHITE_OUTLINES) g.drawRect(l.x1, l.y1, l.x2, l.y2);
    for (const Line& l : UNION_RED_BARS) g.fillRect(l.x1, l.y1, l.x2, l.y2);
    g.setDrawColor(RED);
    for (const Line& l : UNION_RED_LINES) g.drawLine(l.x1, l.y1, l.x2, l.y2);
}

bool isLetter(std::uint8_t code, char letter) {
    // The second test is the lower-case form: 'F' - 'A' + 'a' gives 'f'.
    return code == letter || code == letter - 'A' + 'a';
}

// An exit key, or one of the letters that choose.
bool isEndingKey(std::uint8_t code) {
    return isExitKey(code) || isLetter(code, 'F') || isLetter(code, 'G');
}

enum class Waiting { Go, Leave };

// One look at the mouse; Leave when a flag or Quit was clicked.
Waiting handleMouse(Machine& pc, Settings& settings, UiState& ui, const ScreenImages& images) {
    mouseRead(pc, ui);
    if (ui.mouseButtons != 1) return Waiting::Go;
    const int x = ui.mouseX, y = ui.mouseY;
    if (FRENCH_FLAG.contains(x, y)) {
        settings.language = "FR";
        // Clearing the button marks the click as used, so that code looking at `mouseButtons`
        // later does not take it again.
        ui.mouseButtons = 0;
        return Waiting::Leave;
    }
    if (BRITISH_FLAG.contains(x, y)) {
        settings.language = "GB";
        ui.mouseButtons = 0;
        return Waiting::Leave;
    }
    if (QUIT_BUTTON.contains(x, y)) {
        pc.mouseHide();
        drawQuitButton(pc.gfx, images, ButtonLook::Pressed);
        ui.mouseButtons = 0;
        pc.pauseMs(100);
        settings.comPortName = " ";
        ui.keyCode = KEY_ESC;
        return Waiting::Leave;
    }
    // A button held down keeps beeping, pass after pass.
    for (const Zone& button : BEEPING_BUTTONS) {
        if (button.contains(x, y)) pc.beep();
    }
    return Waiting::Go;
}

}  // namespace

void chooseLanguage(Machine& pc, const LanguageDialogParts& parts) {
    Settings& settings = parts.settings;
    UiState& ui = parts.ui;
    drawLanguageScreen(pc.gfx);
    dialog::sayNeedsAPerson(pc, "The language screen");
    for (bool leaving = false; !leaving;) {
        pc.gfx.setDrawColor(WHITE);
        pc.mouseShow();
        // Set before each wait, since a flag click writes no code of its own; Quit and a key press
        // overwrite it.
        ui.keyCode = KEY_FLAG_CLICKED;
        for (;;) {
            if (handleMouse(pc, settings, ui, parts.images) == Waiting::Leave) {
                leaving = true;
                break;
            }
            // The mouse is looked at again while no key waits, so a click and a key press are both
            // noticed.
            if (!pc.keyPressed()) {
                dialog::idleIfUnattended(pc);
                continue;
            }
            ui.keyCode = pc.readKey();
            if (isLetter(ui.keyCode, 'F')) settings.language = "FR";
            if (isLetter(ui.keyCode, 'G')) settings.language = "GB";
            // Any other key ends just the inner loop; the outer one then restores the preset key
            // code and waits again.
            leaving = isEndingKey(ui.keyCode);
            break;
        }
    }
    pc.mouseHide();
    clearWorkArea(pc.gfx);
    pc.gfx.setDrawColor(WHITE);
}

}  // namespace pk7
