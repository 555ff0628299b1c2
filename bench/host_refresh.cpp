// Frame refresh cost of the live window and start-up time to its first frame, with the present on
// the window's own thread (as the station runs) and on the calling thread (the fallback):
//   - a shown frame: refreshNow, which hands the picture over and waits until it is on the screen;
//   - the calling thread's share: every refreshIfDue of a busy loop that changes the picture each
//     time; as many of the longest calls as frames were shown stand for the hand-overs;
//   - processor time of the whole process (window thread included) while a dialog waits.
//   pk7_bench_host_refresh [frames]
// With no DISPLAY the SDL offscreen driver stands in (set SDL_VIDEODRIVER to choose another);
// run under xvfb-run to measure a real X server.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/live/sdl_window.h"

using Clock = std::chrono::steady_clock;
using Presenting = pk7::SdlWindow::Presenting;

static double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

static double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

static const char* nameOf(Presenting presenting) {
    return presenting == Presenting::OwnThread ? "window thread" : "calling thread";
}

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("SDL_VIDEODRIVER"))
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const char* driver = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "x11";
    const auto processStart = Clock::now();
    pk7::Graphics screen;
    for (int x = 0; x < pk7::SCREEN_WIDTH; ++x) {
        screen.setDrawColor(x % 16);
        screen.drawLine(x, 0, x, pk7::SCREEN_HEIGHT - 1);
    }
    std::string error;
    bool first = true;
    for (Presenting presenting : {Presenting::OwnThread, Presenting::CallingThread}) {
        std::printf("present on the %s (driver %s):\n", nameOf(presenting), driver);
        for (int scale : {0, 1, 2, 3}) {
            const auto openStart = Clock::now();
            pk7::SdlWindow::Settings settings;
            settings.scale = scale;
            settings.presenting = presenting;
            auto window = pk7::SdlWindow::open(screen, settings, error);
            if (!window) {
                std::fprintf(stderr, "no window: %s\n", error.c_str());
                return 1;
            }
            window->show();  // shows the first frame
            const double firstFrameMs = msSince(openStart);
            if (first)
                std::printf("  start-up to the first frame: %.1f ms (%.1f ms since main)\n",
                            firstFrameMs, msSince(processStart));
            first = false;
            const auto start = Clock::now();
            for (int i = 0; i < frames; ++i) {
                screen.putPixel(i % 640, 0, i % 16);  // a changed picture, as the trace gives
                window->refreshNow();
                window->pump();
            }
            const double perFrameUs = msSince(start) * 1000.0 / frames;
            std::printf("  %s scale %d (%dx%d): %.0f us a frame shown, %llu frames shown\n",
                        scale == 0 ? "default" : "forced", window->scale(), 640 * window->scale(),
                        480 * window->scale(), perFrameUs,
                        static_cast<unsigned long long>(window->framesShown()));

            // The rate limit, and what a refresh costs the thread that samples.
            const auto limited = Clock::now();
            window->sync();
            const std::uint64_t before = window->framesShown();
            std::vector<double> callsUs;
            callsUs.reserve(1 << 23);
            long calls = 0;
            while (msSince(limited) < 500) {
                screen.putPixel(1, 1, static_cast<int>(calls % 16));
                const auto call = Clock::now();
                window->refreshIfDue();
                const double us = msSince(call) * 1000.0;
                ++calls;
                if (callsUs.size() < callsUs.capacity()) callsUs.push_back(us);
            }
            window->sync();
            const std::size_t shown = window->framesShown() - before;
            std::sort(callsUs.begin(), callsUs.end(), std::greater<>());
            const std::size_t n = std::min(shown, callsUs.size());
            std::printf(
                "    refreshIfDue in a busy loop for 0.5 s: %zu frames in %ld calls; the %zu "
                "longest calls median %.0f us, longest %.0f us\n",
                shown, calls, n, n ? callsUs[n / 2] : 0.0, n ? callsUs[0] : 0.0);

            if (scale == 0) {
                // A dialog waiting for a key, as the live keyboard does it.
                const double cpuStart = cpuSeconds();
                const auto waitStart = Clock::now();
                while (msSince(waitStart) < 2000) {
                    window->pump();
                    window->refreshIfDue();
                    window->waitForEvent(10);
                }
                std::printf("    a dialog waiting 2 s with the window shown: %.2f %% of a core\n",
                            100 * (cpuSeconds() - cpuStart) / (msSince(waitStart) / 1000));
            }
        }
    }
    return 0;
}
