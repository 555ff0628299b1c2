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

constexpr int FLAG_TOP = 200;
constexpr int FLAG_BOTTOM = 240;
constexpr int FRENCH_LEFT = 100, FRENCH_RIGHT = 175;
constexpr int BRITISH_LEFT = 400, BRITISH_RIGHT = 475;

// Top-bar buttons that only beep on this screen, tested in this order.
constexpr struct {
    int x1, x2;
} BEEPING_BUTTONS[] = {{496, 535}, {256, 296}, {336, 376}, {416, 456}};
constexpr int BAR_TOP = 21, BAR_BOTTOM = 39;

void drawLanguageScreen(Machine& pc) {
    Graphics& g = pc.gfx;
    clearWorkArea(pc.gfx);

    g.setDrawColor(BLACK);
    for (const auto& line : INSTRUCTIONS) g.drawText(50, line.y, line.text);
    g.drawRect(FRENCH_LEFT, FLAG_TOP, FRENCH_RIGHT, FLAG_BOTTOM);

    dialog::paintColumns(pc, 100, 124, FLAG_TOP, FLAG_BOTTOM, BLUE);
    dialog::paintColumns(pc, 125, 149, FLAG_TOP, FLAG_BOTTOM, WHITE);
    dialog::paintColumns(pc, 150, 175, FLAG_TOP, FLAG_BOTTOM, RED);

    dialog::paintColumns(pc, BRITISH_LEFT, BRITISH_RIGHT, FLAG_TOP, FLAG_BOTTOM, BLUE);
    g.setFill(RED);
    g.setDrawColor(WHITE);
    for (const Line& l : UNION_WHITE_LINES) g.drawLine(l.x1, l.y1, l.x2, l.y2);
    for (const Line& l : UNION_WHITE_OUTLINES) g.drawRect(l.x1, l.y1, l.x2, l.y2);
    for (const Line& l : UNION_RED_BARS) g.fillRect(l.x1, l.y1, l.x2, l.y2);
    g.setDrawColor(RED);
    for (const Line& l : UNION_RED_LINES) g.drawLine(l.x1, l.y1, l.x2, l.y2);
}

bool isEndingKey(std::uint8_t code) {
    switch (code) {
        case 27:
        case 45:
        case 16:
        case 103:
        case 71:
        case 102:
        case 70:
            return true;
        default:
            return false;
    }
}

enum class Waiting { Go, Leave };

// One look at the mouse; Leave when a flag or Quit was clicked.
Waiting handleMouse(Machine& pc, AppState& app) {
    mouseRead(pc, app);
    if (app.mouseButtons != 1) return Waiting::Go;
    const int x = app.mouseX, y = app.mouseY;
    if (dialog::within(x, y, FRENCH_LEFT, FLAG_TOP, FRENCH_RIGHT, FLAG_BOTTOM)) {
        app.language = "FR";
        app.mouseButtons = 0;
        return Waiting::Leave;
    }
    if (dialog::within(x, y, BRITISH_LEFT, FLAG_TOP, BRITISH_RIGHT, FLAG_BOTTOM)) {
        app.language = "GB";
        app.mouseButtons = 0;
        return Waiting::Leave;
    }
    if (dialog::within(x, y, 176, BAR_TOP, 215, BAR_BOTTOM)) {
        pc.mouseHide();
        drawQuitButton(pc.gfx, app.images, ButtonLook::Pressed);
        app.mouseButtons = 0;
        pc.pauseMs(100);
        app.comPortName = " ";
        app.keyCode = 27;
        return Waiting::Leave;
    }
    // A button held down keeps beeping, pass after pass.
    for (const auto& button : BEEPING_BUTTONS) {
        if (dialog::within(x, y, button.x1, BAR_TOP, button.x2, BAR_BOTTOM)) pc.beep();
    }
    return Waiting::Go;
}

}  // namespace

void chooseLanguage(Machine& pc, AppState& app) {
    drawLanguageScreen(pc);
    dialog::sayNeedsAPerson(pc, "The language screen");
    for (bool leaving = false; !leaving;) {
        pc.gfx.setDrawColor(WHITE);
        pc.mouseShow();
        app.keyCode = 42;
        for (;;) {
            if (handleMouse(pc, app) == Waiting::Leave) {
                leaving = true;
                break;
            }
            if (!pc.keyPressed()) {
                dialog::idleIfUnattended(pc);
                continue;
            }
            app.keyCode = pc.readKey();
            if (app.keyCode == 102 || app.keyCode == 70) app.language = "FR";
            if (app.keyCode == 103 || app.keyCode == 71) app.language = "GB";
            leaving = isEndingKey(app.keyCode);
            break;
        }
    }
    pc.mouseHide();
    clearWorkArea(pc.gfx);
    pc.gfx.setDrawColor(WHITE);
}

}  // namespace pk7
