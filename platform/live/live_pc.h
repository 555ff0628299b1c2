// The live host: the emulated PC on this Linux machine's real clock, an SDL2 window (or none,
// headless), the speaker, the terminal as the text console, drive C and the serial devices.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/host_options.h"
#include "platform/live/quit_signals.h"
#include "platform/machine.h"

namespace pk7 {

class SdlWindow;

// The system clock, in universal time or in the host's local time.
class LiveClock final : public Clock {
  public:
    explicit LiveClock(ClockZone zone);
    TimeOfDay getTime() override;
    CalendarDate getDate() override;
    // Sleeps, running `whileWaiting` (the window's events and refresh) every 16 ms when there is
    // one, else in one wait; a quit signal not yet taken as a key ends the pause at once, as it
    // ends a window.
    void pauseMs(int milliseconds) override;
    std::int64_t elapsedUs() override;
    // The work took real time already; it only counts as port work for the idle test.
    void spendUs(std::int64_t) override { ++portWork_; }
    // Sleeps to the absolute time in one wait; a quit signal not yet taken as a key ends it at
    // once, whichever thread the signal lands on.
    void waitUntilUs(std::int64_t elapsedUs) override;
    bool isVirtual() const override { return false; }

    std::uint64_t portWork() const { return portWork_; }
    std::function<void()> whileWaiting;
    // Whether `whileWaiting` must run again within WINDOW_PUMP_NS (a picture waiting for its
    // refresh); unset, it runs every WINDOW_PUMP_NS.
    std::function<bool()> wantsToRunSoon;
    // The input has turned this many quit signals into keys; any more end a wait.
    void noteQuitsTaken(std::uint64_t count) { quitsTaken_ = count; }
    // A quit signal came that no key and no cut-short wait has answered yet.
    bool quitWaiting();

    // How often a pause with a window wakes to keep the window's events flowing.
    static constexpr std::int64_t WINDOW_PUMP_NS = 16'000'000;

  private:
    ClockZone zone_;
    std::int64_t startNs_;
    std::uint64_t portWork_ = 0;
    std::uint64_t quitsTaken_;  // quit signals from before the clock are none of its business
    std::uint64_t quitsCut_ = 0;
};

// Keyboard and mouse of the live host: from the window, or (headless) from nowhere; quit
// signals arrive as Alt+X either way.
class LiveInput final : public Keyboard, public Mouse {
  public:
    LiveInput(LiveClock& clock, SdlWindow* window);
    bool keyPressed() override;
    std::uint8_t readKey() override;
    void show() override;
    void hide() override;
    MouseReading read() override;
    void moveTo(int x, int y) override;

    // Polls in a row without port work after which each poll yields IDLE_YIELD_MS.
    static constexpr int IDLE_POLLS_BEFORE_YIELD = 16;
    static constexpr int IDLE_YIELD_MS = 5;
    std::uint64_t idleYields() const { return idleYields_; }

  private:
    void poll();
    void takeQuitRequests();

    LiveClock& clock_;
    SdlWindow* window_;
    std::deque<std::uint8_t> keys_;
    MouseReading headlessMouse_{320, 300, 0};
    QuitSignalReader quits_;
    std::uint64_t lastPortWork_ = 0;
    int idlePolls_ = 0;
    std::uint64_t idleYields_ = 0;
};

class LiveDisplay final : public Display {
  public:
    explicit LiveDisplay(SdlWindow* window) : window_(window) {}
    void openGraphics() override;
    void closeGraphics() override;
    void refresh() override;

  private:
    SdlWindow* window_;
};

// The whole live PC, built from the host options.
class LivePc {
  public:
    // Throws std::runtime_error when a window was asked for and none can be opened.
    LivePc(const HostOptions& options, const std::filesystem::path& driveC);
    ~LivePc();

    Machine machine;
    SdlWindow* window() const { return window_.get(); }
    LiveInput& input() { return *input_; }

  private:
    std::unique_ptr<SdlWindow> window_;
    std::unique_ptr<LiveClock> clock_;
    std::unique_ptr<LiveInput> input_;
    std::unique_ptr<LiveDisplay> display_;
    std::unique_ptr<Speaker> speaker_;
    std::unique_ptr<Console> console_;
    std::unique_ptr<DriveC> drive_;
    std::unique_ptr<SerialPorts> ports_;
};

}  // namespace pk7
