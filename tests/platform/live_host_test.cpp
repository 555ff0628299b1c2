// The live host's own behaviour that needs no person at the keyboard: the SDL window with the
// dummy video driver, quit signals and idle polling of the headless host.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>

#include "platform/live_pc.h"
#include "platform/private/sdl_window.h"
#include "tests/support/test_drive.h"

namespace pk7 {
namespace {

class SdlWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        std::string error;
        SdlWindow::Settings settings;
        settings.scale = 1;
        window = SdlWindow::open(screen, settings, error);
        ASSERT_TRUE(window) << error;
        window->show();
        window->pump();
        window->keys().clear();
    }

    static void pushKey(SDL_Keycode code, Uint16 mods, const char* text = nullptr) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = code;
        e.key.keysym.mod = mods;
        SDL_PushEvent(&e);
        if (text) {
            SDL_Event t{};
            t.type = SDL_TEXTINPUT;
            std::strncpy(t.text.text, text, sizeof t.text.text - 1);
            SDL_PushEvent(&t);
        }
    }

    static void pushButton(Uint32 type, Uint8 button, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }

    std::string taken() {
        window->pump();
        std::string bytes(window->keys().begin(), window->keys().end());
        window->keys().clear();
        return bytes;
    }

    Graphics screen;
    std::unique_ptr<SdlWindow> window;
};

TEST_F(SdlWindowTest, KeyEventsBecomeTheBiosByteStream) {
    struct Case {
        SDL_Keycode code;
        Uint16 mods;
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {SDLK_a, KMOD_NONE, "a", "a"},
        {SDLK_a, KMOD_LSHIFT, "A", "A"},
        {SDLK_e, KMOD_NONE, "\xC3\xA9", "\x82"},             // é through a French layout
        {SDLK_0, KMOD_RALT, "@", "@"},                       // AltGr types text
        {SDLK_s, KMOD_LCTRL, "s", "\x13"},                   // Ctrl+S: 19, its text dropped
        {SDLK_x, KMOD_LALT, "x", std::string("\0\x2d", 2)},  // Alt+X
        {SDLK_F2, KMOD_NONE, nullptr, std::string("\0\x3c", 2)},
        {SDLK_F11, KMOD_NONE, nullptr, ""},
        {SDLK_F12, KMOD_NONE, nullptr, ""},
        {SDLK_RETURN, KMOD_NONE, nullptr, "\r"},
        {SDLK_KP_ENTER, KMOD_NONE, nullptr, "\r"},
        {SDLK_ESCAPE, KMOD_NONE, nullptr, "\x1b"},
        {SDLK_UP, KMOD_NONE, nullptr, std::string("\0\x48", 2)},
    };
    for (const auto& c : cases) {
        pushKey(c.code, c.mods, c.text);
        EXPECT_EQ(taken(), c.expected) << SDL_GetKeyName(c.code);
    }
    // The F11 above went to full screen and back is the host's business, never the program's.
    pushKey(SDLK_F11, KMOD_NONE);
    EXPECT_EQ(taken(), "");
}

TEST_F(SdlWindowTest, AClickBetweenTwoReadingsStillShowsOnce) {
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 200, 30);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 200, 30);
    window->pump();
    MouseReading r = window->readMouse();
    EXPECT_EQ(r.buttons, 1);
    EXPECT_EQ(r.x, 200);
    EXPECT_EQ(r.y, 30);
    EXPECT_EQ(window->readMouse().buttons, 0);
    // A held button shows until released; right and middle are bits 1 and 2.
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 10);
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 10, 10);
    window->pump();
    EXPECT_EQ(window->readMouse().buttons, 6);
    EXPECT_EQ(window->readMouse().buttons, 6);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 10, 10);
    window->pump();
    EXPECT_EQ(window->readMouse().buttons, 4);
}

TEST_F(SdlWindowTest, ClosingTheWindowIsAQuitRequestAndRefreshIsLimited) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    window->pump();
    EXPECT_TRUE(window->takeCloseRequest());
    EXPECT_FALSE(window->takeCloseRequest());

    // Unchanged pictures are not shown again; changes are, at most 60 times a second.
    window->refreshNow();
    const std::uint64_t frames = window->framesShown();
    window->refreshIfDue();
    EXPECT_EQ(window->framesShown(), frames);
    screen.putPixel(1, 1, RED);
    window->refreshIfDue();  // too soon after the last one
    EXPECT_EQ(window->framesShown(), frames);
    SDL_Delay(20);
    window->refreshIfDue();
    EXPECT_EQ(window->framesShown(), frames + 1);
}

TEST(LiveHost, QuitSignalsArriveAsAltXAndIdlePollsYield) {
    test::TestDrive disk(false);
    HostOptions options;
    options.showWindow = false;
    LivePc pc(options, disk.root());
    Machine& m = pc.machine;
    EXPECT_FALSE(m.keyPressed());
    ::raise(SIGTERM);
    ::raise(SIGINT);
    EXPECT_TRUE(m.keyPressed());
    const int expected[] = {0, 45, 0, 45};
    for (int key : expected) EXPECT_EQ(m.readKey(), key);
    EXPECT_FALSE(m.keyPressed());

    // Polls with port work between them never yield; a run of idle polls does.
    const std::uint64_t before = pc.input().idleYields();
    for (int i = 0; i < 100; ++i) {
        m.clock->spendUs(20);
        m.keyPressed();
        m.mouse->read();
        m.keyPressed();
    }
    EXPECT_EQ(pc.input().idleYields(), before);
    m.clock->spendUs(20);
    for (int i = 0; i < 40; ++i) m.mouse->read();
    // The first poll after the port work is not idle; the next 16 idle ones do not yield yet.
    EXPECT_EQ(pc.input().idleYields(), before + 39 - LiveInput::IDLE_POLLS_BEFORE_YIELD);
}

TEST(LiveHost, TheClockGivesUniversalOrLocalTime) {
    ::setenv("TZ", "IST-5:30", 1);  // a POSIX zone: +05:30 without any zone database
    ::tzset();
    LiveClock utc(ClockZone::Universal), local(ClockZone::Local);
    TimeOfDay u = utc.getTime(), l = local.getTime();
    const int difference = ((l.hour * 60 + l.minute) - (u.hour * 60 + u.minute) + 1440) % 1440;
    EXPECT_TRUE(difference == 330 || difference == 331) << difference;
    CalendarDate d = utc.getDate();
    EXPECT_GE(d.year, 2024);
    EXPECT_GE(d.dayOfWeek, 0);
    EXPECT_LE(d.dayOfWeek, 6);
    ::unsetenv("TZ");
    ::tzset();
    const std::int64_t start = utc.elapsedUs();
    int calls = 0;
    utc.whileWaiting = [&calls] { ++calls; };
    utc.pauseMs(30);
    EXPECT_GE(utc.elapsedUs() - start, 30'000);
    EXPECT_GE(calls, 2);  // the window is kept alive during a pause
}

}  // namespace
}  // namespace pk7
