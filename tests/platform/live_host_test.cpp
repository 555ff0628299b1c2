// The live host's own behaviour that needs no person at the keyboard: the SDL window with the
// dummy video driver (on its own thread and on the caller's), quit signals and idle polling of the
// headless host.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include "platform/live/live_pc.h"
#include "platform/live/sdl_window.h"
#include "tests/support/cpu_time.h"
#include "tests/support/test_drive.h"

namespace pk7 {
namespace {

using Presenting = SdlWindow::Presenting;
using Steady = std::chrono::steady_clock;

std::unique_ptr<SdlWindow> openDummyWindow(const Graphics& screen, Presenting presenting) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    SdlWindow::Settings settings;
    settings.scale = 1;
    settings.presenting = presenting;
    settings.readBack = true;
    auto window = SdlWindow::open(screen, settings, error);
    EXPECT_TRUE(window) << error;
    return window;
}

double msSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

class SdlWindowTest : public ::testing::TestWithParam<Presenting> {
  protected:
    void SetUp() override {
        window = openDummyWindow(screen, GetParam());
        ASSERT_TRUE(window);
        ASSERT_EQ(window->presenting(), GetParam());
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

    // The events pushed so far, as the program takes them.
    void settle() {
        window->sync();
        window->pump();
    }

    std::string taken() {
        settle();
        std::string bytes(window->keys().begin(), window->keys().end());
        window->keys().clear();
        return bytes;
    }

    // Polls as a waiting dialog does until the window shows the framebuffer as it is now, or
    // half a second passes. Never syncs: a hand-off the window thread misses stays unseen.
    // Waits for the picture with a deadline meant for a loaded machine under a sanitizer; it
    // returns as soon as the picture is there.
    bool dialogWaitsForTheLastPicture() {
        const auto start = Steady::now();
        while (msSince(start) < 10'000) {
            window->pump();
            window->refreshIfDue();
            if (window->shownPicture().generation == screen.generation()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    Graphics screen;
    std::unique_ptr<SdlWindow> window;
};

TEST_P(SdlWindowTest, KeyEventsBecomeTheBiosByteStream) {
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
    // Keys typed in a burst arrive whole and in order.
    for (const char* letter : {"p", "k", "7"}) pushKey(SDLK_a, KMOD_NONE, letter);
    EXPECT_EQ(taken(), "pk7");
}

TEST_P(SdlWindowTest, AClickBetweenTwoReadingsStillShowsOnce) {
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 200, 30);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 200, 30);
    settle();
    MouseReading r = window->readMouse();
    EXPECT_EQ(r.buttons, 1);
    EXPECT_EQ(r.x, 200);
    EXPECT_EQ(r.y, 30);
    EXPECT_EQ(window->readMouse().buttons, 0);
    // A held button shows until released; right and middle are bits 1 and 2.
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 10);
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 10, 10);
    settle();
    EXPECT_EQ(window->readMouse().buttons, 6);
    EXPECT_EQ(window->readMouse().buttons, 6);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 10, 10);
    settle();
    EXPECT_EQ(window->readMouse().buttons, 4);
    // The program moving the pointer is not undone by the window's older position.
    window->moveMouse(100, 50);
    settle();
    r = window->readMouse();
    EXPECT_EQ(r.x, 100);
    EXPECT_EQ(r.y, 50);
}

