// The virtual PC: headless, with a virtual clock that advances only by the emulated PC's own
// work (port reads, pauses, input polls), and keyboard and mouse input scheduled at virtual
// times. Same inputs, same start time: byte-identical files and screens.
#pragma once

#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace pk7 {

// Microseconds since 0001-01-01 00:00:00 of the proleptic Gregorian calendar.
using VirtualTimeUs = std::int64_t;

struct CivilDateTime {
    int year = 2004, month = 1, day = 5, hour = 14, minute = 0, second = 0;
};

VirtualTimeUs toVirtualTime(const CivilDateTime& when);
CivilDateTime toCivil(VirtualTimeUs time);
int dayOfWeek(VirtualTimeUs time);  // 0 = Sunday
bool isValidCivil(const CivilDateTime& when);

// Thrown when the virtual PC is switched off (a script's `end`, or 24 virtual hours after the
// last scripted event); the run ends with `exitCode`.
struct PowerOff {
    int exitCode = 3;
};

inline constexpr std::int64_t INPUT_POLL_US = 10;

class VirtualClock final : public Clock {
  public:
    explicit VirtualClock(VirtualTimeUs start) : now_(start), start_(start) {}
    TimeOfDay getTime() override;
    CalendarDate getDate() override;
    void pauseMs(int milliseconds) override { spendUs(std::int64_t{milliseconds} * 1000); }
    std::int64_t elapsedUs() override { return now_ - start_; }
    void spendUs(std::int64_t microseconds) override;
    void waitUntilUs(std::int64_t elapsedUs) override { spendUs(elapsedUs - this->elapsedUs()); }
    bool isVirtual() const override { return true; }

    VirtualTimeUs now() const { return now_; }
    void setNow(VirtualTimeUs time) { now_ = time; }
    // Called after every advance, with the new time (scheduled events, the power-off limit).
    std::function<void(VirtualTimeUs)> onAdvance;
    // The next time onAdvance has work to do (a screenshot, the power-off limit): a waiting
    // readKey jumps no further than this. NO_WAKE: nothing is due.
    static constexpr VirtualTimeUs NO_WAKE = INT64_MAX;
    VirtualTimeUs wakeAt = NO_WAKE;

  private:
    VirtualTimeUs now_;
    VirtualTimeUs start_;
};

// Scripted keyboard and mouse. Events take effect when the virtual clock reaches their time.
class VirtualInput final : public Keyboard, public Mouse {
  public:
    explicit VirtualInput(VirtualClock& clock) : clock_(clock) {}

    void scheduleKeys(VirtualTimeUs at, std::string bytes);
    enum class MouseEventKind { Move, Click, Hold };
    void scheduleMouse(VirtualTimeUs at, MouseEventKind kind, int x, int y, int buttons = 0);
    bool exhausted() const;

    bool keyPressed() override;
    // Waits in polls of 10 us; with no key scheduled and nothing due on the clock, no key can
    // ever come, and the PC is switched off (PowerOff) rather than waiting forever.
    std::uint8_t readKey() override;

    void show() override { visible_ = true; }
    void hide() override { visible_ = false; }
    MouseReading read() override;
    void moveTo(int x, int y) override;
    bool pointerVisible() const { return visible_; }

  private:
    struct KeyEvent {
        VirtualTimeUs at;
        std::string bytes;
    };
    struct MouseEvent {
        VirtualTimeUs at;
        MouseEventKind kind;
        int x, y, buttons;
    };
    void takeDueKeys();

    VirtualClock& clock_;
    std::deque<KeyEvent> keyEvents_;
    std::deque<MouseEvent> mouseEvents_;
    std::deque<std::uint8_t> typed_;
    MouseReading state_{320, 300, 0};
    bool visible_ = false;
};

// A speaker that remembers what it played: (virtual time, hertz), 0 hertz for silence. Only the
// latest KEPT tones are kept, so a station beeping at every scan for weeks of virtual time does
// not grow without end.
class RecordingSpeaker final : public Speaker {
  public:
    static constexpr std::size_t KEPT = 100'000;
    explicit RecordingSpeaker(Clock& clock) : clock_(clock) {}
    struct Tone {
        std::int64_t atUs;
        int hertz;
    };
    void toneOn(int hertz) override { record({clock_.elapsedUs(), hertz}); }
    void toneOff() override { record({clock_.elapsedUs(), 0}); }
    // The 1000 Hz tones among those kept.
    int beepCount() const;
    std::deque<Tone> tones;

  private:
    void record(Tone tone) {
        if (tones.size() >= KEPT) tones.pop_front();
        tones.push_back(tone);
    }
    Clock& clock_;
};

class HeadlessDisplay final : public Display {
  public:
    void openGraphics() override { open = true; }
    void closeGraphics() override { open = false; }
    void refresh() override {}
    bool open = false;
};

// An 80x25 text screen in memory with each cell's colours; optionally echoed to a stream.
class MemoryConsole final : public Console {
  public:
    struct Cell {
        char ch = ' ';
        std::uint8_t fg = 7, bg = 0;
    };
    void setTextColor(int colour) override { fg_ = static_cast<std::uint8_t>(colour & 15); }
    void setTextBackground(int colour) override { bg_ = static_cast<std::uint8_t>(colour & 7); }
    void clearConsole() override;
    void moveConsoleCursor(int column, int row) override;
    void writeConsoleLine(std::string_view text) override;
    std::uint8_t readConsoleKey() override;

    const Cell& cell(int column, int row) const { return cells_[(row - 1) * 80 + (column - 1)]; }
    // The text of a row (1-based), trailing spaces kept.
    std::string rowText(int row) const;
    std::deque<std::uint8_t> keys;  // what readConsoleKey returns, in order
    // When set, readConsoleKey reads this keyboard once `keys` is empty (a scripted run).
    Keyboard* keySource = nullptr;
    // When set, every written line is copied there as UTF-8 text.
    std::ostream* echo = nullptr;

  private:
    void scroll();
    Cell cells_[80 * 25];
    int column_ = 1, row_ = 1;
    std::uint8_t fg_ = 7, bg_ = 0;
};

// A whole virtual PC over a drive C folder. Tests make one, schedule input and run Parts on
// `machine`.
class VirtualPc {
  public:
    VirtualPc(std::filesystem::path driveC, CivilDateTime start = {});

    Machine machine;
    VirtualClock clock;
    VirtualInput input;
    RecordingSpeaker speaker;
    HeadlessDisplay display;
    MemoryConsole console;
    DriveC drive;
    SerialPorts ports;

    VirtualTimeUs at(double secondsFromNow) const {
        return clock.now() + static_cast<VirtualTimeUs>(secondsFromNow * 1e6);
    }
    void keysAt(double secondsFromNow, std::string bytes) {
        input.scheduleKeys(at(secondsFromNow), std::move(bytes));
    }
};

}  // namespace pk7
