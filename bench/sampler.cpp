// Sampler figures: the efficiency of sampleWindow against a bare loop of the same reads, the
// edge fidelity of the reads and of windows counted by time against a read loop, the cost of a
// virtual window counted in one step, the pace of the live host's simulated windows, and the
// cost of one status read and one window on a real serial port.
//
//   pk7_bench_sampler [DEVICE [EXTRA_READS]]   (default /dev/ttyS0, a window of 6600 reads)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "acquisition/sampler.h"
#include "platform/box/sim_box.h"
#include "platform/live/tty_port.h"
#include "platform/virtual/virtual_pc.h"

using namespace pk7;

namespace {

using Steady = std::chrono::steady_clock;

double secondsSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// The box's settings, its virtual windows played read by read unless `whole`: the efficiency
// and fidelity figures are about the read loop itself.
SimBoxSettings settingsOf(const char* option, bool whole = false) {
    std::string error;
    auto settings = parseSimSpec(option, error);
    if (!settings) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(2);
    }
    settings->readByRead = !whole;
    return *settings;
}

// Reads per second of sampleWindow on a virtual PC over the box, against reads per second of
// a bare loop of the box's own inline reads (the same counting loop, called directly: no
// port lookup, no dispatch, no clock); the best of several rounds of each. The window length
// comes from the command line's side so neither loop is compiled for a known trip count.
void efficiency(const char* option, std::int64_t window) {
    constexpr int WINDOWS = 1500;
    constexpr int ROUNDS = 25;
    const CivilDateTime start{2004, 1, 5, 14, 0, 0};

    VirtualClock sampledClock(toVirtualTime(start));
    SerialPorts ports;
    ports.attach(0, std::make_unique<SimBox>(settingsOf(option), sampledClock));
    Machine pc;
    pc.ports = &ports;
    pc.clock = &sampledClock;
    AppState app;
    app.portBase = 0x3F8;
    app.samplingCount = static_cast<double>(window);
    ports.at(0x3F8).writeModemControl(MODEM_CONTROL_POWER_ON);

    VirtualClock bareClock(toVirtualTime(start));
    SimBox bare(settingsOf(option), bareClock);
    bare.writeModemControl(MODEM_CONTROL_POWER_ON);

    double bestSampled = 1e30, bestBare = 1e30;
    long long sampledSum = 0, bareSum = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        auto t0 = Steady::now();
        for (int w = 0; w < WINDOWS; ++w) sampledSum += sampleWindow(pc, SamplingParts::of(app));
        bestSampled = std::min(bestSampled, secondsSince(t0));

        t0 = Steady::now();
        for (int w = 0; w < WINDOWS; ++w) {
            SimBox::WindowReader reader = bare.beginWindow();
            const std::int64_t count = countExactEdges(reader, window);
            bare.endWindow(reader);
            bareSum += count > 255 ? 255 : count;
        }
        bestBare = std::min(bestBare, secondsSince(t0));
    }
    const double reads = static_cast<double>(window) * WINDOWS;
    const double sampledRate = reads / bestSampled, bareRate = reads / bestBare;
    std::printf(
        "efficiency %-28s sampleWindow %7.1f Mreads/s  bare loop %7.1f Mreads/s  ratio %.3f"
        "  (levels %s)\n",
        option, sampledRate / 1e6, bareRate / 1e6, sampledRate / bareRate,
        sampledSum == bareSum ? "equal" : "DIFFER");
}

// Rising edges counted in windows over the box, against those the box produced.
void fidelity(const char* option, const char* what, bool whole = false) {
    VirtualClock clock(toVirtualTime({2004, 1, 5, 14, 0, 0}));
    SimBox box(settingsOf(option, whole), clock);
    box.writeModemControl(MODEM_CONTROL_POWER_ON);
    box.countRisingEdges(1000);
    const std::int64_t producedBefore = box.risingEdgesProduced();
    std::int64_t counted = 0;
    for (int w = 0; w < 20000; ++w) counted += box.countRisingEdges(6600);
    const std::int64_t produced = box.risingEdgesProduced() - producedBefore;
    std::printf("fidelity   %-44s %-28s counted %9lld of %9lld  %.6f\n", option, what,
                static_cast<long long>(counted), static_cast<long long>(produced),
                static_cast<double>(counted) / static_cast<double>(produced));
}

