// Sound-card and recording figures: the edge fidelity of the comparator's CTS line against a
// generated tone at several read rates, the speed of the window loop over a recording and over
// a raw PCM stream on the virtual PC, and the capture-to-status latency of the live sound input
// (the machine's own capture device when it has one, SDL's disk driver standing in for one
// otherwise).
//
//   pk7_bench_audio [--disk|--replay]   (--disk: the latency on the disk driver only; --replay:
//   the replay speed only)
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/sampler.h"
#include "platform/box/audio_port.h"
#include "platform/box/pcm_port.h"
#include "platform/box/wav_port.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/support/signals.h"

using namespace pk7;

namespace {

using Steady = std::chrono::steady_clock;

double secondsSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

std::filesystem::path scratch(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           ("pk7-bench-audio-" + std::to_string(::getpid()) + "-" + name);
}

std::unique_ptr<WavPort> openWav(const std::filesystem::path& path, double readUs, Clock& clock) {
    std::string error;
    WavSettings settings;
    settings.path = path.string();
    settings.readUs = readUs;
    auto port = WavPort::open("COM1", settings, clock, error);
    if (!port) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(2);
    }
    return port;
}

// Over a recording, from its second 1 to its second 19: the rising edges that 0.1 s windows of
// status reads count, against the comparator's own rising edges on the same samples (what the
// reads can see at best), and those against the tone's positive-going crossings (what the
// comparator should give: more when noise beyond the hysteresis makes it chatter).
void fidelity(double toneHz, int rateHz, double noise, double readsPerEdge) {
    auto samples = test::silence(20, rateHz);
    if (toneHz > 0) test::addTone(samples, rateHz, toneHz, 0.4);
    if (noise > 0) test::addNoise(samples, noise, 3);
    const auto path = scratch("tone.wav");
    test::writeBytes(path, test::wavFile(samples, rateHz));
    const auto window = static_cast<std::size_t>(rateHz / 10);
    AudioComparator comparator(rateHz);
    countComparatorEdges(comparator, std::span(samples).first(10 * window + 1));
    const auto comparatorEdges = static_cast<double>(countComparatorEdges(
        comparator, std::span(samples).subspan(10 * window + 1, 180 * window)));
    const double edgeHz = toneHz > 0 ? toneHz : comparatorEdges / 18;
    // Windows of 0.1 s; the read time rounds so that a whole number of reads makes one.
    const auto reads = static_cast<std::int64_t>(std::llround(0.1e6 * edgeHz * readsPerEdge / 1e6));
    const double readUs = 0.1e6 / static_cast<double>(reads);
    VirtualClock clock(toVirtualTime(CivilDateTime{}));
    auto port = openWav(path, readUs, clock);
    port->writeModemControl(MODEM_CONTROL_POWER_ON);
    std::int64_t counted = 0;
    for (int w = 0; w < 190; ++w) {
        const std::int64_t edges = port->countRisingEdges(reads);
        if (w >= 10) counted += edges;
    }
    std::string what = toneHz > 0 ? std::to_string(static_cast<int>(toneHz)) + " Hz tone" : "noise";
    if (noise > 0) what += (toneHz > 0 ? " + noise " : " ") + std::to_string(noise).substr(0, 4);
    what += " at " + std::to_string(rateHz) + " Hz";
    std::printf("fidelity  %-36s reads %4.1fx the edges (%6.2f us): counted %6lld of %6.0f  %.6f",
                what.c_str(), readsPerEdge, readUs, static_cast<long long>(counted),
                comparatorEdges, static_cast<double>(counted) / comparatorEdges);
    if (toneHz > 0)
        std::printf("   comparator %6.0f of %6.0f periods  %.6f", comparatorEdges, toneHz * 18,
                    comparatorEdges / (toneHz * 18));
    std::printf("\n");
    std::filesystem::remove(path);
}

