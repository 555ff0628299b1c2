// The services of the emulated PC, each a small interface with a live realisation (SDL2
// window, real clock, terminal) and a virtual one (headless, virtual clock, scripted input).
// SDL and Linux types never appear here.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

namespace pk7 {

class Graphics;

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hundredths = 0;
};

struct CalendarDate {
    int year = 0;       // four digits
    int month = 0;      // 1..12
    int day = 0;        // 1..31
    int dayOfWeek = 0;  // 0 = Sunday
};

// The screen as the host shows it. Drawing goes to Graphics; the display refreshes from it.
class Display {
  public:
    virtual ~Display() = default;
    virtual void openGraphics() = 0;
    virtual void closeGraphics() = 0;
    // Shows the framebuffer now if the host refreshes on its own schedule (at most ~60 Hz).
    virtual void refresh() = 0;
};

struct MouseReading {
    int x = 0;
    int y = 0;
    int buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
};

class Mouse {
  public:
    virtual ~Mouse() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual MouseReading read() = 0;  // does not wait
    virtual void moveTo(int x, int y) = 0;
};

// The BIOS keyboard: one byte a read; a key without a character gives 0, then its scan code.
class Keyboard {
  public:
    virtual ~Keyboard() = default;
    virtual bool keyPressed() = 0;       // does not wait, does not consume
    virtual std::uint8_t readKey() = 0;  // waits
};

class Speaker {
  public:
    virtual ~Speaker() = default;
    virtual void toneOn(int hertz) = 0;
    virtual void toneOff() = 0;
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual TimeOfDay getTime() = 0;
    virtual CalendarDate getDate() = 0;
    virtual void pauseMs(int milliseconds) = 0;
    // Microseconds of the emulated PC's life, monotonic; the virtual clock counts its own work.
    virtual std::int64_t elapsedUs() = 0;
    // The emulated PC spent this long on work (a port read): the virtual clock advances, the
    // live clock does nothing (the work took real time).
    virtual void spendUs(std::int64_t microseconds) = 0;
    // Until elapsedUs() reaches `elapsedUs` (a sampling window's end): the live clock sleeps,
    // ending early when a quit request arrives; the virtual clock advances to it.
    virtual void waitUntilUs(std::int64_t elapsedUs) {
        const std::int64_t now = this->elapsedUs();
        if (elapsedUs <= now) return;
        if (isVirtual()) {
            spendUs(elapsedUs - now);
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(elapsedUs - now));
        }
    }
    virtual bool isVirtual() const = 0;
};

// The 80x25 text console of the farewell screen and the installer.
class Console {
  public:
    virtual ~Console() = default;
    virtual void setTextColor(int colour) = 0;       // 0..15
    virtual void setTextBackground(int colour) = 0;  // 0..7
    virtual void clearConsole() = 0;
    virtual void moveConsoleCursor(int column, int row) = 0;  // 1-based
    virtual void writeConsoleLine(std::string_view cp437Text) = 0;
    // Raw key input of the console (the installer's prompt); blocks.
    virtual std::uint8_t readConsoleKey() = 0;
};

}  // namespace pk7
