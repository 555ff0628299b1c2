/*
 * Turns the program's state into journal lines by comparing what each poll shows with what the
 * previous one left. ProgressWatch takes the keyboard's place, passes the state to observe and the
 * poll on to the real keyboard. enterPhase takes the values observe compares against;
 * calibrationEnded leaves the phase at Other, where observe writes nothing until enterPhase is
 * called again.
 */
#include "core/progress.h"

#include <cmath>
#include <cstdio>
#include <ostream>

#include "core/station_report.h"

namespace pk7 {

std::string calibrationLine(double samplingCount, double average) {
    char text[96];
    std::snprintf(text, sizeof text, "window %.0f reads, average level %.1f", samplingCount,
                  average);
    return text;
}

std::string hourClosedLine(int hour, std::int64_t count, int level) {
    char text[96];
    std::snprintf(text, sizeof text, "hour %02d closed: %lld echoes, level %d", hour,
                  static_cast<long long>(count), level);
    return text;
}

void ProgressLines::line(const std::string& text) {
    if (out_ != nullptr) *out_ << text << std::endl;
}

void ProgressLines::enterPhase(Phase phase, const AppState& app) {
    if (phase == Phase::Calibration && phase_ != Phase::Calibration) {
        line("calibrating the sampling window on " + app.comPortName);
        lastCalibrationLine_ = -1;
    }
    // Taken at every entry, so that in Configuration only a later change of the counter is read as
    // a calibration starting.
    averageCount_ = app.averageCount;
    if (phase == Phase::Acquisition) {
        hour_ = app.currentHour;
        dayKey_ = app.dayFiles.dayKey;
        lastHourCount_ = app.hourCount;
        signalLost_ = false;
    }
    phase_ = phase;
}

void ProgressLines::observe(const AppState& app, double secondsOfDay) {
    // Only a calibration moves the averaging counter.
    if (phase_ == Phase::Configuration && app.averageCount != averageCount_)
        enterPhase(Phase::Calibration, app);
    if (phase_ == Phase::Calibration) {
        // With the last line at 86398 and the clock now at 2, the timer restarts from 2 and the
        // next line is due at 7; without this the difference would stay negative until the next
        // evening.
        if (lastCalibrationLine_ < 0 || secondsOfDay < lastCalibrationLine_)
            lastCalibrationLine_ = secondsOfDay;  // the start, or past midnight
        if (secondsOfDay - lastCalibrationLine_ >= CALIBRATION_LINE_SECONDS) {
            lastCalibrationLine_ = secondsOfDay;
            line("calibration: " + calibrationLine(app.samplingCount, app.calibrationAverage));
        }
        return;
    }
    if (phase_ != Phase::Acquisition) return;
    if (app.currentHour != hour_) {
        // Within a day, what the day's file holds for the hour that closed (restored at the
        // change); at midnight the new day's file is loaded, so the last count seen stands.
        const int closed = hour_;
        hour_ = app.currentHour;
        if (closed >= 0 && closed < 24) {
            std::int64_t count = lastHourCount_;
            if (app.dayFiles.dayKey == dayKey_) {
                const auto stored = app.hourlyCounts[static_cast<std::size_t>(closed)];
                // A negative entry marks an hour without a count and is written as 0 echoes.
                count = stored < 0 ? 0 : stored;
            }
            line(hourClosedLine(closed, count, app.referenceLevel));
        }
    }
    // Remembered only after the hour check, so that at a change of hour both still hold what the
    // last poll of the closed hour saw.
    dayKey_ = app.dayFiles.dayKey;
    lastHourCount_ = app.hourCount;
    // A scan that ended with a mean level of 0 shows the lost signal.
    const bool lost = signalLost(app);
    if (lost != signalLost_) {
        signalLost_ = lost;
        line(lost ? "signal lost (mean level 0)" : "signal back (mean level " + app.fluxText + ")");
    }
}

void ProgressLines::calibrationEnded(const AppState& app, Flow flow) {
    // Read before the phase is overwritten: a cycle that ended without calibrating writes no
    // result line.
    const bool calibrated = phase_ == Phase::Calibration;
    phase_ = Phase::Other;
    if (!calibrated) return;
    if (flow == Flow::Continue)
        line("calibration done: " + calibrationLine(app.samplingCount, app.calibrationAverage));
    else if (flow == Flow::InterfaceFailure)
        line("calibration failed on " + app.comPortName + ": no usable signal from the interface");
    else
        line("calibration stopped");
}

void ProgressLines::shutdownWritten(const AppState& app) {
    std::string files;
    if (app.countsRestored)
        files += " " + app.dayFiles.hourlyFileName + " " + app.dayFiles.tenMinuteFileName;
    if (!app.dayFiles.reportFileName.empty()) files += " " + app.dayFiles.reportFileName;
    line(files.empty() ? "stopped: no count file was due" : "stopped; files written:" + files);
}

ProgressWatch::ProgressWatch(Machine& pc, const AppState& app, ProgressLines& lines)
    : pc_(pc), inner_(pc.keyboard), app_(app), lines_(lines) {
    pc_.keyboard = this;
}

// Puts back the keyboard found at construction, so nested watches must end in reverse order.
ProgressWatch::~ProgressWatch() {
    pc_.keyboard = inner_;
}

// While calibrating, the board is served at every poll, but the clock and observe only at every
// 64th. The time becomes seconds since midnight: 12:30:15.50 gives 45015.5. Each path ends by
// asking the real keyboard, so keys still reach the program.
bool ProgressWatch::keyPressed() {
    // The clock is read only now and then: a calibration polls at every trace point.
    double seconds = 0;
    if (lines_.calibrating()) {
        reportCalibration(pc_, app_);
        if (++polls_ % 64 != 0) return inner_->keyPressed();
        const TimeOfDay now = pc_.getTime();
        seconds = now.hour * 3600.0 + now.minute * 60.0 + now.second + now.hundredths / 100.0;
    }
    lines_.observe(app_, seconds);
    return inner_->keyPressed();
}

}  // namespace pk7