TEST_P(SdlWindowTest, ClosingTheWindowIsAQuitRequestAndRefreshIsLimited) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    settle();
    EXPECT_TRUE(window->takeCloseRequest());
    EXPECT_FALSE(window->takeCloseRequest());

    // Unchanged pictures are not shown again.
    window->refreshNow();
    const std::uint64_t frames = window->framesShown();
    SDL_Delay(20);
    window->refreshIfDue();
    window->sync();
    EXPECT_EQ(window->framesShown(), frames);
    // A change is, once the last refresh is a 60th of a second old.
    screen.putPixel(1, 1, RED);
    window->refreshIfDue();
    window->sync();
    EXPECT_EQ(window->framesShown(), frames + 1);
    EXPECT_EQ(window->shownPicture().generation, screen.generation());
    // A picture that changes all the time is shown at most 60 times a second.
    const auto start = Steady::now();
    for (int i = 0; msSince(start) < 200; ++i) {
        screen.putPixel(2, 2, i % 16);
        window->refreshIfDue();
    }
    const double spentMs = msSince(start);
    window->sync();
    const std::uint64_t shown = window->framesShown() - frames - 1;
    EXPECT_GE(shown, 2u);
    EXPECT_LE(static_cast<double>(shown), spentMs / (1000.0 / 60) + 1);
}

