// Progress lines for an unattended station's journal, one line each on the host's progress
// stream: the calibration every few seconds and its result, each hour's count and level when the
// hour closes, the signal lost and back, and the files written at shutdown. The station's own
// sequence is not touched: the lines come from what the state shows at each keyboard poll (every
// trace point of a calibration, every acquisition pass) and from a few calls of runPelkorv7.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

// Seconds of station clock between two calibration lines.
inline constexpr int CALIBRATION_LINE_SECONDS = 5;
// A calibration that has had no edge from the box for this long says so, and again after each
// NO_SIGNAL_REPEAT_SECONDS more.
inline constexpr int NO_SIGNAL_SECONDS = 60;
inline constexpr int NO_SIGNAL_REPEAT_SECONDS = 600;

class ProgressLines {
  public:
    // Nothing is written while `out` is null.
    explicit ProgressLines(std::ostream* out) : out_(out) {}

    // Configuration: the cycle's dialogs, and its calibration once the state shows one running.
    enum class Phase { Other, Configuration, Calibration, Acquisition };
    void enterPhase(Phase phase, const AppState& app);
    // The state as one poll sees it; `secondsOfDay` is read only while calibrating.
    void observe(const AppState& app, double secondsOfDay);
    bool calibrating() const { return phase_ == Phase::Calibration; }
    // Each window of a calibration, at `elapsedUs` of the PC's clock: the time since the box
    // last gave an edge, said when it reaches NO_SIGNAL_SECONDS and every
    // NO_SIGNAL_REPEAT_SECONDS after.
    void watchInput(const AppState& app, std::int64_t elapsedUs);
    // Whole seconds the calibration has had no edge from the box; 0 while edges come in.
    std::int64_t noSignalSeconds() const { return noSignalUs_ / 1'000'000; }

    // After a configuration cycle or a calibration, with what it returned.
    void calibrationEnded(const AppState& app, Flow flow);
    void shutdownWritten(const AppState& app);

  private:
    void line(const std::string& text);

    std::ostream* out_;
    Phase phase_ = Phase::Other;
    double lastCalibrationLine_ = -1;
    std::int16_t averageCount_ = 0;
    int hour_ = -1;
    std::string dayKey_;
    std::int64_t lastHourCount_ = 0;
    bool signalLost_ = false;
    std::int64_t lastEdgeUs_ = -1;      // -1: no window of this calibration seen yet
    std::int64_t noSignalUs_ = 0;       // since then, while no edge came
    std::int64_t noSignalSaidUs_ = -1;  // when the silence was last said; -1: not yet
};

// Formats of the lines, pure.
std::string calibrationLine(double samplingCount, double average);
// A calibration step: its phase, the window, the average it has and the average it seeks.
std::string calibrationStepLine(double samplingCount, double average, bool fineTuning);
std::string noSignalLine(std::string_view portName, std::int64_t seconds);
std::string hourClosedLine(int hour, std::int64_t count, int level);

// While alive, every keyboard poll of the program also shows the state to `lines`; the
// keyboard is put back at the end.
class ProgressWatch final : public Keyboard {
  public:
    ProgressWatch(Machine& pc, const AppState& app, ProgressLines& lines);
    ~ProgressWatch() override;
    ProgressWatch(const ProgressWatch&) = delete;
    ProgressWatch& operator=(const ProgressWatch&) = delete;
    bool keyPressed() override;
    std::uint8_t readKey() override { return inner_->readKey(); }

  private:
    Machine& pc_;
    Keyboard* inner_;
    const AppState& app_;
    ProgressLines& lines_;
    unsigned polls_ = 0;
};

}  // namespace pk7
