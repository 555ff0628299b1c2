// The drawing done between two sampling windows (band lines, dead-time bar, one segment, and
// the window wipe every 255 points), a button redraw, the day's bars redrawn at an echo, and
// the one-off start-up screen.
#include <benchmark/benchmark.h>

#include "platform/machine.h"
#include "ui/buttons.h"
#include "ui/histogram_view.h"
#include "ui/main_screen.h"
#include "ui/panels.h"
#include "ui/trace_view.h"

namespace {

// Each benchmark draws on its own Screen, whose constructor clears the picture, paints the
// background and builds the main screen before the timed loop starts. Only buildStartupScreen
// constructs it inside the loop, because there the construction is what gets timed.
struct Screen {
    pk7::Machine pc;
    pk7::AppState app;
    Screen() {
        pc.gfx.clearScreen();
        pk7::paintBackground(pc.gfx);
        pk7::buildMainScreen(pc.gfx, app.images);
    }
};

// One iteration stands for the drawing after one sampling window. The state carries over between
// iterations, so the trace advances a point at a time and the wipe's cost is spread over a whole
// scan.
void tracePass(benchmark::State& state) {
    Screen screen;
    auto& app = screen.app;
    app.referenceLevel = 128;
    app.highThreshold = 70;
    app.lowThreshold = 70;
    app.delayPoints = 10;
    app.prevLevel = 127;
    std::uint32_t noise = 1;
    for (auto _ : state) {
        pk7::drawBandLines(screen.pc.gfx, pk7::EchoParts::of(app));
        pk7::drawDelayMarker(screen.pc.gfx, app, pk7::LIGHT_RED);
        noise = noise * 1664525u + 1013904223u;
        // The unsigned product wraps at 32 bits, and its top six bits (0 to 63) give a level from
        // 96 to 159. The first pass yields 1015568748, whose top bits are 15, so the level is 111.
        app.currentLevel = static_cast<std::int16_t>(96 + (noise >> 26));
        pk7::drawTraceSegment(screen.pc.gfx, app, pk7::TraceLook::NoEcho);
        app.prevTracePos = app.tracePos;
        app.prevLevel = app.currentLevel;
        if (++app.tracePos >= app.traceWidth) {
            // Both positions return to 0 together; a stale prevTracePos would leave the next
            // segment starting at the old right edge.
            screen.pc.gfx.blitImage(30, 100, app.images.traceBackground);
            app.tracePos = 0;
            app.prevTracePos = 0;
        }
    }
    benchmark::DoNotOptimize(screen.pc.gfx.pixels().data());
}
BENCHMARK(tracePass);

void startStopRedraw(benchmark::State& state) {
    Screen screen;
    bool running = false;
    for (auto _ : state) {
        // Flipping first makes every pass draw the opposite state from the last, so both button
        // pictures are timed equally.
        running = !running;
        pk7::drawStartStop(screen.pc.gfx, screen.app.images,
                           running ? pk7::StartStopState::Running : pk7::StartStopState::Stopped);
    }
    benchmark::DoNotOptimize(screen.pc.gfx.pixels().data());
}
BENCHMARK(startStopRedraw);

void thresholdPanel(benchmark::State& state) {
    Screen screen;
    screen.app.highThreshold = 70;
    screen.app.lowThreshold = 70;
    screen.app.referenceLevel = 128;
    for (auto _ : state)
        pk7::drawThresholdPanel(screen.pc.gfx, screen.app, screen.app, screen.app.images);
    benchmark::DoNotOptimize(screen.pc.gfx.pixels().data());
}
BENCHMARK(thresholdPanel);

// A day of counts from a few to over a thousand, so every kind of label is drawn.
void histogramRedraw(benchmark::State& state) {
    Screen screen;
    for (std::size_t h = 0; h < screen.app.hourlyCounts.size(); ++h)
        screen.app.hourlyCounts[h] = static_cast<pk7::EchoCount>(h * h * 2 + 3);
    for (auto _ : state) {
        // Hour 5 starts at 2 * 25 + 3 = 53 and grows by one a pass, so no redraw repeats the
        // previous counts.
        ++screen.app.hourlyCounts[5];
        pk7::drawHourlyHistogram(screen.pc.gfx, screen.app, 20);
    }
    benchmark::DoNotOptimize(screen.pc.gfx.pixels().data());
}
BENCHMARK(histogramRedraw);

void buildStartupScreen(benchmark::State& state) {
    for (auto _ : state) {
        // The time includes creating and destroying the machine and application state, not just
        // the painting.
        Screen screen;
        benchmark::DoNotOptimize(screen.pc.gfx.pixels().data());
    }
}
BENCHMARK(buildStartupScreen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
