/*
 * Turns the program's state into journal lines, driven by the program's own keyboard polls.
 * ProgressWatch stands in for the keyboard; at a poll it shows the state to ProgressLines, then
 * asks the real keyboard. ProgressLines remembers what it last saw and writes when a later poll
 * differs or enough time has passed. Its phase decides which checks apply, so a phase has to be
 * entered before polls can report anything; a calibration inside a configuration cycle is
 * recognised from the state itself.
 */
#include "core/progress.h"

#include <cmath>
#include <cstdio>
#include <ostream>

#include "acquisition/calibration.h"
#include "core/station_report.h"

namespace pk7 {

std::string calibrationLine(double samplingCount, double average) {
    char text[96];
    std::snprintf(text, sizeof text, "window %.0f reads, average level %.1f", samplingCount,
                  average);
    return text;
}

std::string calibrationStepLine(double samplingCount, double average, bool fineTuning) {
    // snprintf cuts a text that exceeds the buffer, so a longer wording needs a larger array.
    char text[192];
    if (fineTuning) {
        std::snprintf(text, sizeof text,
                      "calibration, fine phase: window %.0f reads, average level %.1f, sought "
                      "above %.0f and below %.0f",
                      samplingCount, average, CALIBRATION_FINE_LIMIT, CALIBRATION_TARGET_LIMIT);
    } else {
        std::snprintf(text, sizeof text,
                      "calibration, coarse phase: window %.0f of at most %.0f reads, average level "
                      "%.1f, sought above %.0f up to %.0f",
                      samplingCount, CALIBRATION_MAX_WINDOW, average, CALIBRATION_GROW_LIMIT,
                      CALIBRATION_FINE_LIMIT);
    }
    return text;
}

std::string noSignalLine(std::string_view portName, std::int64_t seconds) {
    return std::string(portName) + ": no signal from the box for " + std::to_string(seconds) +
           " s: check the cable, the receiver's audio and the port";
}

std::string hourClosedLine(int hour, std::int64_t count, int level) {
    char text[96];
    std::snprintf(text, sizeof text, "hour %02d closed: %lld echoes, level %d", hour,
                  static_cast<long long>(count), level);
    return text;
}

void ProgressLines::line(const std::string& text) {
    // endl flushes, so each line reaches the journal at once.
    if (out_ != nullptr) *out_ << text << std::endl;
}

void ProgressLines::enterPhase(Phase phase, const AppState& app) {
    // Only a real start clears the timers; entering Calibration again while it runs keeps them, or
    // the silence would be measured from zero again.
    if (phase == Phase::Calibration && phase_ != Phase::Calibration) {
        line("calibrating the sampling window on " + app.comPortName);
        lastCalibrationLine_ = -1;
        lastEdgeUs_ = -1;
        noSignalUs_ = 0;
        noSignalSaidUs_ = -1;
    }
    // The baseline for observe(): during Configuration, a counter that differs from it means a
    // calibration has begun.
    averageCount_ = app.averageCount;
    // The first acquisition poll compares with these values; left over from before, they could
    // report an hour as closed. A signal already lost here is still announced, since the flag
    // starts false.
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
        if (lastCalibrationLine_ < 0 || secondsOfDay < lastCalibrationLine_)
            lastCalibrationLine_ = secondsOfDay;  // the start, or past midnight
        // Example across midnight: last line at 86398, now 2; the mark was moved to 2 above, so
        // the next line is due from second 7.
        if (secondsOfDay - lastCalibrationLine_ >= CALIBRATION_LINE_SECONDS) {
            lastCalibrationLine_ = secondsOfDay;
            line(calibrationStepLine(app.samplingCount, app.calibrationAverage, app.fineTuning));
        }
        return;
    }
    if (phase_ != Phase::Acquisition) return;
    // A clock stepped to another date within the same hour closes the hour too.
    if (app.currentHour != hour_ || app.dayFiles.dayKey != dayKey_) {
        // Within a day, what the day's file holds for the hour that closed (restored at the
        // change); on another day that day's file is loaded, so the last count seen stands.
        const int closed = hour_;
        hour_ = app.currentHour;
        if (closed >= 0 && closed < 24) {
            // Still the count of the previous poll, because it and the day key are refreshed only
            // after this block.
            std::int64_t count = lastHourCount_;
            if (app.dayFiles.dayKey == dayKey_) {
                // A negative entry means no count is stored for that hour; it is printed as 0.
                const auto stored = app.hourlyCounts[static_cast<std::size_t>(closed)];
                count = stored < 0 ? 0 : stored;
            }
            line(hourClosedLine(closed, count, app.referenceLevel));
        }
    }
    dayKey_ = app.dayFiles.dayKey;
    lastHourCount_ = app.hourCount;
    // A scan that ended with a mean level of 0 shows the lost signal.
    const bool lost = signalLost(app);
    if (lost != signalLost_) {
        signalLost_ = lost;
        line(lost ? "signal lost (mean level 0)" : "signal back (mean level " + app.fluxText + ")");
    }
}

