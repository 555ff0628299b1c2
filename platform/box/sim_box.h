// The simulated receiver and interface box: CTS transitions whose rate follows a synthetic
// receiver signal (a steady tone plus meteor echoes), a function of emulated time and of its seed.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/port_kind.h"
#include "platform/ports.h"
#include "platform/private/read_time.h"
#include "platform/services.h"

namespace pk7 {

enum class SimBoxMode {
    Box,       // a working box
    None,      // no box: the status never shows a CTS change
    Dsr,       // DSR held high, so no read is ever exactly 0x11
    Saturate,  // far more edges than reads: every read of a powered box shows a fresh rising edge
    Weak,      // so few edges that a window of 60000 reads holds about 25 of them
};

struct SimBoxSettings {
    std::uint64_t seed = 1;
    double toneHz = 1000;       // rising CTS edges per second with no echo
    double readUs = 20;         // time of one modem status read
    double echoesPerHour = 30;  // mean, before the daily variation
    bool daily = true;          // echo rate peaks near 06 h and is lowest near 18 h
    SimBoxMode mode = SimBoxMode::Box;
    // Where the box appends a line for each echo it makes ("truth=FILE"); empty: nowhere.
    std::string truthPath = {};
    // Virtual windows played read by read instead of counted from the edge process in one
    // step: for measuring the read loop itself. Not a host option.
    bool readByRead = false;
};

// Whether a port device value names the simulated box: "sim" or "sim:key=value,...".
bool isSimSpec(std::string_view device);

// The settings of "sim[:key=value,...]", or nothing with the reason in `error`.
std::optional<SimBoxSettings> parseSimSpec(std::string_view device, std::string& error);

// "sim[:key=value,...]" in the table of port kinds.
extern const PortKind SIM_PORT_KIND;

// A small deterministic generator (xoshiro256**), seeded through splitmix64.
class SimRandom {
  public:
    explicit SimRandom(std::uint64_t seed);
    std::uint64_t next();
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }  // [0, 1)
    double between(double low, double high) { return low + (high - low) * uniform(); }
    double exponential(double mean);
    // Mean 0, spread 1: a sum of four uniforms, cheap and bounded (|x| < 3.47).
    double gaussian() {
        return (uniform() + uniform() + uniform() + uniform() - 2.0) * 1.7320508075688772;
    }

  private:
    std::array<std::uint64_t, 4> state_;
};

// One line of the truth file: "2004-01-05T14:03:07.250Z;420;-65", the echo's start on the
// station's clock (UT unless the host keeps local time), its duration (plateau and one decay
// time: until the change has fallen to 1/e of its depth) in milliseconds, and its depth, the
// change of the edge rate in per cent (negative when the rate falls).
std::string truthLine(std::int64_t startMsSinceEpoch, std::int64_t durationMs, int depthPercent);

class SimBox final : public PortBackend {
  public:
    SimBox(const SimBoxSettings& settings, Clock& clock);
    ~SimBox() override;
    SimBox(const SimBox&) = delete;
    SimBox& operator=(const SimBox&) = delete;

    // Opens the truth file of the settings for appending (nothing to do without one); false
    // with the reason when it cannot be opened.
    bool openTruth(std::string& error);

    std::uint8_t readModemStatus() override;
    void writeModemControl(std::uint8_t value) override;
    std::int64_t countRisingEdges(std::int64_t reads) override;

    // The window loop's reader: the box's time, next transition and status held in the
    // reader itself (registers, in the loop) and handed back by endWindow. A read is an add, a
    // compare and a mask unless a transition fell due since the previous read.
    class WindowReader {
      public:
        std::uint8_t read() {
            nowNs_ += readNs_;
            if (nowNs_ >= nextToggleNs_) [[unlikely]]
                catchUp();
            const std::uint8_t status = status_;
            status_ &= MSR_LEVELS;
            return status;
        }

      private:
        friend class SimBox;
        explicit WindowReader(SimBox& box)
            : box_(box),
              nowNs_(box.nowNs_),
              readNs_(box.readNs_),
              nextToggleNs_(box.nextToggleNs_),
              status_(box.status_) {}
        void catchUp() {
            box_.status_ = status_;
            box_.playUntil(nowNs_);
            nextToggleNs_ = box_.nextToggleNs_;
            status_ = box_.status_;
        }
        SimBox& box_;
        std::int64_t nowNs_;
        std::int64_t readNs_;
        std::int64_t nextToggleNs_;
        std::uint8_t status_;
    };
    // Reads without touching the clock; endWindow hands the reader's state back to the box.
    WindowReader beginWindow() { return WindowReader(*this); }
    void endWindow(const WindowReader& reader) {
        nowNs_ = reader.nowNs_;
        status_ = reader.status_;
    }

