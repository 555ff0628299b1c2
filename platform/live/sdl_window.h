// The SDL2 window of the host: shows the framebuffer scaled by a whole factor, turns key presses
// into the BIOS byte stream and keeps the mouse state in 640x480 coordinates. SDL types stay in
// sdl_window.cpp.
//
// The window lives on a thread of its own: SDL video is initialised there, and the window, its
// events, the renderer and the present all stay on it. The program's thread only copies the
// framebuffer into a hand-off buffer at a due refresh and takes the input the window thread has
// translated, so a slow present never holds up the sampling between two windows. Where no thread
// can run the window, everything happens on the calling thread instead.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/services.h"

namespace pk7 {

class SdlWindow {
  public:
    enum class Presenting {
        OwnThread,      // the window, its events and the present on the window's own thread
        CallingThread,  // all of it on the thread that calls (the fallback)
    };
    struct Settings {
        int scale = 0;  // 0: the largest whole factor that fits the screen
        std::string title = "PELKOR v 7.1";
        Presenting presenting = Presenting::OwnThread;
        // Reads each shown picture back from the renderer into shownPicture() (scale 1 only).
        bool readBack = false;
    };
    // What the latest refresh put on the screen.
    struct ShownPicture {
        std::uint64_t generation = 0;       // of the framebuffer the picture was copied from
        bool pointerVisible = false;        // the host pointer as SDL had it for this picture
        std::uint64_t pointerSwitches = 0;  // times the host pointer was shown or hidden so far
        std::vector<std::uint8_t> pixels;   // palette numbers read back (with Settings::readBack)
    };
    // Nothing, and the reason in `error`, when no window can be opened (no display).
    static std::unique_ptr<SdlWindow> open(const Graphics& screen, const Settings& settings,
                                           std::string& error);
    ~SdlWindow();

    void show();
    void hide();
    // Takes the key, mouse and close events that arrived so far.
    void pump();
    // Waits up to `milliseconds` (negative: with no limit) for an event without taking it; a
    // quit signal ends the wait at once. On the calling thread's window a wait with no limit
    // lasts 10 ms at most, so its caller looks for quits.
    void waitForEvent(int milliseconds);
    // A changed picture or pointer is waiting for its refresh: due at most a 60th of a second on.
    bool refreshWaiting() const;
    // Hands the framebuffer over to be shown when the picture or the pointer changed and the last
    // refresh is at least a 60th of a second old. Never waits for the present nor for the
    // vertical retrace: the call costs a copy of the framebuffer.
    void refreshIfDue();
    // Shows the framebuffer now, whatever the rate, and returns once it is on the screen.
    void refreshNow();
    // Returns once the window has handled every event queued and every picture handed over
    // before the call.
    void sync();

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
    ShownPicture shownPicture() const;
    Presenting presenting() const;

  private:
    struct Impl;
    explicit SdlWindow(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A square-wave speaker on the default audio device; silent when there is none. SDL's audio is
// opened at a tone and closed again once this long has passed without one.
inline constexpr int SPEAKER_QUIET_BEFORE_CLOSE_MS = 500;
std::unique_ptr<Speaker> makeSdlSpeaker();

}  // namespace pk7
