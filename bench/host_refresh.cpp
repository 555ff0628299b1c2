// Frame refresh cost of the live window and start-up time to its first frame.
//   pk7_bench_host_refresh [frames]
// With no DISPLAY the SDL offscreen driver stands in (set SDL_VIDEODRIVER to choose another);
// run under xvfb-run to measure a real X server.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/graphics.h"
#include "platform/private/sdl_window.h"

using Clock = std::chrono::steady_clock;

static double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("SDL_VIDEODRIVER"))
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const auto processStart = Clock::now();
    pk7::Graphics screen;
    for (int x = 0; x < pk7::SCREEN_WIDTH; ++x) {
        screen.setDrawColor(x % 16);
        screen.drawLine(x, 0, x, pk7::SCREEN_HEIGHT - 1);
    }
    std::string error;
    for (int scale : {0, 1, 2, 3}) {
        const auto openStart = Clock::now();
        pk7::SdlWindow::Settings settings;
        settings.scale = scale;
        auto window = pk7::SdlWindow::open(screen, settings, error);
        if (!window) {
            std::fprintf(stderr, "no window: %s\n", error.c_str());
            return 1;
        }
        window->show();  // shows the first frame
        const double firstFrameMs = msSince(openStart);
        if (scale == 0)
            std::printf("start-up to the first frame: %.1f ms (%.1f ms since main)\n", firstFrameMs,
                        msSince(processStart));
        const auto start = Clock::now();
        for (int i = 0; i < frames; ++i) {
            screen.putPixel(i % 640, 0, i % 16);  // a changed picture, as the trace gives
            window->refreshNow();
            window->pump();
        }
        const double perFrameUs = msSince(start) * 1000.0 / frames;
        std::printf("%s scale %d (%dx%d): %.0f us a frame refresh, %llu frames shown (driver %s)\n",
                    scale == 0 ? "default" : "forced", window->scale(), 640 * window->scale(),
                    480 * window->scale(), perFrameUs,
                    static_cast<unsigned long long>(window->framesShown()),
                    std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "x11");
        // The rate limit: a busy poll loop shows at most about 60 frames a second.
        const auto limited = Clock::now();
        const std::uint64_t before = window->framesShown();
        while (msSince(limited) < 500) {
            screen.putPixel(1, 1, static_cast<int>(window->framesShown() % 16));
            window->refreshIfDue();
        }
        std::printf("  refreshIfDue in a busy loop for 0.5 s: %llu frames\n",
                    static_cast<unsigned long long>(window->framesShown() - before));
    }
    return 0;
}
