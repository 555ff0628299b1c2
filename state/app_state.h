// The one record of run-time state of the main program, alive for the whole run. Field names,
// grouping and initial values follow the program's tables: settings in force, acquisition
// state, user-interface state, then the records of the files and of the screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/drive_c.h"
#include "platform/graphics.h"
#include "state/keys.h"
#include "state/rules.h"
#include "state/zone.h"

namespace pk7 {

inline constexpr const char* LANGUAGE_UNSET = "}";
inline constexpr std::uint16_t PORT_ERROR_MARK = 9999;

// Directory tree on drive C.
inline constexpr const char* HOME_DIR = "c:\\pelkorv7\\";
inline constexpr const char* STA_DIR = "c:\\pelkorv7\\datas\\sta\\";
inline constexpr const char* SHT_DIR = "c:\\pelkorv7\\datas\\sht\\";
inline constexpr const char* RMOB_DIR = "c:\\pelkorv7\\datas\\rmob\\";
inline constexpr const char* RAW_DIR = "c:\\pelkorv7\\datas\\raw\\";
inline constexpr const char* NDX_DIR = "c:\\pelkorv7\\datas\\ndx\\";
inline constexpr const char* SETTINGS_FILE = "c:\\pelkorv7\\PK7.CFG";
inline constexpr const char* OBSERVER_FILE = "c:\\pelkorv7\\OBSERVER.CFG";
inline constexpr const char* DAY_MARKER_FILE = "c:\\pelkorv7\\sauve";

// The station description of the observer file, one text per value line.
struct ObserverInfo {
    std::string firstName;
    std::string name;
    std::string country;
    std::string city;
    std::string longitudeDegrees;
    std::string longitudeMinutes;
    std::string longitudeSeconds;
    std::string longitudeSign;  // "-" East, "+" West
    std::string latitudeDegrees;
    std::string latitudeMinutes;
    std::string latitudeSeconds;
    std::string latitudeSign;  // "+" North, "-" South
    std::string frequency;
    std::string antenna;
    std::string azimuth;
    std::string elevation;
    std::string preamplifier;
    std::string receiver;
    std::string observingMethod;
    std::string remarks;
};

// The names of the day's files, rebuilt from the clock at each day preparation.
struct DayFiles {
    std::string dayKey;             // DDMMYYYY
    std::string hourlyFileName;     // dayKey + ".sta"
    std::string tenMinuteFileName;  // dayKey + ".sht"
    std::string reportMonthText;    // MM
    std::string reportYearText;     // YYYY
    std::string reportFileName;     // "RMOB" + MM + YY + ".txt"
    std::string shortDayKey;        // DDMMYY
    std::string rawFileName;        // shortDayKey + HH + ".RAW"
    std::string indexFileName;      // shortDayKey + HH + ".NDX"
    std::string dateLabel;          // drawn under the histogram
};

// Saved button faces, patches and box templates, built once at start-up.
struct ScreenImages {
    Image wideButtonReleased, wideButtonPressed;    // 43x21
    Image smallButtonReleased, smallButtonPressed;  // 23x21
    Image arrowUpReleased, arrowUpPressed;          // 19x18
    Image arrowDownReleased, arrowDownPressed;      // 19x18
    Image valuePatch;                               // 31x11 white
    Image fluxPatch;                                // 46x31 light grey
    Image countersPatch;                            // 69x25 light grey
    Image traceBackground;                          // 256x257 black
    Image thresholdBoxImage;                        // 69x119
    Image delayBoxImage;                            // 70x67
    Image checkBoxImage;                            // 13x13
    Image rawCheckImage;                            // 47x13
};

enum class StartStopState { Idle, Running, Stopped };

// An echo count of an hour or a ten-minute slot: wide enough that no station run can wrap it.
using EchoCount = std::int64_t;

// The parts of the state, each the business of a few functions: a function takes the parts it
// uses (const where it only reads), and AppState joins them for the program's sequence.

// The settings in force (the settings file).
struct Settings {
    std::string comPortName;         // "COM1".."COM4"; "*" none chosen; " " port dropped
    double samplingCount = 0;        // modem status reads per sampling window
    std::int16_t highThreshold = 0;  // echo margin below the reference level, 0..MAX_THRESHOLD
    std::int16_t lowThreshold = 0;   // echo margin above the reference level, 0..MAX_THRESHOLD
    bool recordRaw = false;
    std::int16_t scanTime = 0;      // seconds per scan of the trace
    double pointPeriod = 0;         // seconds per trace point
    std::int16_t delayPoints = 0;   // echo dead time in points, 0..MAX_DELAY_POINTS
    std::string language;           // "FR", "GB", or LANGUAGE_UNSET
    std::int16_t saveInterval = 0;  // minutes: 0 (every echo), 15, 30, 60
    bool beepOn = false;
};

// The point period the settings hold for a scan time: over 256 points, one more than a scan
// draws, as stored settings files have always had it.
constexpr double pointPeriodOf(std::int16_t scanTime) {
    return scanTime / 256.0;
}

// The serial port of the interface box.
struct InterfaceState {
    std::uint16_t portBase = 0;  // 0 none; PORT_ERROR_MARK while the interface error shows
    // Unattended station: the port whose interface failed, tried again alone, and the tries
    // since the last calibration that succeeded (the pause before the next grows with them).
    std::uint16_t retryPortBase = 0;
    std::int16_t portRetries = 0;
};

// The two marks of scanTimeKnown: the next scan is timed, or scanTime holds a measured scan.
inline constexpr std::int16_t SCAN_TIME_UNKNOWN = 0;
inline constexpr std::int16_t SCAN_TIME_KNOWN = 100;

constexpr std::int16_t scanTimeMark(bool known) {
    return known ? SCAN_TIME_KNOWN : SCAN_TIME_UNKNOWN;
}

// The signal trace and the scan it belongs to.
struct TraceState {
    std::int16_t scanTimeKnown = SCAN_TIME_UNKNOWN;  // or SCAN_TIME_KNOWN: scanTimeIsKnown
    std::int16_t traceWidth = 255;                   // points per scan
    std::int16_t tracePos = 0;                       // 0..254
    std::int16_t prevTracePos = 0;
    std::int16_t prevLevel = 0;
    std::int16_t currentLevel = 0;  // 0..255
    std::array<std::int16_t, 256> traceLevels{};
    std::int16_t referenceLevel = 0;  // mean level of the last scan
    std::string fluxText;             // decimal text of the last rounded mean level
    std::int16_t deadTimeLeft = 0;    // points of dead time still to run
    bool recalibrateRequested = false;
    std::int16_t scansSinceSave = 0;
    std::int16_t scansPerSave = 0;  // round(60 * saveInterval / scanTime)
    double scanStartSeconds = 0;    // clock seconds since midnight when the timed scan began
    std::int64_t scanStartUs = 0;   // the clock's elapsed microseconds when this scan began
    // Whether referenceLevel comes from this acquisition (its calibration, pre-scan or scans):
    // a stored window without a scan time gives none, and the pre-scan then takes one.
    bool referenceKnown = false;
    // The timed scan follows a recalibration that moved the window: the dead time set stays.
    bool retimingKeepsDeadTime = false;
};

// Whether hourCount belongs to currentHour of the day's names in force (restored from the hourly
// file in this run), and tenMinuteCount likewise to tenMinuteSlot: only then may a write store
// them. Nothing is held before the restore, nor during an hour change between writing the ending
// hour and restoring the new one, so no write stores a count under another hour.
class CountsHeld {
  public:
    bool hour() const { return state_ != State::Nothing; }
    bool slot() const { return state_ == State::HourAndSlot; }

