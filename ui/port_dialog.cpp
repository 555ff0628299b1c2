/*
 * Lets the observer pick one of four COM ports and recovers when the interface on the chosen port
 * gives an error. `choosePort` draws the texts and buttons, then repeats `portDialogPass` until a
 * pass quits, resets or finds a port chosen. State travels between calls in `portBase`:
 * `showInterfaceError` leaves PORT_ERROR_MARK there, `choosePort` reads it and puts it back to 0,
 * and `applyPortChoice` stores the base of a real port. After an error on an unattended station,
 * `choosePort` returns a `PortRetry` instead of waiting for input, and `retryFailedPort` sits out
 * its pause and applies the same port again.
 */
#include "ui/port_dialog.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "platform/cp437.h"
#include "platform/ports.h"
#include "state/echo_band.h"
#include "ui/buttons.h"
#include "ui/main_screen.h"
#include "ui/pointer.h"
#include "ui/private/dialog_helpers.h"
#include "ui/private/placed_text.h"

namespace pk7 {

namespace {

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

// Drawn on top of either of the other two lists. SELECT_LINE then lands on itself, at the same
// place and in the same red, so the second drawing does not show.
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
constexpr Zone QUIT_ZONE{175, 20, 216, 40};
constexpr Zone RESET_ZONE{495, 20, 536, 40};
// Start, Stop and Com, with the key of each; on this dialog they only beep.
constexpr struct {
    std::uint8_t key;
    Zone zone;
} REFUSED_COMMANDS[] = {
    {KEY_ALT_S, {255, 20, 297, 40}},
    {KEY_ALT_T, {335, 20, 377, 40}},
    {KEY_ALT_C, {415, 20, 457, 40}},
};

// The click rectangle of port n ends three pixels before the drawn button edge.
constexpr Zone portZone(int n) {
    // Port 2, for example, gives x 280 to 320 and y 250 to 270; with the bounds excluded, x 281
    // through 319 reacts.
    return {230 + 50 * (n - 1), 250, 270 + 50 * (n - 1), 270};
}

// Texts are drawn transparently: the message before (the day's acquisition message) must go first.
void drawStatus(Graphics& gfx, const BilingualText& text, std::string_view language) {
    clearStatusMessage(gfx);
    gfx.setDrawColor(BLACK);
    gfx.drawText(STATUS_X, STATUS_Y, pick(text, language));
}

template <std::size_t N>
void drawRed(Graphics& gfx, const PlacedText (&texts)[N], std::string_view language) {
    gfx.setDrawColor(RED);
    for (const PlacedText& placed : texts) drawPlaced(gfx, placed, language);
}

// Sets the stored position and the real pointer together so that they agree, and forgets a button
// press read earlier so that it cannot count as a click in the dialog.
void centrePointer(Machine& pc, UiState& ui) {
    ui.mouseButtons = 0;
    ui.mouseX = 320;
    ui.mouseY = 300;
    pc.mouse->moveTo(ui.mouseX, ui.mouseY);
}

// What every ending of the dialog leaves: the next scan timed, both thresholds at their default.
void endDialog(Settings& settings, TraceState& trace) {
    trace.scanTimeKnown = SCAN_TIME_UNKNOWN;
    setDefaultThresholds(settings);
}

// `n` counts from 1, as on the buttons and keys, and is not checked here: callers pass 1 to 4, or
// an index from `portIndexOf` plus 1 after ruling out a negative one.
std::string portName(int n) {
    return std::string(PORT_BASES[n - 1].name);
}

// Leave covers quitting, a reset and a chosen port alike; `keyCode` and `comPortName` tell which
// one it was.
enum class Pass { Go, Leave };

// One round of the dialog: the pointer is read afresh, while the key is the one left in `keyCode`
// by the previous round or, on the first, by the caller. Quit and reset are tested first and
// return at once, so they win over a port click or key in the same round.
Pass portDialogPass(Machine& pc, const PortDialogParts& parts) {
    Settings& settings = parts.settings;
    UiState& ui = parts.ui;
    Graphics& g = pc.gfx;
    mouseRead(pc, ui);
    const std::uint8_t key = ui.keyCode;
    if (isExitKey(key) || isClick(ui, QUIT_ZONE)) {
        drawQuitButton(g, parts.images, ButtonLook::Pressed);
        ui.mouseButtons = 0;
        pc.pauseMs(100);
        settings.comPortName = " ";
        // Whichever exit key or click ended the dialog, KEY_ESC is what remains.
        ui.keyCode = KEY_ESC;
        return Pass::Leave;
    }
    if (key == KEY_ALT_R || isClick(ui, RESET_ZONE)) {
        pc.mouseHide();
        parts.trace.scanTimeKnown = SCAN_TIME_UNKNOWN;
        drawResetButton(g, parts.images, ButtonLook::Pressed, 497);
        drawStartStop(g, parts.images, StartStopState::Stopped);
        settings.comPortName = " ";
        // Unlike quitting, a reset blanks the language along with the port name.
        settings.language = " ";
        ui.keyCode = KEY_ALT_R;
        ui.mouseButtons = 0;
        return Pass::Leave;
    }
    // A button held down over one of them beeps on every pass.
    for (const auto& refused : REFUSED_COMMANDS) {
        if (ui.keyCode == refused.key || isClick(ui, refused.zone)) {
            pc.beep();
            // Replacing the key makes a key press beep once only; a held button is read anew by
            // `mouseRead`.
            ui.keyCode = KEY_ACTED;
        }
    }
    for (int n = 1; n <= 4; ++n) {
        // The keys '1' to '4' choose the port of that number: for n = 3 the code compared is '3'.
        if (ui.keyCode == '0' + n || isClick(ui, portZone(n))) {
            settings.comPortName = portName(n);
            pc.mouseHide();
            ui.keyCode = KEY_ACTED;
            // Also clears `mouseButtons`, so the click that chose this port matches no later zone
            // in the loop, and replaces KEY_ACTED with KEY_PORT_CHOSEN.
            applyPortChoice(pc, parts);
        }
    }
    // "*" stands for no choice made yet. The dialog stays open only while the name is "*", so
    // entering with another name ends it after a single pass.
    if (settings.comPortName != "*") return Pass::Leave;
    // A key read now acts at the start of the next pass.
    if (pc.keyPressed()) {
        ui.keyCode = pc.readKey();
    } else {
        dialog::idleIfUnattended(pc);
    }
    return Pass::Go;
}

}  // namespace

// Doubles the first pause once per earlier try, up to the longest: 0 tries give the first pause, 3
// give eight times it unless the cap comes sooner. The loop stops on reaching the cap, so a large
// count cannot overflow the product.
int portRetryPauseS(int triesBefore) {
    int pauseS = FIRST_RETRY_PAUSE_S;
    for (int i = 0; i < triesBefore && pauseS < LONGEST_RETRY_PAUSE_S; ++i) pauseS *= 2;
    return std::min(pauseS, LONGEST_RETRY_PAUSE_S);
}

// Puts the port named in `comPortName` into effect. A name without a known base leaves `portBase`
// as it was and presses no port button; the rest is done either way.
void applyPortChoice(Machine& pc, const PortDialogParts& parts) {
    Settings& settings = parts.settings;
    const ScreenImages& images = parts.images;
    if (const auto base = portBaseOf(settings.comPortName)) {
        // `portIndexOf` counts from 0, the buttons from 1.
        drawPortButtonPressed(pc.gfx, images, portIndexOf(*base) + 1);
        parts.port.portBase = *base;
    }
    pc.gfx.setDrawColor(WHITE);
    drawComButton(pc.gfx, images, ButtonLook::Released);
    parts.ui.mouseButtons = 0;
    clearStatusMessage(pc.gfx);
    settings.samplingCount = 0;
    parts.ui.keyCode = KEY_PORT_CHOSEN;
}

// Returns a retry only after an error, with a notice stream present and a remembered port that is
// still a valid one; otherwise it returns nothing once the dialog has ended. An exit key already
// pending skips the drawing and the dialog and goes straight to the ending.
std::optional<PortRetry> choosePort(Machine& pc, const PortDialogParts& parts) {
    Settings& settings = parts.settings;
    InterfaceState& port = parts.port;
    UiState& ui = parts.ui;
    const ScreenImages& images = parts.images;
    drawComButton(pc.gfx, images, ButtonLook::Pressed);
    if (ui.keyCode != KEY_ESC && ui.keyCode != KEY_ALT_X) {
        // Taken before `portBase` is set to 0 below, because the mark is lost there; the first-use
        // test must come before that line too.
        const bool afterError = port.portBase == PORT_ERROR_MARK;
        if (!afterError) {
            drawStatus(pc.gfx, SELECT_PORT, settings.language);
            clearWorkArea(pc.gfx);
        } else {
            // The day's preparation since the error drew the trace frame and the counters over
            // the explanation: it is drawn again on an empty work area.
            clearWorkArea(pc.gfx);
            drawRed(pc.gfx, ERROR_EXPLANATION, settings.language);
        }
        drawPortButtons(pc.gfx, images);
        if (port.portBase == 0) drawRed(pc.gfx, FIRST_USE_TEXTS, settings.language);
        if (afterError) drawStatus(pc.gfx, ERROR_STATUS, settings.language);
        port.portBase = 0;
        drawRed(pc.gfx, ALWAYS_TEXTS, settings.language);

        pc.beep();
        centrePointer(pc, ui);
        pc.mouseShow();
        if (afterError && pc.unattendedNotices != nullptr && portIndexOf(port.retryPortBase) >= 0) {
            // The pause is worked out from the tries before this one, so the count goes up only
            // afterwards.
            const PortRetry retry{portName(portIndexOf(port.retryPortBase) + 1),
                                  portRetryPauseS(port.portRetries)};
            ++port.portRetries;
            // The port is in the settings again while the station waits and calibrates: restarted
            // meanwhile (a power cut, a reboot) it tries the same port instead of waiting in the
            // language screen for a person. The run itself read the emptied file already.
            settings.comPortName = retry.port;
            settings.samplingCount = 0;
            setDefaultThresholds(settings);
            return retry;
        }
        dialog::sayNeedsAPerson(pc, "The port dialog");
        while (portDialogPass(pc, parts) == Pass::Go) {
        }
    }
    endDialog(settings, parts.trace);
    return std::nullopt;
}

// Needs `unattendedNotices` to be set, which `choosePort` has checked before it returns a retry.
// The count in the log already includes this try, so the first retry reads "try 1".
void retryFailedPort(Machine& pc, const PortDialogParts& parts, const PortRetry& retry) {
    Settings& settings = parts.settings;
    std::ostream& log = *pc.unattendedNotices;
    log << retry.port << ": no signal from the interface (cable, receiver?); trying " << retry.port
        << " again in " << retry.pauseS << " s" << std::endl;
    // Widened to 64 bits before multiplying: in a 32-bit int the microseconds would overflow from
    // 2148 s on.
    const std::int64_t endUs = pc.clock->elapsedUs() + std::int64_t{retry.pauseS} * 1'000'000;
    while (pc.clock->elapsedUs() < endUs) {
        pc.pauseMs(100);
        while (pc.keyPressed()) {
            // Keys other than an exit key are read and dropped, so they do not pile up for later.
            // The wait looks for keys about every 100 ms.
            if (!isExitKey(pc.readKey())) continue;
            settings.comPortName = " ";
            parts.ui.keyCode = KEY_ESC;
            endDialog(settings, parts.trace);
            return;
        }
    }
    log << retry.port << ": trying the interface again (try " << parts.port.portRetries << ")"
        << std::endl;
    settings.comPortName = retry.port;
    pc.mouseHide();
    applyPortChoice(pc, parts);
    endDialog(settings, parts.trace);
}

void showInterfaceError(Machine& pc, const PortDialogParts& parts) {
    Settings& settings = parts.settings;
    InterfaceState& port = parts.port;
    const ScreenImages& images = parts.images;
    // Kept before the error mark overwrites `portBase`, since `choosePort` takes the port to retry
    // from here. If `portBase` holds no real port, the one remembered earlier stays.
    if (portIndexOf(port.portBase) >= 0) port.retryPortBase = port.portBase;
    pc.mouseHide();
    clearWorkArea(pc.gfx);
    drawStatus(pc.gfx, ERROR_STATUS, settings.language);
    settings.comPortName = "*";
    drawComButton(pc.gfx, images, ButtonLook::Pressed);
    clearWorkArea(pc.gfx);
    drawPortButtons(pc.gfx, images);
    drawRed(pc.gfx, ERROR_EXPLANATION, settings.language);
    centrePointer(pc, parts.ui);
    pc.mouseShow();
    pc.beep();
    port.portBase = PORT_ERROR_MARK;
    // With "*" as the name there is no port to look up, so the error mark just set survives for
    // `choosePort`. This call also wipes the status message, which `choosePort` then draws again.
    applyPortChoice(pc, parts);
}

}  // namespace pk7