// The window loop over a recording on the virtual PC, through sampleWindow, in reads a second.
void loopSpeed() {
    const int rateHz = 48000;
    auto samples = test::silence(60, rateHz);
    test::addTone(samples, rateHz, 1000, 0.3);
    test::addNoise(samples, 0.02, 4);
    const auto path = scratch("speed.wav");
    test::writeBytes(path, test::wavFile(samples, rateHz));
    double best = 1e30;
    long long levels = 0;
    for (int round = 0; round < 5; ++round) {
        VirtualClock clock(toVirtualTime(CivilDateTime{}));
        SerialPorts ports;
        ports.attach(0, openWav(path, 20, clock));
        Machine pc;
        pc.ports = &ports;
        pc.clock = &clock;
        AppState app;
        app.portBase = 0x3F8;
        app.samplingCount = 6600;
        ports.at(0x3F8).writeModemControl(MODEM_CONTROL_POWER_ON);
        const auto t0 = Steady::now();
        for (int w = 0; w < 400; ++w)
            levels += sampleWindow(pc, SamplingParts::of(app));  // 52.8 s of recording
        best = std::min(best, secondsSince(t0));
    }
    std::printf(
        "loop      sampleWindow over a 48 kHz recording on the virtual PC: %.1f Mreads/s "
        "(%.0f x real time; mean level %.1f)\n",
        400 * 6600 / best / 1e6, 400 * 6600 * 20e-6 / best, static_cast<double>(levels) / 2000);
    std::filesystem::remove(path);
}

// The comparator alone over a block of samples (a noisy 1 kHz tone at 48 kHz), in samples a
// second of one core.
void comparatorSpeed() {
    auto samples = test::silence(60, 48000);
    test::addTone(samples, 48000, 1000, 0.3);
    test::addNoise(samples, 0.02, 8);
    double best = 1e30;
    std::int64_t edges = 0;
    for (int round = 0; round < 5; ++round) {
        AudioComparator comparator(48000);
        const auto t0 = Steady::now();
        edges = countComparatorEdges(comparator, samples);
        best = std::min(best, secondsSince(t0));
    }
    std::printf("comparator  %zu samples in a block: %.0f million samples a second (%lld edges)\n",
                samples.size(), static_cast<double>(samples.size()) / best / 1e6,
                static_cast<long long>(edges));
}

// The best of three runs of `windows` calibrated windows (6165 reads of 20 us) over the port
// `open` makes, printed as samples and simulated hours a second.
template <class OpenPort>
void timeCalibratedWindows(const char* what, int windows, OpenPort open) {
    double best = 1e30;
    std::int64_t played = 0, edges = 0;
    for (int round = 0; round < 3; ++round) {
        VirtualClock clock(toVirtualTime(CivilDateTime{}));
        std::string error;
        auto port = open(clock, error);
        if (!port) return;
        port->writeModemControl(MODEM_CONTROL_POWER_ON);
        const auto t0 = Steady::now();
        for (int w = 0; w < windows; ++w) edges += port->countRisingEdges(6165);
        best = std::min(best, secondsSince(t0));
        played = port->samplesPlayed();
    }
    std::printf(
        "replay    %s in calibrated windows: %.0f million samples a second, "
        "%.1f simulated hours a second (%lld edges)\n",
        what, static_cast<double>(played) / best / 1e6, windows * 6165 * 20e-6 / 3600 / best,
        static_cast<long long>(edges / 3));
}

// A looped recording at `rateHz` counted in calibrated windows (6165 reads of 20 us) on the
// virtual PC, the windows back to back: the samples the comparator takes a second of processor
// time, and the simulated hours a second of the window loop alone.
void replaySpeed(int rateHz) {
    auto samples = test::silence(60, rateHz);
    test::addTone(samples, rateHz, 1000, 0.3);
    test::addNoise(samples, 0.02, 5);
    const auto path = scratch("replay.wav");
    test::writeBytes(path, test::wavFile(samples, rateHz));
    const std::string what = std::to_string(rateHz) + " Hz recording";
    // 20000 windows: about 41 simulated minutes, the recording looped.
    timeCalibratedWindows(what.c_str(), 20000, [&](VirtualClock& clock, std::string& error) {
        WavSettings settings;
        settings.path = path.string();
        settings.loop = true;
        return WavPort::open("COM1", settings, clock, error);
    });
    std::filesystem::remove(path);
}

// A raw PCM file (s16le) counted in calibrated windows on the virtual PC, as replaySpeed does a
// recording, through the stream's reader thread.
void pcmReplaySpeed(int rateHz, int seconds) {
    auto samples = test::silence(seconds, rateHz);
    test::addTone(samples, rateHz, 1000, 0.3);
    test::addNoise(samples, 0.02, 5);
    const auto path = scratch("replay.raw");
    test::writeBytes(path, test::wavFile(samples, rateHz).substr(44));  // the samples alone
    const std::string what = "pcm: " + std::to_string(rateHz) + " Hz stream";
    const int windows = static_cast<int>(seconds / (6165 * 20e-6)) - 1;
    timeCalibratedWindows(what.c_str(), windows, [&](VirtualClock& clock, std::string& error) {
        PcmSettings settings;
        settings.path = path.string();
        settings.rateHz = rateHz;
        return PcmPort::open("COM1", settings, clock, error);
    });
    std::filesystem::remove(path);
}

