#include "core/program.h"

#include <memory>
#include <string_view>

#include "acquisition/sampler.h"
#include "acquisition/scan.h"
#include "core/acquisition_steps.h"
#include "core/commands.h"
#include "core/count_files.h"
#include "core/day_steps.h"
#include "core/dialog_steps.h"
#include "core/event_pages.h"
#include "core/event_steps.h"
#include "core/panel_steps.h"
#include "core/progress.h"
#include "core/recording_files.h"
#include "core/station_messages.h"
#include "core/station_report.h"
#include "core/station_screen.h"
#include "files/hourly_file.h"
#include "files/monthly_report.h"
#include "files/observer_file.h"
#include "files/raw_recording.h"
#include "files/settings_file.h"
#include "files/ten_minute_file.h"
#include "platform/cp437.h"
#include "state/screen_layout.h"
#include "ui/buttons.h"
#include "ui/language_dialog.h"
#include "ui/main_screen.h"
#include "ui/panels.h"
#include "ui/pointer.h"
#include "ui/scan_view.h"
#include "ui/status_line.h"
#include "ui/trace_view.h"

namespace pk7 {

namespace {

constexpr BilingualText WAIT_PLEASE{"Patientez S.V.P !"_cp437, "Wait Please!"_cp437};
constexpr BilingualText SCAN_TIME_CALCULATION{"Calcul de la duree du balayage"_cp437,
                                              "Scan time calculation"_cp437};
constexpr BilingualText ACQUISITION_IN_PROGRESS{"Acquisition en cours..."_cp437,
                                                "Acquisition in Progress..."_cp437};

constexpr std::string_view FAREWELL_TITLE = "BY from PELKOR V 7.1 DOS !";
constexpr std::string_view FAREWELL_DOCUMENTATION =
    "Documentation: README.md of the Pelkorv7 distribution";
constexpr std::string_view FAREWELL_CREDITS = "Pelkorv7 7.1 - radio meteor echo counting station";

void startUp(Machine& pc, AppState& app) {
    pc.mouseHide();
    app.language = LANGUAGE_UNSET;
    pc.openGraphics();
    pc.gfx.clearScreen();
    paintBackground(pc.gfx);
    buildMainScreen(pc.gfx, app.images);
}

}  // namespace

Flow runConfigurationCycle(Machine& pc, AppState& app) {
    app.recalibrateRequested = false;
    app.referenceKnown = false;
    app.retimingKeepsDeadTime = false;
    app.samplingCount = 1.0;
    app.scanTime = 0;
    app.hourCount = 0;
    app.tenMinuteCount = 0;
    app.countsHeld.forget();
    app.traceWidth = 255;
    app.tracePos = 0;
    app.prevTracePos = 0;
    app.mouseX = 320;
    app.mouseY = 300;
    app.mouseButtons = 0;

    loadSettings(*pc.drive, LoadedSettings::of(app));
    settleScansPerSave(app);
    StationScreen(pc.gfx, app).saveIntervalPanel();

    // A quit on the language screen or in the form (a signal, the window closed) ends the run
    // once the day's files are known, whatever the port and the calibration would do.
    bool quitInDialog = false;
    if (app.language != "FR" && app.language != "GB") {
        chooseLanguage(pc, LanguageDialogParts::of(app));
        quitInDialog = isExitKey(app.keyCode);
    }

    readObserverNames(*pc.drive, app.observer);
    if (app.observer.name.size() < 3) {
        observerFormStep(pc, ObserverFormParts::of(app));
        quitInDialog = quitInDialog || isExitKey(app.keyCode);
    }

    openStationLink(pc, app);
    drawObserverLabel(pc.gfx, app.observer);
    drawStatusLabel(pc.gfx, app);
    pc.gfx.setDrawColor(WHITE);

    prepareDayFiles(pc, app);
    if (quitInDialog) return Flow::ShutdownPoint;

    if (!portBaseOf(app.comPortName)) {
        app.comPortName = "*";
        portDialogStep(pc, PortDialogParts::of(app));
        if (!portBaseOf(app.comPortName)) return Flow::ShutdownPoint;
    }
    app.portBase = *portBaseOf(app.comPortName);

    drawEmptyPanels(pc.gfx, app.images);

    if (app.samplingCount > 100) return Flow::Continue;
    reportState(pc, app, StationState::Calibrating);
    const Flow calibrated = calibrateSampling(pc, app, CalibrationEntry::FromConfiguration);
    if (calibrated == Flow::Continue) app.portRetries = 0;
    return calibrated;
}

namespace {

// Where the acquisition's set-up writes its texts.
struct TextPlace {
    int x, y;
};
constexpr TextPlace HELP_KEYS_PLACE{490, 48};
constexpr TextPlace WAIT_PLEASE_FRENCH_PLACE{80, 120};
constexpr TextPlace TRACE_MESSAGE_PLACE{70, 120};  // the English wait, acquisition in progress
constexpr TextPlace STATUS_MESSAGE_PLACE{110, 75};
constexpr std::string_view HELP_KEYS = "Help KEYS:<F1>";

void drawTextAt(Graphics& gfx, TextPlace place, std::string_view text) {
    gfx.drawText(place.x, place.y, text);
}

// A calibration may have run past the hour: the acquisition starts in the hour of the clock,
// its counts shown from that hour's (and day's) files, not those of the hour before.
void enterClockHour(Machine& pc, AppState& app) {
    // The time first, then the date, as every hour check reads them.
    const TimeOfDay checked = pc.getTime();
    if (clockLeftCurrentHour(app, pc.getDate(), checked)) prepareDayFiles(pc, app);
    CountFiles files(*pc.drive, app);
    reloadHourlyHistogram(pc.gfx, files);
    settleScansPerSave(app);
    StationScreen(pc.gfx, app).saveIntervalPanel();

    // The hour of the counts just loaded: a second reading could name the next hour and give
    // it this one's count.
    drawStartStop(pc.gfx, app.images, StartStopState::Running);
    app.currentHour = static_cast<std::int16_t>(checked.hour);
    app.tenMinuteSlot = tenMinuteSlotOf(checked.hour, checked.minute);
}

void restartTrace(TraceState& trace) {
    trace.tracePos = 0;
    trace.prevTracePos = 0;
}

// The reference level the echoes are told by, and the scan's timing to go with it.
void takeReference(Machine& pc, AppState& app) {
    restartTrace(app);
    app.prevLevel = 127;
    app.currentLevel = 127;
    // Without a reference every level would be an echo point: the pre-scan gives one.
    if (app.scanTime > 0 || !app.referenceKnown) preScan(pc, app);

    restartTrace(app);
    app.scanTimeKnown = scanTimeMark(app.scanTime > 0);
    // The timed scan counts with the dead time its end sets: with none (a new station's 0),
    // every point of an echo would count as an echo of its own.
    if (!scanTimeIsKnown(app) && !app.retimingKeepsDeadTime)
        app.delayPoints = TIMED_SCAN_DELAY_POINTS;
}

// The panels of the acquisition screen.
void showAcquisitionPanels(Machine& pc, const AppState& app) {
    const StationScreen screen(pc.gfx, app);
    pc.gfx.setDrawColor(WHITE);
    drawTextAt(pc.gfx, HELP_KEYS_PLACE, HELP_KEYS);
    drawEmptyPanels(pc.gfx, app.images);
    screen.thresholdPanel();
    drawFluxLabel(pc.gfx);
    drawStatusLabel(pc.gfx, app);

    if (app.recordRaw) drawRawMark(pc.gfx);
    screen.acquisitionMessage();
}

// The settings file with what the panels show, and the raw recording's files when it is on.
void storeSettingsAndOpenRecording(Machine& pc, AppState& app) {
    saveChangedSettings(*pc.drive, app);
    if (app.recordRaw) RecordingFiles(*pc.drive, app).open();
}

// The scan time when it is known, else the wait for the timed scan that measures it.
void showScanTimeOrWait(Machine& pc, const AppState& app) {
    if (!scanTimeIsKnown(app)) {
        clearStatusMessage(pc.gfx);
        pc.gfx.setDrawColor(WHITE);
        if (app.language == "FR") {
            drawTextAt(pc.gfx, WAIT_PLEASE_FRENCH_PLACE, WAIT_PLEASE.french);
        } else {
            drawTextAt(pc.gfx, TRACE_MESSAGE_PLACE, WAIT_PLEASE.english);
        }
        pc.gfx.setDrawColor(BLACK);
        drawTextAt(pc.gfx, STATUS_MESSAGE_PLACE, pick(SCAN_TIME_CALCULATION, app.language));
    } else {
        StationScreen(pc.gfx, app).scanTime(ScanTimePatch::Without);
        pc.gfx.setDrawColor(WHITE);
        drawTextAt(pc.gfx, TRACE_MESSAGE_PLACE, pick(ACQUISITION_IN_PROGRESS, app.language));
    }
}

// The point period and the dead time from the scan time; the delay box, once the scan time is
// known, with the settings file rewritten when they changed what it holds.
void settleDeadTime(Machine& pc, AppState& app) {
    app.pointPeriod = pointPeriodOf(app.scanTime);
    if (app.delayPoints < 0) app.delayPoints = 0;
    if (scanTimeIsKnown(app)) {
        StationScreen(pc.gfx, app).delayPanel();
        saveChangedSettings(*pc.drive, app);
    }
}

// The slot's count from its file: from here on the hour's and the slot's counts are stored.
void restoreCounts(Machine& pc, AppState& app) {
    const StationScreen screen(pc.gfx, app);
    screen.counters();
    // The raw file just opened may keep earlier samples of this hour: the total is its length.
    if (!app.rawFileOpen) app.rawSampleTotal = 0;
    pc.mouseShow();

    CountFiles(*pc.drive, app).loadSlot();
    app.countsHeld.restored();
    screen.counters();
}

void startScanClock(Machine& pc, AppState& app) {
    const TimeOfDay now = pc.getTime();
    app.scanStartSeconds = secondsSinceMidnight(now);
    app.scanStartUs = pc.clock->elapsedUs();
    app.tenMinuteSlotDone = false;
}

}  // namespace

Flow startAcquisition(Machine& pc, AppState& app) {
    enterClockHour(pc, app);
    powerUpInterface(pc, app);
    takeReference(pc, app);
    if (isExitKey(app.keyCode)) return Flow::ShutdownPoint;

    showAcquisitionPanels(pc, app);
    storeSettingsAndOpenRecording(pc, app);
    showScanTimeOrWait(pc, app);
    settleDeadTime(pc, app);
    restoreCounts(pc, app);
    startScanClock(pc, app);
    return Flow::Continue;
}

Flow acquisitionPass(Machine& pc, AppState& app, const EchoCounted& onEcho, EventLog* events) {
    drawBandLines(pc.gfx, EchoParts::of(app));
    drawDelayMarker(pc.gfx, app, LIGHT_RED);
    app.scanStartSample = app.rawSampleTotal;
    if (events && app.tracePos == 0) events->scanStarts(pc);
    const EchoCount countBefore = app.hourCount;
    const EchoOutcome echo = acquireTracePoint(pc, app);
    if (events) events->notePoint(app, echo);
    const EchoCount newEchoes = app.hourCount - countBefore;
    if (onEcho)
        for (EchoCount i = 0; i < newEchoes; ++i) onEcho();
    app.traceLevels[app.tracePos] = app.currentLevel;
    if (app.recordRaw) writeRawSample(app, static_cast<std::uint8_t>(app.currentLevel));

    ++app.tracePos;
    if (app.tracePos >= app.traceWidth) {
        const HourMark hourBefore = hourMarkOf(app);
        if (events) events->scanSampled(pc);
        const Flow ended = endOfScan(pc, app);
        if (events) events->scanEnded(pc, app);
        if (ended == Flow::Recalibrate) return Flow::Recalibrate;
        afterScanEnd(pc, app, hourBefore);
    }
    reportPass(pc, app, newEchoes);

    mouseRead(pc, app);
    if (Flow flow = dispatchCommands(pc, app); flow != Flow::Continue) return flow;
    return drainKeyboard(pc, app);
}

namespace {

// The counts of the hour and of the slot into the day's files, as far as this run restored
// them from there: what was counted since the last save is not lost to a restart.
void saveCounts(Machine& pc, AppState& app) {
    CountFiles(*pc.drive, app).saveHeld();
}

void portRestart(Machine& pc, AppState& app) {
    app.mouseButtons = 0;
    writeSingleLineSettings(*pc.drive, " ");
    pc.mouseHide();
    clearStatusMessage(pc.gfx);
}

void resetRestart(Machine& pc, AppState& app) {
    writeSingleLineSettings(*pc.drive, "*");
    app.mouseButtons = 0;
    app.comPortName = "*";
    pc.pauseMs(150);
    drawResetButton(pc.gfx, app.images, ButtonLook::Released, 498);
    pc.mouseShow();
    app.portBase = 0;
    app.language = LANGUAGE_UNSET;
}

void interfaceFailureRestart(Machine& pc, AppState& app) {
    writeSingleLineSettings(*pc.drive, " ");
    app.comPortName = "*";
    reportState(pc, app, StationState::InterfaceError);
    interfaceErrorStep(pc, PortDialogParts::of(app));
}

bool shutdownPoint(Machine& pc, AppState& app) {
    if (app.keyCode == KEY_ALT_R) {
        resetRestart(pc, app);
        return false;
    }
    shutdownProgram(pc, app);
    return true;
}

}  // namespace

void shutdownProgram(Machine& pc, AppState& app) {
    if (app.recordRaw) closeRawFile(app);
    // Counts that were never restored from the day's files in this run (a quit in a dialog, or
    // after a restart) are zeros of memory, not observations: the files keep what they hold.
    const CountFiles files(*pc.drive, app);
    if (app.countsHeld.hour()) files.writeHour();
    pc.closeGraphics();

    Console& console = *pc.console;
    console.setTextColor(YELLOW);
    console.setTextBackground(BLUE);
    console.clearConsole();
    console.moveConsoleCursor(5, 5);
    console.writeConsoleLine(FAREWELL_TITLE);
    console.moveConsoleCursor(5, 7);
    console.writeConsoleLine(FAREWELL_DOCUMENTATION);
    console.moveConsoleCursor(5, 9);
    console.setTextColor(LIGHT_GREY);
    console.writeConsoleLine(FAREWELL_CREDITS);

    if (portIndexOf(app.portBase) >= 0) pc.writeModemControl(app.portBase, 0);

    if (app.countsHeld.slot()) files.writeSlot();
    // The report is rebuilt from the day files; before the day's names exist there is none.
    if (!app.dayFiles.reportFileName.empty())
        writeMonthlyReport(*pc.drive, app.dayFiles, app.observer, pc.getDate());
    reportState(pc, app, StationState::Stopped);
}

namespace {

// Acquisition set-up and passes, and the recalibrations in between, until a restart or the
// shutdown point.
Flow runAcquisition(Machine& pc, AppState& app, Flow flow, ProgressLines& progress,
                    const EchoCounted& onEcho, EventLog& events) {
    while (flow == Flow::Continue) {
        flow = startAcquisition(pc, app);
        if (flow == Flow::Continue) {
            progress.enterPhase(ProgressLines::Phase::Acquisition, app);
            publishStationState(pc, app, StationState::Acquiring);
            events.agreeWithCounts(pc);
        }
        while (flow == Flow::Continue) flow = acquisitionPass(pc, app, onEcho, &events);
        flushRawSamples(app);  // the recording's scan in progress, whatever comes next
        events.flush(pc);
        if (flow == Flow::Recalibrate) {
            // The acquisition after the calibration restores the counts from the files: what
            // was counted since the last save must be there first.
            saveCounts(pc, app);
            reportState(pc, app, StationState::Calibrating);
            progress.enterPhase(ProgressLines::Phase::Calibration, app);
            flow = calibrateSampling(pc, app, CalibrationEntry::Recalibration);
            progress.calibrationEnded(app, flow);
        }
    }
    // Every restart goes through the configuration cycle, which restores the counts from the
    // files again; the shutdown writes them itself.
    if (flow != Flow::ShutdownPoint) saveCounts(pc, app);
    return flow;
}

// The restart or the shutdown point the acquisition handed over to; true when the program ends.
bool handOver(Machine& pc, AppState& app, Flow flow) {
    switch (flow) {
        case Flow::PortRestart:
            portRestart(pc, app);
            break;
        case Flow::ResetRestart:
            resetRestart(pc, app);
            break;
        case Flow::InterfaceFailure:
            interfaceFailureRestart(pc, app);
            break;
        case Flow::ShutdownPoint:
            return shutdownPoint(pc, app);
        case Flow::Continue:
        case Flow::Recalibrate:
            break;
    }
    return false;
}

}  // namespace

int runPelkorv7(Machine& pc) {
    return runPelkorv7(pc, EchoCounted{});
}

int runPelkorv7(Machine& pc, const EchoCounted& onEcho) {
    // The images and tables make the state large; it lives for the whole run.
    auto state = std::make_unique<AppState>();
    AppState& app = *state;
    ProgressLines progress(pc.progress);
    ProgressWatch watch(pc, app, progress);
    offerEventPages(pc);
    EventLog events(pc.recordEvents, pc.warnings);
    events.onFinished([&pc](const EchoEvent& event) { publishEvent(pc, event); });
    startUp(pc, app);
    for (;;) {
        progress.enterPhase(ProgressLines::Phase::Configuration, app);
        Flow flow = runConfigurationCycle(pc, app);
        progress.calibrationEnded(app, flow);
        try {
            flow = runAcquisition(pc, app, flow, progress, onEcho, events);
            if (handOver(pc, app, flow)) {
                progress.shutdownWritten(app);
                return 0;
            }
        } catch (const IoFailure&) {
            CountFiles(*pc.drive, app).saveHeldAfterFailure();
            events.flush(pc);
            throw;
        }
    }
}

}  // namespace pk7