void ProgressLines::watchInput(const AppState& app, std::int64_t elapsedUs) {
    // A first window, a level above 0 or a clock that ran backwards restarts the silence from now.
    if (lastEdgeUs_ < 0 || app.currentLevel > 0 || elapsedUs < lastEdgeUs_) {
        lastEdgeUs_ = elapsedUs;
        noSignalUs_ = 0;
        noSignalSaidUs_ = -1;
        return;
    }
    noSignalUs_ = elapsedUs - lastEdgeUs_;
    // The first notice is timed from the last edge, later ones from the previous notice. With the
    // last edge at 10 s, they fall due at 70 s (60 s of silence) and 670 s (660 s).
    const bool due =
        noSignalSaidUs_ < 0
            ? noSignalUs_ >= std::int64_t{NO_SIGNAL_SECONDS} * 1'000'000
            : elapsedUs - noSignalSaidUs_ >= std::int64_t{NO_SIGNAL_REPEAT_SECONDS} * 1'000'000;
    if (!due) return;
    noSignalSaidUs_ = elapsedUs;
    line(noSignalLine(app.comPortName, noSignalSeconds()));
}

// The phase is read before it is reset, since a cycle that never began calibrating must write
// nothing.
void ProgressLines::calibrationEnded(const AppState& app, Flow flow) {
    const bool calibrated = phase_ == Phase::Calibration;
    phase_ = Phase::Other;
    noSignalUs_ = 0;
    if (!calibrated) return;
    if (flow == Flow::Continue)
        line("calibration done: " + calibrationLine(app.samplingCount, app.calibrationAverage));
    else if (flow == Flow::InterfaceFailure)
        line("calibration failed on " + app.comPortName + ": no usable signal from the interface");
    else
        line("calibration stopped");
}

void ProgressLines::shutdownWritten(const AppState& app) {
    // Each name brings its own leading space, so an empty string means that no file was due.
    std::string files;
    if (app.countsHeld.hour())
        files += " " + app.dayFiles.hourlyFileName + " " + app.dayFiles.tenMinuteFileName;
    if (!app.dayFiles.reportFileName.empty()) files += " " + app.dayFiles.reportFileName;
    line(files.empty() ? "stopped: no count file was due" : "stopped; files written:" + files);
}

// inner_ takes the current keyboard before the body replaces it. Nested watches must end in
// reverse order, as each puts back the one it found.
ProgressWatch::ProgressWatch(Machine& pc, const AppState& app, ProgressLines& lines)
    : pc_(pc), inner_(pc.keyboard), app_(app), lines_(lines) {
    pc_.keyboard = this;
}

ProgressWatch::~ProgressWatch() {
    pc_.keyboard = inner_;
}

bool ProgressWatch::keyPressed() {
    // The clock is read only now and then: a calibration polls at every trace point.
    double seconds = 0;
    if (lines_.calibrating()) {
        lines_.watchInput(app_, pc_.clock->elapsedUs());
        reportCalibration(pc_, app_, lines_.noSignalSeconds());
        // The silence is checked at every calibration poll, but only each 64th goes on to the
        // clock and observe(); the key is polled regardless.
        if (++polls_ % 64 != 0) return inner_->keyPressed();
        const TimeOfDay now = pc_.getTime();
        seconds = now.hour * 3600.0 + now.minute * 60.0 + now.second + now.hundredths / 100.0;
    }
    lines_.observe(app_, seconds);
    return inner_->keyPressed();
}

}  // namespace pk7