// With `bursts` (the disk driver's file: a tone burst every half second), the time from the
// capture of each burst's first sample (as the capture timing places it) to the status read
// that shows its first rising edge; always how far the reads stay behind the capture.
void latency(const char* label, bool bursts) {
    VirtualClock clock(toVirtualTime(CivilDateTime{}));
    std::ostringstream log;
    AudioPort port("COM1", AudioSettings{}, clock, makeSdlAudioCapture(), steadyRealTime(), log);
    port.writeModemControl(MODEM_CONTROL_POWER_ON);
    if (!port.stats().open) {
        std::printf("latency   %s: none here: %s", label, log.str().c_str());
        return;
    }
    const std::int64_t rate = port.stats().rateHz;
    std::vector<double> latenciesMs;
    std::int64_t burst = 2 * rate;  // after the capture timing has settled
    std::int64_t edges = 0;
    const auto end = Steady::now() + std::chrono::seconds(12);
    while (Steady::now() < end) {
        const std::uint8_t status = port.readModemStatus();
        if (status != RISING_EDGE_STATUS) continue;
        ++edges;
        if (!bursts) continue;
        const std::int64_t readNs = steadyNowNs();
        if (readNs < port.captureTimeNs(burst)) continue;  // the previous burst's edges
        while (readNs >= port.captureTimeNs(burst + rate / 2)) burst += rate / 2;  // missed
        latenciesMs.push_back(static_cast<double>(readNs - port.captureTimeNs(burst)) / 1e6);
        burst += rate / 2;
    }
    const AudioPort::Stats stats = port.stats();
    std::printf("latency   %s (%d Hz, chunks of %d): ", label, stats.rateHz, stats.chunkSamples);
    if (bursts && !latenciesMs.empty()) {
        std::sort(latenciesMs.begin(), latenciesMs.end());
        std::printf("capture to status %.2f / %.2f / %.2f ms (min / median / max of %zu bursts), ",
                    latenciesMs.front(), latenciesMs[latenciesMs.size() / 2], latenciesMs.back(),
                    latenciesMs.size());
    }
    std::printf("reads behind the capture by %.2f ms, %lld edges, %lld late samples, %u losses%s%s",
                static_cast<double>(stats.playoutDelayNs) / 1e6, static_cast<long long>(edges),
                static_cast<long long>(stats.underruns), stats.losses,
                log.str().empty() ? "\n" : "; said: ", log.str().c_str());
}

// The comparator alone, then recordings and streams replayed on the virtual PC.
void replayFigures() {
    comparatorSpeed();
    for (int rate : {8000, 44100}) replaySpeed(rate);
    pcmReplaySpeed(8000, 600);
    pcmReplaySpeed(44100, 120);
}

}  // namespace

int main(int argc, char** argv) {
    const bool diskOnly = argc > 1 && std::strcmp(argv[1], "--disk") == 0;
    if (argc > 1 && std::strcmp(argv[1], "--replay") == 0) {
        replayFigures();
        return 0;
    }
    if (!diskOnly) {
        for (double k : {2.0, 3.0, 4.0, 5.0, 8.0, 50.0}) fidelity(1000, 48000, 0, k);
        for (double k : {2.0, 3.0, 4.0, 5.0}) fidelity(1000, 48000, 0.01, k);
        fidelity(1000, 48000, 0.05, 4);
        fidelity(1000, 8000, 0.01, 4);
        fidelity(2000, 8000, 0.01, 4);
        fidelity(11000, 48000, 0.01, 4);
        for (double k : {2.0, 4.0, 5.0, 8.0}) fidelity(0, 48000, 0.1, k);
        loopSpeed();
        replayFigures();
        latency("default capture device", false);
    }
    // SDL's disk driver as the capture device: a file of silence with a 50 ms burst of 1 kHz
    // every half second, played in real time.
    const auto raw = scratch("capture.raw");
    {
        const int rate = 48000;
        auto samples = test::silence(20, rate);
        for (double t = 0; t < 20; t += 0.5) test::addTone(samples, rate, 1000, 0.4, t, 0.05);
        test::writeBytes(raw, std::string(reinterpret_cast<const char*>(samples.data()),
                                          samples.size() * sizeof(float)));
    }
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", raw.c_str(), 1);
    latency("disk driver", true);
    std::filesystem::remove(raw);
    return 0;
}
