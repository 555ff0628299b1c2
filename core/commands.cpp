/*
 * Turns the key code and pointer state of one pass into actions on the acquisition screen.
 * dispatchCommands walks the COMMANDS table in order, triggered compares a row with the state as
 * it stands at that moment, and run calls the handler. Many handlers hide the pointer while they
 * draw, store the settings when one has changed, and then overwrite keyCode or clear mouseButtons
 * so that later rows do not answer the same input. The Flow that comes back tells the caller to go
 * on, restart or shut down.
 */
#include "core/commands.h"

#include <array>

#include "core/count_files.h"
#include "core/day_steps.h"
#include "core/panel_steps.h"
#include "core/recording_files.h"
#include "core/station_screen.h"
#include "files/hourly_file.h"
#include "files/raw_recording.h"
#include "files/settings_file.h"
#include "files/ten_minute_file.h"
#include "state/screen_layout.h"
#include "ui/about_box.h"
#include "ui/buttons.h"
#include "ui/main_screen.h"
#include "ui/panels.h"
#include "ui/pointer.h"
#include "ui/scan_view.h"
#include "ui/status_line.h"
#include "ui/trace_view.h"

namespace pk7 {

namespace {

constexpr int NO_KEY = -1;

// These three are named because stopAcquisition polls them itself, outside the table; QUIT_ZONE
// and COM_ZONE serve the table rows as well, so both places stay in step.
constexpr Zone START_ZONE{255, 20, 297, 40};
constexpr Zone QUIT_ZONE{175, 20, 216, 40};
constexpr Zone COM_ZONE{415, 20, 457, 40};

enum class CommandId {
    Reset,
    Quit,
    RawSwitch,
    SaveCursor,
    SaveChoice,
    Delay,
    Threshold,
    Com,
    OpenAbout,
    CloseAbout,
    KeyHelp,
    Stop,
};

// Which state of the About panel a click needs.
enum class AboutRule { Any, Closed, Open };

struct Command {
    CommandId id;
    int key = NO_KEY;
    Zone zone = NO_ZONE;
    // The Tab key acts on a save-interval choice only when the cursor has just reached it.
    int tabCursor = -1;
    // Restricts clicks only; a row's key works whatever the panel's state.
    AboutRule about = AboutRule::Any;
    // Save-interval minutes, delay step, or the index of the threshold change.
    int param = 0;
};

// In the order the commands are tested at every pass.
constexpr std::array<Command, 19> COMMANDS = {{
    {.id = CommandId::Reset, .key = KEY_ALT_R, .zone = {495, 20, 536, 40}},
    {.id = CommandId::Quit, .zone = QUIT_ZONE},
    {.id = CommandId::RawSwitch, .key = KEY_ALT_W, .zone = {490, 230, 501, 240}},
    {.id = CommandId::SaveCursor, .key = KEY_TAB},
    {.id = CommandId::SaveChoice,
     .key = KEY_TAB,
     .zone = {370, 260, 381, 272},
     .tabCursor = 0,
     .param = 0},
    {.id = CommandId::SaveChoice,
     .key = KEY_TAB,
     .zone = {441, 260, 451, 272},
     .tabCursor = 1,
     .param = 15},
    {.id = CommandId::SaveChoice,
     .key = KEY_TAB,
     .zone = {511, 260, 521, 272},
     .tabCursor = 2,
     .param = 30},
    {.id = CommandId::SaveChoice,
     .key = KEY_TAB,
     .zone = {563, 260, 573, 272},
     .tabCursor = 3,
     .param = 60},
    {.id = CommandId::Delay, .key = KEY_F5, .zone = {540, 120, 558, 138}, .param = +1},
    {.id = CommandId::Delay, .key = KEY_F8, .zone = {540, 138, 558, 153}, .param = -1},
    {.id = CommandId::Threshold, .key = KEY_F2, .zone = {375, 120, 393, 138}, .param = 0},
    {.id = CommandId::Threshold, .key = KEY_F3, .zone = {375, 221, 393, 237}, .param = 1},
    {.id = CommandId::Threshold, .key = KEY_F9, .zone = {450, 121, 468, 137}, .param = 2},
    {.id = CommandId::Threshold, .key = KEY_F10, .zone = {451, 221, 468, 237}, .param = 3},
    {.id = CommandId::Com, .key = KEY_ALT_C, .zone = COM_ZONE},
    {.id = CommandId::OpenAbout, .zone = {570, 20, 592, 40}, .about = AboutRule::Closed},
    {.id = CommandId::CloseAbout, .zone = {570, 20, 592, 40}, .about = AboutRule::Open},
    {.id = CommandId::KeyHelp, .key = KEY_F1},
    {.id = CommandId::Stop, .key = KEY_ALT_T, .zone = {335, 20, 377, 40}},
}};

struct ThresholdChange {
    ThresholdSide side;
    ThresholdStep step;
};

// The order is fixed by the param of the Threshold rows: F2 has 0 and raises the high side, F3 has
// 1 and lowers it, F9 has 2 and raises the low side, F10 has 3 and lowers it.
constexpr std::array<ThresholdChange, 4> THRESHOLD_CHANGES = {{
    {ThresholdSide::High, ThresholdStep::Up},
    {ThresholdSide::High, ThresholdStep::Down},
    {ThresholdSide::Low, ThresholdStep::Up},
    {ThresholdSide::Low, ThresholdStep::Down},
}};

struct Label {
    const char* text;
    int x, y;
};

// Each label marks the arrow or box its key drives.
constexpr std::array<Label, 8> KEY_HELP_LABELS = {{
    {"F2", 377, 111},
    {"F3", 377, 241},
    {"F9", 450, 111},
    {"F10", 450, 241},
    {"F5", 560, 121},
    {"F8", 560, 141},
    {"TAB", 520, 250},
    {"ALT+W", 510, 220},
}};

bool triggered(const Command& command, const AppState& app) {
    const bool keyHit = command.key != NO_KEY && app.keyCode == command.key &&
                        (command.tabCursor < 0 || app.saveIntervalCursor == command.tabCursor);
    // For a Closed row the left comparison is false, so it matches while aboutShown is false; for
    // an Open row both must be true.
    const bool aboutMatches =
        command.about == AboutRule::Any || (command.about == AboutRule::Open) == app.aboutShown;
    return keyHit || (aboutMatches && isClick(app, command.zone));
}

// The files must receive the old counts before resetHourlyFile runs and the counters are zeroed.
// CountFiles refers to app's counters rather than copying them, so the second writeHour stores 0.
// The returned Flow ends the pass: no later row is tested.
Flow resetCounts(Machine& pc, AppState& app) {
    pc.mouseHide();
    drawResetButton(pc.gfx, app.images, ButtonLook::Pressed, 497);
    drawStartStop(pc.gfx, app.images, StartStopState::Stopped);
    // The backup keeps what was counted since the last save too.
    const CountFiles files(*pc.drive, app);
    files.writeHour();
    files.writeSlot();
    resetHourlyFile(*pc.drive, app.dayFiles);
    app.hourCount = 0;
    app.tenMinuteCount = 0;
    files.writeHour();
    files.clearSlot();
    showHourlyHistogram(pc.gfx, app);
    return Flow::ResetRestart;
}

Flow quit(Machine& pc, AppState& app) {
    drawQuitButton(pc.gfx, app.images, ButtonLook::Pressed);
    app.mouseButtons = 0;
    return Flow::ShutdownPoint;
}

// Flips recordRaw and brings the screen, the settings file and the raw file into line. The flag
// changes before the message and the settings are written, so both go out with the new state.
void switchRawRecording(Machine& pc, AppState& app) {
    app.keyCode = KEY_ACTED;
    pc.mouseHide();
    clearStatusMessage(pc.gfx);
    if (!app.recordRaw) {
        app.recordRaw = true;
        drawRawMark(pc.gfx);
        StationScreen(pc.gfx, app).acquisitionMessage();
        saveSettings(*pc.drive, app);
        RecordingFiles(*pc.drive, app).open();
    } else {
        app.recordRaw = false;
        closeRawFile(app);
        pc.gfx.blitImage(RAW_BOX_X, RAW_BOX_Y, app.images.rawCheckImage);
        StationScreen(pc.gfx, app).acquisitionMessage();
        saveSettings(*pc.drive, app);
    }
    pc.pauseMs(100);
    pc.mouseShow();
}

// Steps 0, 1, 2, 3 and back to 0. keyCode keeps the Tab, so the SaveChoice rows tested next in the
// same pass act on the new position: from 0 the cursor goes to 1, the row with tabCursor 1 matches
// and sets 15 minutes.
void advanceSaveCursor(AppState& app) {
    ++app.saveIntervalCursor;
    if (app.saveIntervalCursor > 3) app.saveIntervalCursor = 0;
}

// The interval is set first, because the calls after it work from app. Writing the hour's count
// and zeroing scansSinceSave together start the new interval from a fresh save.
void chooseSaveInterval(Machine& pc, AppState& app, int minutes) {
    pc.mouseHide();
    app.saveInterval = static_cast<std::int16_t>(minutes);
    saveSettings(*pc.drive, app);
    settleScansPerSave(app);
    StationScreen(pc.gfx, app).saveIntervalPanel();
    CountFiles(*pc.drive, app).writeHour();
    app.scansSinceSave = 0;
    pc.pauseMs(100);
    pc.mouseShow();
    app.keyCode = KEY_ACTED;
}

// The delay stops silently at its limits; the bar is redrawn in light red by the next pass.
void changeDelay(Machine& pc, AppState& app, int delta) {
    const int arrowY = delta > 0 ? 120 : 136;
    pc.mouseHide();
    pc.gfx.blitImage(540, arrowY,
                     delta > 0 ? app.images.arrowUpPressed : app.images.arrowDownPressed);
    drawDelayMarker(pc.gfx, app, BLACK);
    int delay = app.delayPoints + delta;
    // The sum is formed as an int and cut to 0..MAX_DELAY_POINTS before it is narrowed: at 0 a
    // step of -1 gives -1, which becomes 0 again.
    if (delay > MAX_DELAY_POINTS) delay = MAX_DELAY_POINTS;
    if (delay < 0) delay = 0;
    app.delayPoints = static_cast<std::int16_t>(delay);
    drawDelayMarker(pc.gfx, app, BLACK);
    StationScreen(pc.gfx, app).delayPanel();
    saveSettings(*pc.drive, app);
    pc.pauseMs(100);
    pc.gfx.blitImage(540, arrowY,
                     delta > 0 ? app.images.arrowUpReleased : app.images.arrowDownReleased);
    pc.mouseShow();
    app.keyCode = KEY_ACTED;
}

void changeThreshold(Machine& pc, AppState& app, const ThresholdChange& change) {
    std::int16_t& field = thresholdOf(app, change.side);
    pc.mouseHide();
    drawThresholdArrow(pc.gfx, app.images, change.side, change.step, ButtonLook::Pressed);

    // Taken before the field changes, because the old level line can only be erased where it was
    // drawn.
    const EchoBand before = echoBandOf(EchoParts::of(app));
    const int old = field;
    drawThresholdGauge(pc.gfx, change.side, old, WHITE);
    const int wanted = old + (change.step == ThresholdStep::Up ? 1 : -1);
    const int value = clampedThreshold(wanted);
    // At a limit the wanted value is cut back, so the beep tells that the step was not taken.
    if (value != wanted) pc.beep();
    field = static_cast<std::int16_t>(value);
    drawThresholdGauge(pc.gfx, change.side, value, BLUE);
    StationScreen(pc.gfx, app).thresholdValue(change.side, change.step);
    saveSettings(*pc.drive, app);
    drawThresholdArrow(pc.gfx, app.images, change.side, change.step, ButtonLook::Released);

    // Black removes the old line of the changed side first; the lines of the new band are drawn
    // after it, so the erasing cannot cut them.
    pc.gfx.setDrawColor(BLACK);
    drawLevelLine(pc.gfx, before.edge(change.side));
    drawThresholdLines(pc.gfx, echoBandOf(EchoParts::of(app)));

    pc.pauseMs(100);
    pc.mouseShow();
    app.mouseButtons = 0;
    app.keyCode = KEY_ACTED;
}

Flow choosePortAgain(Machine& pc, AppState& app) {
    app.keyCode = KEY_ACTED;
    drawStartStop(pc.gfx, app.images, StartStopState::Stopped);
    return Flow::PortRestart;
}

void openAbout(Machine& pc, AppState& app) {
    app.keyCode = KEY_ACTED;
    pc.mouseHide();
    drawHelpButton(pc.gfx, app.images, ButtonLook::Pressed);
    showAbout(pc.gfx, app.language);
    // CloseAbout is the next row and has the same zone. With aboutShown set to true below, a click
    // left in place would close the panel again in the same pass.
    app.mouseButtons = 0;
    pc.pauseMs(100);
    app.aboutShown = true;
    pc.mouseShow();
}

// Repaints the control panel that the About panel covered.
void closeAbout(Machine& pc, AppState& app) {
    pc.mouseHide();
    app.aboutShown = false;
    drawHelpButton(pc.gfx, app.images, ButtonLook::Released);
    clearControlPanel(pc.gfx);
    const StationScreen screen(pc.gfx, app);
    screen.rawCheckBox();
    settleScansPerSave(app);
    screen.saveIntervalPanel();
    drawFluxLabel(pc.gfx);
    drawFluxText(pc.gfx, app);
    screen.scanTime(ScanTimePatch::Without);
    screen.thresholdPanel();
    showHourlyHistogram(pc.gfx, app);
    screen.delayPanel();
    pc.gfx.setDrawColor(BLACK);
    screen.counters();
    app.keyCode = KEY_ACTED;
    app.mouseButtons = 0;
    pc.pauseMs(100);
    pc.mouseShow();
}

void toggleKeyHelp(Machine& pc, AppState& app) {
    // Light grey is the panel's colour, so drawing the labels in it removes them.
    pc.gfx.setDrawColor(app.helpShown ? LIGHT_GREY : RED);
    for (const Label& label : KEY_HELP_LABELS) pc.gfx.drawText(label.x, label.y, label.text);
    app.keyCode = KEY_ACTED;
    app.helpShown = !app.helpShown;
}

// Waits, without sampling, until a key or a click on Start resumes the acquisition; Com and
// Quit leave it from here.
Flow stopAcquisition(Machine& pc, AppState& app) {
    pc.mouseHide();
    drawStartStop(pc.gfx, app.images, StartStopState::Stopped);
    pc.mouseShow();

    bool startClicked = false;
    // The pointer is read at least once before a key can end the wait. The Stop button spans x 335
    // to 377, outside the three zones tested here, so a button still held from the click on Stop
    // triggers none of them.
    do {
        mouseRead(pc, app);
        if (isClick(app, START_ZONE)) startClicked = true;
        if (isClick(app, COM_ZONE)) return Flow::PortRestart;
        if (isClick(app, QUIT_ZONE)) {
            drawQuitButton(pc.gfx, app.images, ButtonLook::Pressed);
            app.mouseButtons = 0;
            return Flow::ShutdownPoint;
        }
    } while (!startClicked && !pc.keyPressed());

    if (startClicked) {
        pc.mouseHide();
        drawStartStop(pc.gfx, app.images, StartStopState::Running);
        app.keyCode = KEY_ACTED;
        app.mouseButtons = 0;
    } else {
        // The resuming key is dropped whole: an extended key takes its scan code with it, so
        // it cannot act on the next pass (Alt+X would quit, Alt+T stop again).
        if (pc.readKey() == 0 && pc.keyPressed()) pc.readKey();
        app.keyCode = KEY_ACTED;
        // The buttons show the acquisition running again, however it resumed.
        pc.mouseHide();
        drawStartStop(pc.gfx, app.images, StartStopState::Running);
    }
    pc.mouseShow();
    return Flow::Continue;
}

// Only Reset, Quit, Com and Stop can return something other than Continue; after the others the
// remaining rows are still tested.
Flow run(Machine& pc, AppState& app, const Command& command) {
    switch (command.id) {
        case CommandId::Reset:
            return resetCounts(pc, app);
        case CommandId::Quit:
            return quit(pc, app);
        case CommandId::RawSwitch:
            switchRawRecording(pc, app);
            break;
        case CommandId::SaveCursor:
            advanceSaveCursor(app);
            break;
        case CommandId::SaveChoice:
            chooseSaveInterval(pc, app, command.param);
            break;
        case CommandId::Delay:
            changeDelay(pc, app, command.param);
            break;
        case CommandId::Threshold:
            changeThreshold(pc, app, THRESHOLD_CHANGES[static_cast<std::size_t>(command.param)]);
            break;
        case CommandId::Com:
            return choosePortAgain(pc, app);
        case CommandId::OpenAbout:
            openAbout(pc, app);
            break;
        case CommandId::CloseAbout:
            closeAbout(pc, app);
            break;
        case CommandId::KeyHelp:
            toggleKeyHelp(pc, app);
            break;
        case CommandId::Stop:
            return stopAcquisition(pc, app);
    }
    return Flow::Continue;
}

}  // namespace

namespace {

// Whether some command answers the key code: with no click either, a pass runs no command.
bool isCommandKey(int keyCode) {
    // Built at compile time from COMMANDS, so a new row needs no second entry here. Its key must
    // lie in 0 to 255, though: a code outside that range is left out, and without a click
    // dispatchCommands would return before testing the row.
    static constexpr auto KEYS = [] {
        std::array<bool, 256> keys{};
        for (const Command& command : COMMANDS)
            if (command.key >= 0 && command.key < 256) keys[command.key] = true;
        return keys;
    }();
    return keyCode >= 0 && keyCode < 256 && KEYS[static_cast<std::size_t>(keyCode)];
}

}  // namespace

// The first test skips the table on a pass with neither a click nor a command key. Each row is
// tested after the earlier handlers have run, so the row order matters: SaveCursor has to stand
// before the SaveChoice rows that read the cursor.
Flow dispatchCommands(Machine& pc, AppState& app) {
    if (app.mouseButtons != 1 && !isCommandKey(app.keyCode)) return Flow::Continue;
    for (const Command& command : COMMANDS) {
        if (!triggered(command, app)) continue;
        if (Flow flow = run(pc, app, command); flow != Flow::Continue) return flow;
    }
    return Flow::Continue;
}

// Of several waiting keys only the last one read stays in keyCode; with none waiting, keyCode
// keeps its value. An exit key returns at once and leaves the keys behind it unread.
Flow drainKeyboard(Machine& pc, UiState& ui) {
    while (pc.keyPressed()) {
        ui.keyCode = pc.readKey();
        if (isExitKey(ui.keyCode)) return Flow::ShutdownPoint;
    }
    return Flow::Continue;
}

}  // namespace pk7