    // Brings the box to the emulated PC's present before reads that are not timed by it.
    void catchUpWithClock();
    // Reports the reads since the last report to the clock (virtual time advances by them).
    void reportReadTime();

    const SimBoxSettings& settings() const { return settings_; }
    std::int64_t nowNs() const { return nowNs_; }
    std::int64_t readNs() const { return readNs_; }
    // Rising CTS edges played out one by one so far (not those skipped over a long idle gap).
    std::int64_t risingEdgesProduced() const { return risingEdges_; }
    // Echoes begun so far.
    std::int64_t echoesStarted() const { return echoesStarted_; }

  private:
    struct Echo {
        std::int64_t startNs = 0;
        std::int64_t plateauNs = 0;  // overdense: full strength for this long
        double decayNs = 0;          // exponential decay after the plateau
        double amplitude = 0;        // +: more edges, -: fewer
        std::int64_t endNs = std::numeric_limits<std::int64_t>::min();  // past: slot free
    };

    std::int64_t countWindow(std::int64_t reads);
    void waitLive(std::int64_t reads);
    std::int64_t countWholeWindow(std::int64_t reads);
    bool eachEdgeReadAlone(std::int64_t fromNs, std::int64_t toNs) const;
    double halfPeriodsBetween(std::int64_t fromNs, std::int64_t toNs, double noise);
    void playUntil(std::int64_t timeNs);
    void jumpTo(std::int64_t timeNs);
    void toggleCts();
    void scheduleNextToggle(std::int64_t fromNs);
    void updateNoise(std::int64_t timeNs);
    void startEchoesUntil(std::int64_t timeNs);
    void startEcho(std::int64_t atNs);
    double rateFactor(std::int64_t timeNs, double noise) const;
    // The mean length of a CTS half period at a rate factor.
    double meanHalfPeriodNs(double factor) const { return 0.5e9 / (baseRateHz_ * factor); }
    double dailyFactor(std::int64_t timeNs) const;
    void refreshTimeOfDay();
    void powerOn();
    void powerOff();
    void noteEchoForTruth(const Echo& echo);
    void flushTruth();

    SimBoxSettings settings_;
    Clock& clock_;
    SimRandom random_;
    std::int64_t readNs_;
    double baseRateHz_;   // rising edges per second without an echo, after the mode
    double maxEchoRate_;  // candidate arrivals per nanosecond, before the daily thinning

    std::int64_t nowNs_ = 0;  // the box's time: the clock's elapsed time, in nanoseconds
    ReadTimeLedger readTime_;
    std::int64_t nextToggleNs_ = std::numeric_limits<std::int64_t>::max();
    std::int64_t nextEchoNs_ = std::numeric_limits<std::int64_t>::max();
    std::uint8_t status_ = 0;
    std::uint8_t fixedLevels_ = 0;  // DSR in the dsr mode
    bool ctsHigh_ = false;
    bool powered_ = false;
    double noise_ = 0;  // slow receiver noise, a relative change of the rate
    std::int64_t noiseAtNs_ = 0;
    std::int64_t noiseStepNs_ = -1;  // the step the two factors below belong to
    double noiseKeep_ = 0;           // share of the noise kept over that step
    double noiseFresh_ = 0;          // spread of the noise added over it
    std::array<Echo, 6> echoes_{};
    std::int64_t echoesActiveUntilNs_ = 0;  // the end of the last echo still running
    double dayOffsetS_ = 0;                 // clock seconds of the day at box time 0
    std::int64_t dayCheckedNs_ = 0;
    std::int64_t risingEdges_ = 0;
    std::int64_t echoesStarted_ = 0;

    // Echoes made during a window wait here and are written once it is counted: no file work
    // inside a window.
    struct TruthEcho {
        std::int64_t startMs;
        std::int64_t durationMs;
        int depthPercent;
    };
    std::FILE* truthFile_ = nullptr;
    std::int64_t truthBaseMs_ = 0;  // the clock's milliseconds since 1970-01-01 at box time 0
    std::array<TruthEcho, 32> truthPending_{};
    std::size_t truthPendingCount_ = 0;
};

}  // namespace pk7