    // The counts in memory belong to no hour of the names (a new cycle, an hour change).
    void forget() { state_ = State::Nothing; }
    // The hour's and the slot's counts restored from the day's files.
    void restored() { state_ = State::HourAndSlot; }
    // A new slot begins in an hour not yet in force: it waits for the hour change's restore.
    void slotAwaitsHourChange() {
        if (state_ == State::HourAndSlot) state_ = State::HourOnly;
    }
    // A new slot of the hour in force, its count restored from the ten-minute file.
    void slotRestored() {
        if (state_ == State::HourOnly) state_ = State::HourAndSlot;
    }

  private:
    enum class State { Nothing, HourOnly, HourAndSlot };
    State state_ = State::Nothing;
};

// The echo counts of the hour, of the ten-minute slot and of the day.
struct CountState {
    EchoCount hourCount = 0;
    EchoCount tenMinuteCount = 0;
    std::array<EchoCount, 24> hourlyCounts{};  // -1 for an hour marked "?"
    std::int16_t currentHour = 0;              // 0..23
    std::int16_t tenMinuteSlot = 0;            // tenMinuteSlotOf(hour, minute), 0..143
    bool tenMinuteSlotDone = false;
    // Largest histogram scale (echoes per pixel) used since the last hour change.
    double histogramScaleMax = 1;
    // Which counts in memory belong to the day's names in force: only those may be stored.
    CountsHeld countsHeld;
};

// The calibration of the sampling window.
struct CalibrationState {
    double calibrationAverage = 0;
    double levelSum = 0;
    std::int16_t averageCount = 0;
    std::int16_t averageSpan = 0;  // 5 coarse, 29 fine
    bool fineTuning = false;
};

// The raw recording: the hour's raw file stays open while recording runs.
struct RecordingState {
    DriveC::OpenFile rawFile;
    bool rawFileOpen = false;
    double rawFileLength = 0;    // bytes in the open raw file
    double rawSampleTotal = 0;   // level bytes since the recording files were created
    double scanStartSample = 0;  // rawSampleTotal copied at every point
    double lastSampleTotal = 0;  // rawSampleTotal + 255 at the previous scan end
};

// The keyboard, the pointer and what the screen shows on demand.
struct UiState {
    std::uint8_t keyCode = 0;  // pending command key; KEY_ACTED once a command has acted
    std::int16_t mouseX = 320;
    std::int16_t mouseY = 300;
    std::int16_t mouseButtons = 0;  // 1 = left button alone = a click
    bool helpShown = false;
    bool aboutShown = false;
    std::int16_t saveIntervalCursor = 0;  // 0..3
};

struct AppState : Settings,
                  InterfaceState,
                  TraceState,
                  CountState,
                  CalibrationState,
                  RecordingState,
                  UiState {
    ObserverInfo observer;
    DayFiles dayFiles;
    ScreenImages images;
};

// What a phase of the program hands over to: go on, one of the restarts, or the shutdown point.
enum class Flow {
    Continue,
    PortRestart,       // Com: settings " ", the configuration cycle again
    ResetRestart,      // Reset: settings "*", language and port asked again
    InterfaceFailure,  // calibration failed: settings " ", the interface error dialog
    Recalibrate,       // saturated scan: the calibration's adjustment loop, in place
    ShutdownPoint,     // an exit key, Quit, no valid port
};

constexpr bool scanTimeIsKnown(const TraceState& trace) {
    return trace.scanTimeKnown == SCAN_TIME_KNOWN;
}

// The signal is lost ("Input signal lost !") when the reference level, the rounded mean of the
// last scan or of the pre-scan, is SIGNAL_LOST_LEVEL. A calibration's reference never is, and
// before any reference there is no signal to lose.
inline constexpr int SIGNAL_LOST_LEVEL = 0;

constexpr bool signalLost(const TraceState& trace) {
    return trace.referenceKnown && trace.referenceLevel == SIGNAL_LOST_LEVEL;
}

}  // namespace pk7
