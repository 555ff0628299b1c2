#include "ui/port_dialog.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "files/settings_file.h"
#include "platform/cp437.h"
#include "platform/ports.h"
#include "ui/buttons.h"
#include "ui/main_screen.h"
#include "ui/pointer.h"
#include "ui/private/dialog_helpers.h"

namespace pk7 {

namespace {

using dialog::PlacedText;

constexpr BilingualText SELECT_PORT{"Sélection du Port COM ?"_cp437, "Select COM port ?"_cp437};
constexpr BilingualText ERROR_STATUS{"ERREUR !"_cp437, "ERROR !"_cp437};
constexpr int STATUS_X = 110, STATUS_Y = 75;

constexpr PlacedText SELECT_LINE{
    {"Sélectionnez le 'port com' où vous avez connecté l'interface spéciale "_cp437,
     "   Select the COM port where you connected the interface of PELKOR"_cp437},
    38,
    190,
    38,
    190};

constexpr PlacedText FIRST_USE_TEXTS[] = {
    {{"              BIENVENUE dans PELKOR V 7.1 DOS !"_cp437,
      "                Welcome in PELKOR V 7.1 DOS !"_cp437},
     90,
     150,
     90,
     150},
    {{"               Pour cette première utilisation"_cp437,
      "                  For the first use please,"_cp437},
     90,
     170,
     90,
     170},
    SELECT_LINE,
    {{"PELKOR "_cp437, "                  or press 'QUIT' button"_cp437}, 300, 200, 90, 210},
};

constexpr PlacedText ALWAYS_TEXTS[] = {
    SELECT_LINE,
    {{"PELKOR "_cp437, "                  or press 'QUIT' button"_cp437}, 38, 200, 90, 210},
};

constexpr PlacedText ERROR_EXPLANATION[] = {
    {{"              ERREUR !  dans PELKOR V 7.1 DOS !"_cp437,
      "                ERROR !  in PELKOR V 7.1 DOS !"_cp437},
     90,
     110,
     90,
     110},
    {{"Soit il n'y à pas d'interface sur le port com choisi ?"_cp437,
      "NO INTERFACE on your COM port ?"_cp437},
     38,
     130,
     38,
     130},
    {{"Soit le signal BF est trop faible ?"_cp437, "NF signal is too low ?"_cp437},
     38,
     150,
     38,
     150},
    {{"Soit votre machine est trop rapide ?"_cp437,
      "Your COMPUTER is too fast (Up to 300 Mhz) ?"_cp437},
     38,
     170,
     38,
     170},
    SELECT_LINE,
    {{"PELKOR  où pressez le bouton 'QUIT'"_cp437,
      "                  or press 'QUIT' button"_cp437},
     38,
     200,
     90,
     210},
};

// Click rectangles, bounds excluded.
struct Zone {
    int x1, y1, x2, y2;
};
constexpr Zone QUIT_ZONE{175, 20, 216, 40};
constexpr Zone RESET_ZONE{495, 20, 536, 40};
// Start, Stop and Com, with the key of each; on this dialog they only beep.
constexpr struct {
    std::uint8_t key;
    Zone zone;
} REFUSED_COMMANDS[] = {
    {31, {255, 20, 297, 40}},
    {20, {335, 20, 377, 40}},
    {46, {415, 20, 457, 40}},
};

// The click rectangle of port n ends three pixels before the drawn button edge.
constexpr Zone portZone(int n) {
    return {230 + 50 * (n - 1), 250, 270 + 50 * (n - 1), 270};
}

bool clicked(const AppState& app, const Zone& zone) {
    return app.mouseButtons == 1 &&
           dialog::strictlyWithin(app.mouseX, app.mouseY, zone.x1, zone.y1, zone.x2, zone.y2);
}

// Texts are drawn transparently: the message before (the day's acquisition message) must go first.
void drawStatus(Machine& pc, const BilingualText& text, std::string_view language) {
    clearStatusMessage(pc.gfx);
    pc.gfx.setDrawColor(BLACK);
    pc.gfx.drawText(STATUS_X, STATUS_Y, pick(text, language));
}

template <std::size_t N>
void drawRed(Machine& pc, const PlacedText (&texts)[N], std::string_view language) {
    pc.gfx.setDrawColor(RED);
    for (const PlacedText& placed : texts) dialog::drawPlaced(pc, placed, language);
}

void centrePointer(Machine& pc, AppState& app) {
    app.mouseButtons = 0;
    app.mouseX = 320;
    app.mouseY = 300;
    pc.mouse->moveTo(app.mouseX, app.mouseY);
}

std::string portName(int n) {
    return std::string(PORT_BASES[n - 1].name);
}

enum class Pass { Go, Leave };

Pass portDialogPass(Machine& pc, AppState& app) {
    mouseRead(pc, app);
    const std::uint8_t key = app.keyCode;
    if (key == 27 || key == 45 || key == 16 || clicked(app, QUIT_ZONE)) {
        drawQuitButton(pc.gfx, app.images, ButtonLook::Pressed);
        app.mouseButtons = 0;
        pc.pauseMs(100);
        app.comPortName = " ";
        app.keyCode = 27;
        return Pass::Leave;
    }
    if (key == 19 || clicked(app, RESET_ZONE)) {
        pc.mouseHide();
        app.scanTimeKnown = 0;
        drawResetButton(pc.gfx, app.images, ButtonLook::Pressed, 497);
        drawStartStop(pc.gfx, app.images, StartStopState::Stopped);
        app.comPortName = " ";
        app.language = " ";
        app.keyCode = 19;
        app.mouseButtons = 0;
        return Pass::Leave;
    }
    // A button held down over one of them beeps on every pass.
    for (const auto& refused : REFUSED_COMMANDS) {
        if (app.keyCode == refused.key || clicked(app, refused.zone)) {
            pc.beep();
            app.keyCode = 32;
        }
    }
    for (int n = 1; n <= 4; ++n) {
        if (app.keyCode == '0' + n || clicked(app, portZone(n))) {
            app.comPortName = portName(n);
            pc.mouseHide();
            app.keyCode = 32;
            applyPortChoice(pc, app);
        }
    }
    if (app.comPortName != "*") return Pass::Leave;
    // A key read now acts at the start of the next pass.
    if (pc.keyPressed()) {
        app.keyCode = pc.readKey();
    } else {
        dialog::idleIfUnattended(pc);
    }
    return Pass::Go;
}

// An unattended station whose interface failed waits, then takes the same port again; an exit
// key during the pause (a quit signal) ends the dialog as Quit does.
void retryFailedPort(Machine& pc, AppState& app) {
    const std::string port = portName(portIndexOf(app.retryPortBase) + 1);
    const int pauseS = portRetryPauseS(app.portRetries);
    ++app.portRetries;
    // The port is in the settings again, with no window, while the station waits and calibrates:
    // restarted meanwhile (a power cut, a reboot) it tries the same port instead of waiting in
    // the language screen for a person. The run itself read the emptied file already.
    app.comPortName = port;
    app.samplingCount = 0;
    app.highThreshold = 70;
    app.lowThreshold = 70;
    saveSettings(*pc.drive, app);
    std::ostream& log = *pc.unattendedNotices;
    log << port << ": no signal from the interface (cable, receiver?); trying " << port
        << " again in " << pauseS << " s" << std::endl;
    const std::int64_t endUs = pc.clock->elapsedUs() + std::int64_t{pauseS} * 1'000'000;
    while (pc.clock->elapsedUs() < endUs) {
        pc.pauseMs(100);
        while (pc.keyPressed()) {
            if (!isExitKey(pc.readKey())) continue;
            app.comPortName = " ";
            app.keyCode = 27;
            return;
        }
    }
    log << port << ": trying the interface again (try " << app.portRetries << ")" << std::endl;
    app.comPortName = port;
    pc.mouseHide();
    applyPortChoice(pc, app);
}

}  // namespace

int portRetryPauseS(int triesBefore) {
    int pauseS = FIRST_RETRY_PAUSE_S;
    for (int i = 0; i < triesBefore && pauseS < LONGEST_RETRY_PAUSE_S; ++i) pauseS *= 2;
    return std::min(pauseS, LONGEST_RETRY_PAUSE_S);
}

void applyPortChoice(Machine& pc, AppState& app) {
    if (const auto base = portBaseOf(app.comPortName)) {
        drawPortButtonPressed(pc.gfx, app.images, portIndexOf(*base) + 1);
        app.portBase = *base;
    }
    pc.gfx.setDrawColor(WHITE);
    drawComButton(pc.gfx, app.images, ButtonLook::Released);
    app.mouseButtons = 0;
    clearStatusMessage(pc.gfx);
    app.samplingCount = 0;
    app.keyCode = 33;
}

void choosePort(Machine& pc, AppState& app) {
    drawComButton(pc.gfx, app.images, ButtonLook::Pressed);
    if (app.keyCode != 27 && app.keyCode != 45) {
        const bool afterError = app.portBase == PORT_ERROR_MARK;
        if (!afterError) {
            drawStatus(pc, SELECT_PORT, app.language);
            clearWorkArea(pc.gfx);
        }
        drawPortButtons(pc.gfx, app.images);
        if (app.portBase == 0) drawRed(pc, FIRST_USE_TEXTS, app.language);
        if (afterError) drawStatus(pc, ERROR_STATUS, app.language);
        app.portBase = 0;
        drawRed(pc, ALWAYS_TEXTS, app.language);

        pc.beep();
        centrePointer(pc, app);
        pc.mouseShow();
        if (afterError && pc.unattendedNotices != nullptr && portIndexOf(app.retryPortBase) >= 0) {
            retryFailedPort(pc, app);
        } else {
            dialog::sayNeedsAPerson(pc, "The port dialog");
            while (portDialogPass(pc, app) == Pass::Go) {
            }
        }
    }
    app.scanTimeKnown = 0;
    app.lowThreshold = 70;
    app.highThreshold = 70;
}

void showInterfaceError(Machine& pc, AppState& app) {
    if (portIndexOf(app.portBase) >= 0) app.retryPortBase = app.portBase;
    pc.mouseHide();
    emptySettingsFile(*pc.drive);
    clearWorkArea(pc.gfx);
    drawStatus(pc, ERROR_STATUS, app.language);
    app.comPortName = "*";
    drawComButton(pc.gfx, app.images, ButtonLook::Pressed);
    clearWorkArea(pc.gfx);
    drawPortButtons(pc.gfx, app.images);
    drawRed(pc, ERROR_EXPLANATION, app.language);
    centrePointer(pc, app);
    pc.mouseShow();
    pc.beep();
    app.portBase = PORT_ERROR_MARK;
    applyPortChoice(pc, app);
}

}  // namespace pk7