// The same edge process counted by windows of time (as the live host and the virtual PC count
// them) and by a loop of reads: counted / expected over 100000 windows at a tone rate.
void timedFidelity(double toneHz) {
    const std::string option =
        "sim:echoes=0,seed=3,tone=" + std::to_string(static_cast<int>(toneHz));
    VirtualClock timedClock(toVirtualTime({2004, 1, 5, 14, 0, 0}));
    VirtualClock loopClock(toVirtualTime({2004, 1, 5, 14, 0, 0}));
    SimBox timed(settingsOf(option.c_str(), true), timedClock);
    SimBox loop(settingsOf(option.c_str(), false), loopClock);
    for (SimBox* box : {&timed, &loop}) box->writeModemControl(MODEM_CONTROL_POWER_ON);
    constexpr int WINDOWS = 100'000;
    constexpr std::int64_t READS = 6600;
    std::int64_t timedCount = 0, loopCount = 0, overOnePerRead = 0;
    const std::int64_t producedBefore = loop.risingEdgesProduced();
    for (int w = 0; w < WINDOWS; ++w) {
        const std::int64_t t = timed.countRisingEdges(READS);
        timedCount += t;
        loopCount += loop.countRisingEdges(READS);
        if (t > READS) ++overOnePerRead;
    }
    const auto produced = static_cast<double>(loop.risingEdgesProduced() - producedBefore);
    std::printf(
        "fidelity   timed window vs read loop, %5.0f edges/s, %d windows of %lld reads of 20 us:"
        " timed/loop %.6f, loop/produced %.6f, windows over one edge a read %lld\n",
        toneHz, WINDOWS, static_cast<long long>(READS),
        static_cast<double>(timedCount) / static_cast<double>(loopCount),
        static_cast<double>(loopCount) / produced, static_cast<long long>(overOnePerRead));
}

// Windows a second when the virtual PC counts each window in one step from the edge process.
void wholeWindows() {
    VirtualClock clock(toVirtualTime({2004, 1, 5, 14, 0, 0}));
    SimBox box(settingsOf("sim", true), clock);
    box.writeModemControl(MODEM_CONTROL_POWER_ON);
    constexpr int WINDOWS = 2'000'000;
    std::int64_t edges = 0;
    const auto t0 = Steady::now();
    for (int w = 0; w < WINDOWS; ++w) edges += box.countRisingEdges(6600);
    const double seconds = secondsSince(t0);
    std::printf(
        "whole      windows of 6600 reads counted in one step: %.1f ns a window, %.1f M windows/s"
        " (mean level %.1f)\n",
        seconds / WINDOWS * 1e9, WINDOWS / seconds / 1e6, static_cast<double>(edges) / WINDOWS);
}

// The live host's simulated windows: each sleeps through its time, then counts it.
void livePace() {
    struct LiveClock final : pk7::Clock {
        TimeOfDay getTime() override { return {14, 0, 0, 0}; }
        CalendarDate getDate() override { return {2004, 1, 5, 1}; }
        void pauseMs(int) override {}
        std::int64_t elapsedUs() override {
            return std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - start)
                .count();
        }
        void spendUs(std::int64_t) override {}
        void waitUntilUs(std::int64_t us) override {
            std::this_thread::sleep_until(start + std::chrono::microseconds(us));
        }
        bool isVirtual() const override { return false; }
        Steady::time_point start = Steady::now();
    } clock;
    SimBox box(settingsOf("sim"), clock);
    box.writeModemControl(MODEM_CONTROL_POWER_ON);
    std::int64_t edges = 0;
    const auto t0 = Steady::now();
    for (int w = 0; w < 10; ++w) edges += box.countRisingEdges(6600);
    const double seconds = secondsSince(t0);
    std::printf(
        "live pace  10 sleeping windows of 6600 reads of 20 us: %.4f s (1.3200 s wanted), "
        "mean level %.1f (virtual: ~132)\n",
        seconds, static_cast<double>(edges) / 10);
}

void realPort(const std::string& path) {
    LinuxTtyCalls probe;
    int fd = -1;
    if (int error = probe.openDevice(path, fd)) {
        std::printf("real port  %s\n", describeDeviceError("COM1", path, error).c_str());
        return;
    }
    probe.closeDevice(fd);
    VirtualClock clock(toVirtualTime({2004, 1, 5, 14, 0, 0}));
    TtyPort port("COM1", path, clock);
    port.readModemStatus();
    constexpr int READS = 20000;
    auto t0 = Steady::now();
    for (int i = 0; i < READS; ++i) port.readModemStatus();
    const double single = secondsSince(t0) / READS;
    t0 = Steady::now();
    const std::int64_t edges = port.countRisingEdges(READS);
    const double windowed = secondsSince(t0) / READS;
    std::printf(
        "real port  %s (%s): one status read %.2f us alone, %.2f us in a window "
        "(%lld edges in %d reads; 60000 reads take %.2f s)\n",
        path.c_str(), port.countsKept() ? "driver counters" : "levels only", single * 1e6,
        windowed * 1e6, static_cast<long long>(edges), READS, windowed * 60000);
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t window = 6600 + (argc > 2 ? std::atoll(argv[2]) : 0);
    efficiency("sim", window);
    efficiency("sim:echoes=600,daily=off", window);
    efficiency("sim:mode=none", window);
    fidelity("sim:echoes=0,tone=12500", "reads 4x faster than edges");
    fidelity("sim:echoes=0,tone=10000", "reads 5x faster than edges");
    fidelity("sim", "default box, echoes included");
    fidelity("sim:echoes=600,daily=off", "many echoes");
    fidelity("sim:echoes=0,tone=25000", "reads 2x faster (out of range)");
    fidelity("sim", "windows counted whole", true);
    for (double tone : {100.0, 1000.0, 5000.0}) timedFidelity(tone);
    wholeWindows();
    livePace();
    realPort(argc > 1 ? argv[1] : "/dev/ttyS0");
    return 0;
}
