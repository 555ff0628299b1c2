// The SDL2 window of the host: shows the framebuffer scaled by a whole factor, turns key presses
// into the BIOS byte stream and keeps the mouse state in 640x480 coordinates. SDL types stay in
// sdl_window.cpp.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/graphics.h"
#include "platform/services.h"

namespace pk7 {

class SdlWindow {
  public:
    struct Settings {
        int scale = 0;  // 0: the largest whole factor that fits the screen
        std::string title = "PELKOR v 7.1";
    };
    // Nothing, and the reason in `error`, when no window can be opened (no display).
    static std::unique_ptr<SdlWindow> open(const Graphics& screen, const Settings& settings,
                                           std::string& error);
    ~SdlWindow();

    void show();
    void hide();
    // Takes the pending window, key and mouse events.
    void pump();
    // Waits up to `milliseconds` for an event without taking it.
    void waitForEvent(int milliseconds);
    // Shows the framebuffer when the picture or the pointer changed and the last refresh is at
    // least a 60th of a second old. Never waits for the vertical retrace.
    void refreshIfDue();
    void refreshNow();

    // Bytes the keys gave, in order, for the keyboard to hand out.
    std::deque<std::uint8_t>& keys();
    // Position and buttons; a press released since the last reading still shows once.
    MouseReading readMouse();
    void moveMouse(int x, int y);
    // Applied at the next refresh, so hide/show around a redraw never flickers.
    void setPointerVisible(bool visible);
    // Each close of the window (or quit request of the desktop) counts once.
    bool takeCloseRequest();

    int scale() const;
    std::uint64_t framesShown() const;

  private:
    struct Impl;
    explicit SdlWindow(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A square-wave speaker on the default audio device; silent when there is none.
std::unique_ptr<Speaker> makeSdlSpeaker();

}  // namespace pk7
