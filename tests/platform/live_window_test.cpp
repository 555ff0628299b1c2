// Sampling windows on the live host: they sleep through their time instead of spinning, give
// the levels the virtual PC gives, and a quit signal ends a sleeping window at once, whichever
// thread the signal lands on.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/box/sim_box.h"
#include "platform/box/wav_port.h"
#include "platform/live/live_pc.h"
#include "platform/live/sdl_window.h"
#include "platform/live/terminal_console.h"
#include "platform/port_factory.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/support/cpu_time.h"
#include "tests/support/signals.h"
#include "tests/support/test_drive.h"

namespace pk7 {
namespace {

using test::threadCpuSeconds;
using test::threadWakeUps;
using test::wallSeconds;

TEST(LiveWindows, SleepThroughTheirTimeOnEveryKindOfPort) {
    test::TestDrive drive(false);
    const auto wavPath = drive.root() / "tone.wav";
    {
        auto samples = test::silence(3, 8000);
        test::addTone(samples, 8000, 1000, 0.4);
        test::writeBytes(wavPath, test::wavFile(samples, 8000));
    }
    struct Case {
        std::string device;
        std::int64_t edgesPerWindow;  // 10000 reads of 20 us: 0.2 s
    };
    const Case cases[] = {
        {"sim:echoes=0", 200},
        {"wav:" + wavPath.string(), 200},
        {"none", 0},
        {"/dev/pk7-no-such-device", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        LiveClock clock(ClockZone::Universal);
        PortSpecError error;
        auto port = makePortBackend("COM1", c.device, clock, error);
        ASSERT_TRUE(port) << error.message;
        port->writeModemControl(MODEM_CONTROL_POWER_ON);
        const double cpu = threadCpuSeconds(), wall = wallSeconds();
        const long wakeUps = threadWakeUps();
        for (int w = 0; w < 3; ++w)
            // The box's receiver noise moves its rate by up to 8 %.
            EXPECT_NEAR(port->countRisingEdges(10000), c.edgesPerWindow, c.edgesPerWindow / 8 + 1)
                << "window " << w;
        // Three windows of 0.2 s: they last that long, and the thread slept through them (a
        // loop of reads would have used the whole 0.6 s of a core).
        EXPECT_GE(wallSeconds() - wall, 0.6);
        EXPECT_LT(threadCpuSeconds() - cpu, 0.1);
        // Each window one sleep, not slices of it (one spare for a page of the file read).
        EXPECT_LE(threadWakeUps() - wakeUps, 3 + 1);
    }
}

TEST(LiveWindows, TheSimulatedBoxGivesTheLevelsOfTheVirtualPc) {
    const std::string device = "sim:seed=7,echoes=0";
    std::string error;
    const SimBoxSettings settings = *parseSimSpec(device, error);
    LiveClock live(ClockZone::Universal);
    VirtualClock virtualClock(toVirtualTime({2004, 1, 5, 14, 0, 0}));
    SimBox liveBox(settings, live), virtualBox(settings, virtualClock);
    liveBox.writeModemControl(MODEM_CONTROL_POWER_ON);
    virtualBox.writeModemControl(MODEM_CONTROL_POWER_ON);
    double liveSum = 0, virtualSum = 0;
    constexpr int WINDOWS = 10;
    for (int w = 0; w < WINDOWS; ++w) {
        liveSum += static_cast<double>(liveBox.countRisingEdges(6600));
        virtualSum += static_cast<double>(virtualBox.countRisingEdges(6600));
    }
    // The receiver noise moves the level by a few per cent over a second, differently in the
    // two (the live box lives through the gaps between windows too).
    EXPECT_NEAR(liveSum / WINDOWS, 132, 6);
    EXPECT_NEAR(liveSum / WINDOWS, virtualSum / WINDOWS, 6);
}

TEST(LiveWindows, AQuitSignalEndsASleepingWindowAtOnceWholeAndBecomesAltX) {
    struct Case {
        const char* name;
        bool toTheSleepingThread;
    };
    const Case cases[] = {
        {"the signal wakes the sleeping thread", true},
        {"another thread takes the signal", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveClock clock(ClockZone::Universal);
        LiveInput input(clock, nullptr);  // the quit handlers
        std::string error;
        SimBox box(*parseSimSpec("sim:echoes=0,read=100", error), clock);
        box.writeModemControl(MODEM_CONTROL_POWER_ON);
        const pthread_t sleeper = pthread_self();
        std::atomic<double> sentAt{0};
        std::thread sender([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            sentAt = wallSeconds();
            if (c.toTheSleepingThread) {
                pthread_kill(sleeper, SIGTERM);
            } else {
                pthread_kill(pthread_self(), SIGTERM);  // handled here, counted for all
            }
        });
        const double start = wallSeconds();
        const std::int64_t edges = box.countRisingEdges(100'000);  // 10 s
        const double ended = wallSeconds();
        const double took = ended - start;
        sender.join();
        EXPECT_GE(took, 0.09);
        EXPECT_LT(took, 1.0) << "the quit signal did not end the window";
        EXPECT_LT(ended - sentAt, 0.04) << "the window went on sleeping after the signal";
        // The level is the whole window's (the box's noise moves it by up to 8 %), not the
        // hundred or so edges of the part that was slept.
        EXPECT_NEAR(edges, 10'000, 1000);
        ASSERT_TRUE(input.keyPressed());
        EXPECT_EQ(input.readKey(), 0);
        EXPECT_EQ(input.readKey(), 0x2D);  // Alt+X
        // Taken as a key: the next window sleeps its time again.
        const double again = wallSeconds();
        box.countRisingEdges(2000);  // 0.2 s
        EXPECT_GE(wallSeconds() - again, 0.19);
    }
}

TEST(LiveWindows, AQuitSignalEndsAPauseToo) {
    LiveClock clock(ClockZone::Universal);
    LiveInput input(clock, nullptr);
    const double start = wallSeconds();
    clock.pauseMs(200);
    EXPECT_GE(wallSeconds() - start, 0.19);
    std::thread sender([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(pthread_self(), SIGTERM);
    });
    const double cut = wallSeconds();
    clock.pauseMs(10'000);
    const double took = wallSeconds() - cut;
    sender.join();
    EXPECT_GE(took, 0.09);
    EXPECT_LT(took, 1.0) << "the quit signal did not end the pause";
    // Until the program takes the key, later waits sleep their time: no spinning meanwhile.
    const double next = wallSeconds();
    clock.pauseMs(100);
    EXPECT_GE(wallSeconds() - next, 0.09);
    EXPECT_TRUE(input.keyPressed());
}

// Every live wait is one sleep that a quit signal from any thread ends at once: a pause, a
// dialog's idle poll and a headless wait for a key (which only a quit can bring).
TEST(LiveWindows, EveryLiveWaitIsOneSleepThatAQuitFromAnotherThreadEnds) {
    LiveClock clock(ClockZone::Universal);
    LiveInput input(clock, nullptr);
    // A window on SDL's dummy driver, shown with its picture on the screen, and a console whose
    // input has nothing to read.
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    Graphics screen;
    std::string windowError;
    SdlWindow::Settings settings;
    settings.scale = 1;
    auto window = SdlWindow::open(screen, settings, windowError);
    ASSERT_TRUE(window) << windowError;
    window->show();
    int silentInput[2];
    ASSERT_EQ(::pipe(silentInput), 0);
    const long wakeUps = threadWakeUps();
    clock.pauseMs(300);
    EXPECT_LE(threadWakeUps() - wakeUps, 1) << "a headless pause is one sleep";

    struct Case {
        const char* name;
        std::function<void()> wait;
    };
    const Case cases[] = {
        {"a pause", [&] { clock.pauseMs(10'000); }},
        {"a headless wait for a key",
         [&] {
             EXPECT_EQ(input.readKey(), 0);
             EXPECT_EQ(input.readKey(), 0x2D);  // Alt+X
         }},
        {"a windowed wait for a key",
         [&] {
             // Made here, so the quits of the cases before are none of its business.
             LiveInput windowInput(clock, window.get());
             EXPECT_EQ(windowInput.readKey(), 0);
             EXPECT_EQ(windowInput.readKey(), 0x2D);
         }},
        {"a console wait for a key",
         [&] {
             TerminalConsole console(-1, silentInput[0]);
             EXPECT_EQ(console.readConsoleKey(), 27);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long before = threadWakeUps();
        std::atomic<double> sentAt{0};
        std::thread sender([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            sentAt = wallSeconds();
            pthread_kill(pthread_self(), SIGTERM);
        });
        c.wait();
        const double ended = wallSeconds();
        const long woke = threadWakeUps() - before;
        sender.join();
        EXPECT_LT(ended - sentAt, 0.04);
        // The sleep and the quit's wake-up, a lock met on the way at most: a wait in slices
        // would wake ten times over in its 100 ms.
        EXPECT_LE(woke, 4) << "the wait woke in slices";
        while (input.keyPressed()) input.readKey();
    }

    // A dialog polling with no port work yields, and a quit cuts the yield short too.
    for (int i = 0; i <= LiveInput::IDLE_POLLS_BEFORE_YIELD; ++i) input.keyPressed();
    const long idleWakeUps = threadWakeUps();
    const double idleStart = wallSeconds();
    EXPECT_FALSE(input.keyPressed());
    EXPECT_GE(wallSeconds() - idleStart, LiveInput::IDLE_YIELD_MS / 1000.0 * 0.9);
    EXPECT_LE(threadWakeUps() - idleWakeUps, 1);
    ::raise(SIGTERM);
    const double quitStart = wallSeconds();
    EXPECT_TRUE(input.keyPressed());
    EXPECT_LT(wallSeconds() - quitStart, LiveInput::IDLE_YIELD_MS / 1000.0 / 2)
        << "the idle yield slept through a quit";
    ::close(silentInput[0]);
    ::close(silentInput[1]);
}

}  // namespace
}  // namespace pk7