TEST_P(SdlWindowTest, TheLastPictureReachesTheScreenAfterDrawingStops) {
    // A trace drawn flat out, handed over while the window is busy with the one before: for
    // 300 ms at least, and until five frames were shown (a loaded machine shows them later).
    const auto start = Steady::now();
    for (int i = 0; msSince(start) < 300 || (window->framesShown() < 5 && msSince(start) < 10'000);
         ++i) {
        screen.setDrawColor(i % 16);
        screen.drawLine(i % SCREEN_WIDTH, 100, i % SCREEN_WIDTH, 300);
        window->refreshIfDue();
        window->pump();
    }
    EXPECT_GE(window->framesShown(), 5u);
    for (int round = 0; round < 5; ++round) {
        // The last stroke, then a dialog that only polls: it comes up without any sync.
        screen.setFill(round + 9);
        screen.fillRect(40 * round, 0, 40 * round + 200, 479);
        ASSERT_TRUE(dialogWaitsForTheLastPicture()) << "round " << round;
        const SdlWindow::ShownPicture shown = window->shownPicture();
        ASSERT_EQ(shown.pixels.size(), screen.pixels().size());
        EXPECT_TRUE(shown.pixels == screen.pixels()) << "round " << round;
    }
}

TEST_P(SdlWindowTest, EachChangeReachesTheScreenWhateverPartOfThePictureItTouches) {
    screen.setFill(BLUE);
    screen.fillRect(0, 0, 639, 479);
    window->refreshNow();
    struct Change {
        const char* what;
        std::function<void()> draw;
    };
    const Change changes[] = {
        {"one pixel in the top left corner", [&] { screen.putPixel(0, 0, YELLOW); }},
        {"one pixel in the bottom right corner", [&] { screen.putPixel(639, 479, YELLOW); }},
        {"two far apart",
         [&] {
             screen.putPixel(5, 470, LIGHT_RED);
             screen.putPixel(630, 3, LIGHT_RED);
         }},
        {"a column", [&] { screen.drawLine(320, 0, 320, 479); }},
        {"a row", [&] { screen.drawLine(0, 240, 639, 240); }},
        {"a pixel put back as it was",
         [&] {
             screen.putPixel(100, 100, WHITE);
             screen.putPixel(100, 100, BLUE);
         }},
        {"the whole screen",
         [&] {
             screen.setFill(BLACK);
             screen.fillRect(0, 0, 639, 479);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.draw();
        window->refreshNow();
        const SdlWindow::ShownPicture shown = window->shownPicture();
        ASSERT_EQ(shown.pixels.size(), screen.pixels().size());
        EXPECT_EQ(shown.generation, screen.generation());
        EXPECT_TRUE(shown.pixels == screen.pixels());
    }
}

TEST_P(SdlWindowTest, ThePointerChangesWithThePictureItBelongsTo) {
    for (int k = 0; k < 6; ++k) {
        const bool visible = k % 2 == 1;
        window->setPointerVisible(visible);
        screen.setFill(k + 1);
        screen.fillRect(0, 0, 639, 479);
        window->refreshNow();
        const SdlWindow::ShownPicture shown = window->shownPicture();
        EXPECT_EQ(shown.generation, screen.generation()) << k;
        EXPECT_EQ(shown.pointerVisible, visible) << k;
        ASSERT_FALSE(shown.pixels.empty());
        EXPECT_EQ(shown.pixels[320 * 240], k + 1) << k;
    }
    // Hidden and shown again around each redraw between two refreshes: the host pointer never
    // blinks, and the redraws are shown.
    const std::uint64_t switches = window->shownPicture().pointerSwitches;
    for (int i = 0; i < 40; ++i) {
        window->setPointerVisible(false);
        screen.putPixel(i, 10, YELLOW);
        window->setPointerVisible(true);
        window->refreshIfDue();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(dialogWaitsForTheLastPicture());
    EXPECT_EQ(window->shownPicture().pointerSwitches, switches);
    EXPECT_TRUE(window->shownPicture().pointerVisible);
    // A pointer that only changes is a new frame: the picture is handed over again with it.
    window->setPointerVisible(false);
    SDL_Delay(20);
    window->refreshIfDue();
    window->sync();
    EXPECT_FALSE(window->shownPicture().pointerVisible);
    EXPECT_EQ(window->shownPicture().pointerSwitches, switches + 1);
}

TEST_P(SdlWindowTest, AWaitForAnEventEndsWhenInputArrives) {
    // Nothing coming: the wait lasts, so a waiting dialog does not spin.
    auto start = Steady::now();
    window->waitForEvent(40);
    EXPECT_GE(msSince(start), 30);

    std::thread typist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pushKey(SDLK_a, KMOD_NONE, "q");
    });
    start = Steady::now();
    window->waitForEvent(5000);
    const double waitedMs = msSince(start);
    typist.join();
    EXPECT_LT(waitedMs, 2500);
    EXPECT_EQ(taken(), "q");
}

INSTANTIATE_TEST_SUITE_P(Presenting, SdlWindowTest,
                         ::testing::Values(Presenting::OwnThread, Presenting::CallingThread),
                         [](const ::testing::TestParamInfo<Presenting>& param) {
                             return param.param == Presenting::OwnThread ? "OwnThread"
                                                                         : "CallingThread";
                         });

TEST(SdlWindow, ShutsDownPromptlyWhateverTheWindowThreadIsDoing) {
    enum Moment { PictureInFlight, WindowClosed, Idle };
    for (int round = 0; round < 21; ++round) {
        auto screen = std::make_unique<Graphics>();
        auto window = openDummyWindow(*screen, Presenting::OwnThread);
        ASSERT_TRUE(window);
        window->show();
        for (int i = 0; i <= round; ++i) screen->putPixel(i, i, 1 + i % 15);
        SDL_Delay(17);
        window->refreshIfDue();  // handed over; the window thread is at it now
        const Moment moment = static_cast<Moment>(round % 3);
        if (moment == WindowClosed) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        } else if (moment == Idle) {
            window->sync();
            SDL_Delay(30);  // the window thread waits for something to do
        }
        const auto start = Steady::now();
        window.reset();
        screen.reset();
        EXPECT_LT(msSince(start), 500) << "round " << round;
    }
}

// Restores an environment variable at the end of a scope.
class SavedVariable {
  public:
    explicit SavedVariable(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) value_ = value;
    }
    ~SavedVariable() {
        if (value_) {
            ::setenv(name_, value_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> value_;
};

TEST(SdlWindow, OpensWithTheScaleAskedForOrFailsCleanly) {
    SavedVariable display("DISPLAY"), wayland("WAYLAND_DISPLAY"), driver("SDL_VIDEODRIVER");
    Graphics screen;
    std::string error;
    SdlWindow::Settings settings;
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    EXPECT_FALSE(SdlWindow::open(screen, settings, error));
    EXPECT_NE(error.find("no display"), std::string::npos) << error;

    // A driver that cannot start fails on the window thread and on the caller's alike.
    ::setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    error.clear();
    EXPECT_FALSE(SdlWindow::open(screen, settings, error));
    EXPECT_FALSE(error.empty());

    // Nothing of the failures is left behind: a window opens at the scale asked for.
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    settings.scale = 3;
    auto window = SdlWindow::open(screen, settings, error);
    ASSERT_TRUE(window) << error;
    EXPECT_EQ(window->scale(), 3);
    EXPECT_EQ(window->presenting(), Presenting::OwnThread);
    window->show();
    EXPECT_EQ(window->framesShown(), 1u);
}

using test::threadWakeUps;

TEST(LiveHost, AWindowedPauseShowsThePictureDrawnBeforeItAndOtherwiseSleeps) {
    SavedVariable driver("SDL_VIDEODRIVER");
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    test::TestDrive disk(false);
    HostOptions options;
    options.showWindow = true;
    options.scale = 1;
    LivePc pc(options, disk.root());
    Machine& m = pc.machine;
    ASSERT_TRUE(pc.window());
    m.display->openGraphics();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Drawn and refreshed twice in a row: the second picture waits for its 60th of a second.
        m.gfx.setFill(round + 2);
        m.gfx.fillRect(0, 0, 639, 479);
        m.display->refresh();
        m.gfx.putPixel(round, round, YELLOW);
        m.display->refresh();
        const std::uint64_t drawn = m.gfx.generation();
        std::atomic<std::uint64_t> shownMidway{0};
        std::thread watcher([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            shownMidway = pc.window()->shownPicture().generation;
        });
        const long before = threadWakeUps();
        m.clock->pauseMs(400);
        const long woke = threadWakeUps() - before;
        watcher.join();
        EXPECT_EQ(shownMidway, drawn) << "the picture drawn before the pause waited for its end";
        // The pause, the wake-up for the waiting picture and a lock met: not one every 16 ms.
        EXPECT_LE(woke, 4);
    }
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

// Waits (for a loaded machine under a sanitizer) until SDL's audio is up or down; the time taken.
std::optional<double> msUntilAudioIs(bool open) {
    const auto start = Steady::now();
    while (msSince(start) < 10'000) {
        if ((SDL_WasInit(SDL_INIT_AUDIO) != 0) == open) return msSince(start);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

TEST(SdlSpeaker, HoldsTheAudioOnlyWhileSoundsComeAndOpensItAgainForTheNextTone) {
    SavedVariable driver("SDL_AUDIODRIVER");
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto speaker = makeSdlSpeaker();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "no audio before the first tone";
    struct Case {
        const char* what;
        int holdMs;  // how long the tone sounds
    };
    const Case cases[] = {
        {"a beep", 150},
        {"a tone held past the quiet spell", SPEAKER_QUIET_BEFORE_CLOSE_MS + 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        speaker->toneOn(1000);
        ASSERT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the tone opens the audio";
        std::this_thread::sleep_for(std::chrono::milliseconds(c.holdMs));
        EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "closed while the tone sounds";
        speaker->toneOff();
        const auto closedAfter = msUntilAudioIs(false);
        ASSERT_TRUE(closedAfter) << "the audio stays open after the sound";
        EXPECT_GE(*closedAfter, SPEAKER_QUIET_BEFORE_CLOSE_MS * 0.9);
    }
    // A sound after a sound within the spell keeps the audio open from one to the other.
    speaker->toneOn(800);
    speaker->toneOff();
    std::this_thread::sleep_for(std::chrono::milliseconds(SPEAKER_QUIET_BEFORE_CLOSE_MS * 3 / 5));
    speaker->toneOn(800);
    speaker->toneOff();
    const auto secondEnded = Steady::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(SPEAKER_QUIET_BEFORE_CLOSE_MS * 3 / 5));
    const bool stillOpen = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    // Judged only when this thread woke within the spell of the second sound (a loaded machine
    // may oversleep it).
    if (msSince(secondEnded) < SPEAKER_QUIET_BEFORE_CLOSE_MS * 0.9) {
        EXPECT_TRUE(stillOpen) << "the second sound did not restart the quiet spell";
    }
    speaker.reset();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the speaker's end closes the audio";
}

}  // namespace
}  // namespace pk7
