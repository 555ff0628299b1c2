// The sound card as the interface box. The option value; the capture ring (samples, overwrites,
// the capture timing, lost samples); the port against a scripted capture device on a scripted
// real-time clock, so every read and every chunk's arrival is deterministic: a tone's edges per
// window, jittery and bursty arrivals, a device missing, gone, silent, losing samples, a long gap;
// and once the real SDL capture path, fed by SDL's disk driver.
#include "platform/box/audio_port.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>
#include <sstream>
#include <vector>

#include "platform/host.h"
#include "platform/port_factory.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/support/signals.h"
#include "tests/support/test_drive.h"

namespace pk7 {
namespace {

// ---- the option value ----

TEST(AudioSpec, DeviceAndReadTime) {
    struct Case {
        const char* optionText;
        const char* device;
        double readUs;
    };
    const Case cases[] = {
        {"audio", "", 20},
        {"audio:", "", 20},
        {"audio:read=10", "", 10},
        {"audio:USB Audio Device Analog Mono", "USB Audio Device Analog Mono", 20},
        // SDL's ALSA names hold commas of their own.
        {"audio:HDA Intel PCH, ALC892 Analog,read=5", "HDA Intel PCH, ALC892 Analog", 5},
        {"audio:HDA Intel PCH, ALC892 Analog", "HDA Intel PCH, ALC892 Analog", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.optionText);
        std::string error;
        const auto settings = parseAudioSpec(c.optionText, error);
        ASSERT_TRUE(settings) << error;
        EXPECT_EQ(settings->device, c.device);
        EXPECT_EQ(settings->readUs, c.readUs);
    }
    EXPECT_TRUE(isAudioSpec("audio"));
    EXPECT_FALSE(isAudioSpec("audiox"));
    EXPECT_FALSE(isAudioSpec("/dev/audio"));

    const std::pair<const char*, const char*> refused[] = {
        {"audio:mic,read=0", "read needs microseconds"},
        {"audio:mic,read=1,read=2", "'read' given twice"},
        {"audio:read=x", "not 'x'"},
    };
    for (const auto& [optionText, reason] : refused) {
        SCOPED_TRACE(optionText);
        std::string error;
        EXPECT_FALSE(parseAudioSpec(optionText, error));
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

// ---- the capture ring ----

std::vector<float> ramp(std::int64_t from, std::size_t count) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(from + static_cast<std::int64_t>(i));
    return out;
}

TEST(CaptureRing, SamplesAreReadBackUntilOverwritten) {
    CaptureRing ring;
    ring.reset(48000, 256);
    EXPECT_EQ(ring.written(), 0);
    EXPECT_EQ(ring.timing().epochNs, CaptureRing::NO_EPOCH);
    const std::int64_t total = CaptureRing::CAPACITY + 1000;
    for (std::int64_t at = 0; at < total; at += 500) {
        auto chunk = ramp(at, static_cast<std::size_t>(std::min<std::int64_t>(500, total - at)));
        ring.push(chunk.data(), chunk.size(), 1'000'000'000 + at * 20833);
    }
    EXPECT_EQ(ring.written(), total);
    float sample = 0;
    EXPECT_FALSE(ring.sampleAt(0, sample));
    EXPECT_FALSE(ring.sampleAt(999, sample));
    ASSERT_TRUE(ring.sampleAt(1000, sample));
    EXPECT_EQ(sample, 1000.0f);
    ASSERT_TRUE(ring.sampleAt(total - 1, sample));
    EXPECT_EQ(sample, static_cast<float>(total - 1));
}

TEST(CaptureRing, TheEpochIsTheEarliestArrivalAndLateCallbacksDoNotMoveIt) {
    CaptureRing ring;
    ring.reset(48000, 480);  // 10 ms chunks
    const std::int64_t start = 5'000'000'000;
    std::vector<float> chunk(480, 0.0f);
    for (int n = 0; n < 400; ++n) {  // four seconds
        // Every chunk 1 ms late, every seventh 6 ms late.
        const std::int64_t lateNs = (n % 7 == 3) ? 6'000'000 : 1'000'000;
        ring.push(chunk.data(), chunk.size(),
                  start + sampleOffsetNs(480 * (n + 1) - 1, 48000) + lateNs);
        EXPECT_EQ(ring.timing().epochNs, start + 1'000'000) << "chunk " << n;
    }
    EXPECT_EQ(ring.timing().driftNsPerSample, 0);
    EXPECT_EQ(ring.losses(), 0u);
}

TEST(CaptureRing, ADeviceClockSlowOrFastIsFollowed) {
    for (double drift : {-0.003, 0.0005, 0.02}) {
        SCOPED_TRACE(drift);
        CaptureRing ring;
        ring.reset(48000, 240);
        const std::int64_t start = 5'000'000'000;
        std::vector<float> chunk(240, 0.0f);
        const double periodNs = 1e9 / 48000 * (1 + drift);
        double worstAboveNs = 0;
        for (int n = 0; n < 2000; ++n) {  // ten seconds
            const std::int64_t last = 240LL * (n + 1) - 1;
            const std::int64_t lateNs = (n * 7919 % 11) * 300'000;  // up to 3 ms
            const std::int64_t arrival = start + std::llround(periodNs * last) + 1'000'000 + lateNs;
            ring.push(chunk.data(), chunk.size(), arrival);
            const CaptureTiming t = ring.timing();
            const double line = static_cast<double>(t.epochNs) + sampleOffsetNs(last, 48000) +
                                t.driftNsPerSample * last;
            EXPECT_LE(line, static_cast<double>(arrival) + 1) << "chunk " << n;
            if (n > 400) worstAboveNs = std::max(worstAboveNs, static_cast<double>(arrival) - line);
        }
        EXPECT_NEAR(ring.timing().driftNsPerSample, drift * 1e9 / 48000, 0.05);
        EXPECT_LT(worstAboveNs, 3.5e6) << "the line follows the earliest arrivals";
        EXPECT_EQ(ring.losses(), 0u);
    }
}

TEST(CaptureRing, SamplesLostOnTheWayAreCountedAndAPauseWithoutLossIsNot) {
    CaptureRing ring;
    ring.reset(48000, 480);
    const std::int64_t start = 5'000'000'000;
    std::vector<float> chunk(480, 0.0f);
    std::int64_t captured = 0;  // samples the device took, delivered or not
    std::int64_t arrival = 0;
    auto deliver = [&](int chunks) {
        for (int n = 0; n < chunks; ++n) {
            captured += 480;
            arrival = start + sampleOffsetNs(captured - 1, 48000) + 1'000'000;
            ring.push(chunk.data(), chunk.size(), arrival);
        }
    };
    deliver(100);
    // A pause of 300 ms, then everything taken meanwhile arrives at once: nothing lost.
    const std::int64_t resumeNs = arrival + 300'000'000;
    for (int n = 0; n < 30; ++n) {
        captured += 480;
        ring.push(chunk.data(), chunk.size(), resumeNs);
    }
    deliver(300);
    EXPECT_EQ(ring.losses(), 0u);
    EXPECT_EQ(ring.timing().epochNs, start + 1'000'000);

    // 200 ms taken by the device never arrive (an overrun of its driver).
    captured += 9600;
    deliver(300);
    EXPECT_EQ(ring.losses(), 1u);
    EXPECT_NEAR(static_cast<double>(ring.lostNs()), 200e6, 1e6);
    EXPECT_EQ(ring.timing().epochNs, start + 1'000'000 + 200'000'000);
}

// ---- the port against a scripted device ----

// A capture device in a scripted world: it takes samples of `signal` at `rateHz` from the
// moment it is opened and delivers them in chunks, each arriving `latencyNs` (plus the
// scripted extra delay) after its last sample was taken.
struct ScriptedDevice {
    int rateHz = 48000;
    int chunkSamples = 256;
    std::function<float(double seconds)> signal = [](double) { return 0.0f; };
    std::int64_t latencyNs = 1'000'000;
    double clockError = 0;  // the device's sample clock against the host's: +0.01 is 1 % slow
    std::function<std::int64_t(std::int64_t chunk)> extraDelayNs = [](std::int64_t) { return 0; };
    bool present = true;
    bool delivering = true;
    int opens = 0;

    CaptureRing* ring = nullptr;
    std::int64_t startNs = 0;  // time of sample 0 of the current opening
    std::int64_t taken = 0;    // samples taken since, delivered or lost
    std::int64_t chunks = 0;
    std::vector<float> buffer;

    std::int64_t takenAt(std::int64_t index) const {
        return startNs +
               std::llround(static_cast<double>(sampleOffsetNs(index, rateHz)) * (1 + clockError));
    }
    void advanceTo(std::int64_t nowNs) {
        while (ring && delivering) {
            const std::int64_t lastNs = takenAt(taken + chunkSamples - 1);
            if (lastNs + latencyNs + extraDelayNs(chunks) > nowNs) return;
            buffer.resize(static_cast<std::size_t>(chunkSamples));
            for (int i = 0; i < chunkSamples; ++i)
                buffer[static_cast<std::size_t>(i)] =
                    signal(static_cast<double>(takenAt(taken + i)) / 1e9);
            ring->push(buffer.data(), buffer.size(), nowNs);
            taken += chunkSamples;
            ++chunks;
        }
    }
    // The next `seconds` of audio are taken but never delivered.
    void lose(double seconds) { taken += static_cast<std::int64_t>(seconds * rateHz); }
};

class ScriptedCapture final : public AudioCapture {
  public:
    ScriptedCapture(ScriptedDevice& device, RealTime& time) : device_(device), time_(time) {}
    bool open(const std::string& name, CaptureRing& ring, std::string& error) override {
        lastName = name;
        if (!device_.present) {
            error = "cannot be opened (no such device)";
            return false;
        }
        device_.startNs = time_.nowNs();
        ring.reset(device_.rateHz, device_.chunkSamples);
        device_.ring = &ring;
        device_.taken = 0;
        device_.chunks = 0;
        ++device_.opens;
        return true;
    }
    void close() override { device_.ring = nullptr; }
    bool gone() override { return !device_.present; }
    std::string lastName;

  private:
    ScriptedDevice& device_;
    RealTime& time_;
};

// Real time that moves by a tick at every look, and lets the device deliver what is due.
struct ScriptedTime final : RealTime {
    std::int64_t now = 1'000'000'000'000;
    std::int64_t tickNs = 2000;
    ScriptedDevice* device = nullptr;
    std::int64_t nowNs() override {
        now += tickNs;
        if (device) device->advanceTo(now);
        return now;
    }
    void sleepUntilNs(std::int64_t deadlineNs) override {
        if (deadlineNs > now) pass(static_cast<double>(deadlineNs - now) / 1e9);
    }
    void pass(double seconds) {
        const std::int64_t end = now + static_cast<std::int64_t>(seconds * 1e9);
        while (now < end) {
            now = std::min(end, now + 1'000'000);
            if (device) device->advanceTo(now);
        }
    }
};

std::function<float(double)> tone(double hz, double amplitude) {
    return [=](double t) {
        return static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * t));
    };
}

struct SoundCard {
    explicit SoundCard(std::string optionText = "audio") : clock(toVirtualTime(CivilDateTime{})) {
        time.device = &device;
        std::string error;
        auto settings = parseAudioSpec(optionText, error);
        EXPECT_TRUE(settings) << error;
        auto capture = std::make_unique<ScriptedCapture>(device, time);
        scripted = capture.get();
        port = std::make_unique<AudioPort>("COM3", *settings, clock, std::move(capture), time, log);
    }
    std::vector<std::int64_t> windows(int count, std::int64_t reads) {
        std::vector<std::int64_t> out;
        for (int i = 0; i < count; ++i) out.push_back(port->countRisingEdges(reads));
        return out;
    }
    // A dialog or a pause: real and emulated time pass with no reads.
    void idle(double seconds) {
        time.pass(seconds);
        clock.pauseMs(static_cast<int>(seconds * 1000));
    }
    int linesSaid() const {
        const std::string text = log.str();
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
    ScriptedDevice device;
    ScriptedTime time;
    VirtualClock clock;
    std::ostringstream log;
    ScriptedCapture* scripted = nullptr;
    std::unique_ptr<AudioPort> port;
};

void expectAllNear(const std::vector<std::int64_t>& got, std::size_t from, std::int64_t expected,
                   std::int64_t tolerance) {
    for (std::size_t w = from; w < got.size(); ++w)
        EXPECT_NEAR(got[w], expected, tolerance) << "window " << w;
}

TEST(AudioPort, ACapturedToneGivesItsEdgesPerWindowAndTakesRealTime) {
    SoundCard card("audio:Line In,read=20");
    card.device.signal = tone(1000, 0.3);
    card.port->writeModemControl(MODEM_CONTROL_POWER_ON);
    EXPECT_EQ(card.scripted->lastName, "Line In");
    card.idle(1);  // the power-up pause
    const std::int64_t before = card.clock.elapsedUs();
    const auto got = card.windows(20, 5000);  // 5000 reads of 20 us: 100 periods of the tone
    expectAllNear(got, 0, 100, 1);
    EXPECT_NEAR(static_cast<double>(card.clock.elapsedUs() - before), 2e6, 2e3)
        << "the virtual clock advances by the real time the reads took";
    const AudioPort::Stats stats = card.port->stats();
    EXPECT_TRUE(stats.open);
    EXPECT_EQ(stats.underruns, 0);
    EXPECT_EQ(card.log.str(), "");
}

TEST(AudioPort, ReadsShowEachRisingEdgeOnceAsExactly0x11) {
    SoundCard card;
    card.device.signal = tone(250, 0.3);
    card.port->writeModemControl(MODEM_CONTROL_POWER_ON);
    card.idle(0.5);
    int rising = 0, falling = 0, other = 0;
    const std::int64_t before = card.clock.elapsedUs();
    const std::int64_t realBefore = card.time.now;
    for (int i = 0; i < 20000; ++i) {  // at least 0.4 s: 100 periods
        const std::uint8_t status = card.port->readModemStatus();
        if (status == RISING_EDGE_STATUS)
            ++rising;
        else if (status == MSR_DELTA_CTS)
            ++falling;
        else if (status != 0 && status != MSR_CTS)
            ++other;
    }
    // Each read on its own also looks at the device and the clock: a little more than 20 us,
    // which the virtual clock counts (the scripted clock charges even for looking at it).
    const double seconds = static_cast<double>(card.time.now - realBefore) / 1e9;
    EXPECT_NEAR(static_cast<double>(card.clock.elapsedUs() - before), seconds * 1e6, seconds * 1e5);
    const double periods = 250 * seconds;
    EXPECT_GE(periods, 100);
    EXPECT_NEAR(rising, periods, 1);
    EXPECT_NEAR(falling, periods, 1);
    EXPECT_EQ(other, 0);
}

TEST(AudioPort, UnpoweredTheBoxGivesNoEdges) {
    SoundCard card;
    card.device.signal = tone(1000, 0.3);
    card.port->writeModemControl(MODEM_CONTROL_POWER_OFF);
    card.idle(0.5);
    expectAllNear(card.windows(5, 5000), 0, 0, 0);
    card.port->writeModemControl(MODEM_CONTROL_POWER_ON);
    expectAllNear(card.windows(5, 5000), 1, 100, 1);
    card.port->writeModemControl(MCR_DTR);  // RTS off: no supply
    expectAllNear(card.windows(5, 5000), 0, 0, 0);
}

TEST(AudioPort, JitteryAndBurstyArrivalsAreSpreadOverTheReads) {
    {
        SCOPED_TRACE("arrivals late by up to 3 ms");
        SoundCard card;
        card.device.signal = tone(1000, 0.3);
        card.device.extraDelayNs = [](std::int64_t n) { return (n * 7919 % 7) * 500'000; };
        card.port->writeModemControl(MODEM_CONTROL_POWER_ON);
        card.idle(1);
        expectAllNear(card.windows(30, 5000), 2, 100, 1);
    }
    {
        SCOPED_TRACE("chunks arriving four at a time");
        SoundCard card;
        card.device.signal = tone(1000, 0.3);
        card.device.extraDelayNs = [](std::int64_t n) {
            return (3 - n % 4) * sampleOffsetNs(256, 48000);
        };
        card.port->writeModemControl(MODEM_CONTROL_POWER_ON);
        card.idle(1);
        const auto got = card.windows(30, 5000);
        // The first windows find the samples late and the reads fall further behind the capture.
        expectAllNear(got, 3, 100, 1);
        EXPECT_GT(card.port->stats().playoutDelayNs, 3 * sampleOffsetNs(256, 48000));
        EXPECT_LT(card.port->stats().playoutDelayNs, 60'000'000);
    }
}

TEST(AudioPort, ADeviceClockSlowOrFastIsFollowedForLong) {
    // After twenty seconds a clock 1 % off is 200 ms away from the nominal rate's timing.
    for (double error : {0.01, -0.01}) {
        SCOPED_TRACE(error);
        SoundCard card;
        card.device.clockError = error;
        // The tone as the device hears it: its samples hold 1000 periods a (host) second.
        card.device.signal = tone(1000, 0.3);
        card.port->writeModemControl(MODEM_CONTROL_POWER_ON);
        card.idle(1);
        const auto got = card.windows(200, 5000);
        expectAllNear(got, 20, 100, 1);
        EXPECT_NEAR(card.port->stats().timing.driftNsPerSample, error * 1e9 / 48000, 2);
    }
}

TEST(AudioPort, ADeviceMissingAtTheStartIsSaidOnceReadsNothingAndIsPickedUpWhenItComes) {
    SoundCard card("audio:USB Mic");
    card.device.signal = tone(1000, 0.3);
    card.device.present = false;
    card.port->writeModemControl(MODEM_CONTROL_POWER_ON);
    const std::int64_t before = card.clock.elapsedUs();
    expectAllNear(card.windows(10, 5000), 0, 0, 0);
    EXPECT_EQ(card.clock.elapsedUs(), before) << "like a port with nothing behind it: no time";
    EXPECT_EQ(card.linesSaid(), 1) << card.log.str();
    EXPECT_NE(card.log.str().find("COM3: sound input 'USB Mic': cannot be opened (no such device)"),
              std::string::npos)
        << card.log.str();
    card.idle(3);
    EXPECT_EQ(card.port->countRisingEdges(5000), 0);
    EXPECT_EQ(card.linesSaid(), 1) << "tried again, not said again";

    card.device.present = true;
    card.idle(1.1);
    card.windows(1, 5000);  // opens, the first chunk arrives
    EXPECT_EQ(card.device.opens, 1);
    expectAllNear(card.windows(10, 5000), 1, 100, 1);
    EXPECT_NE(card.log.str().find("'USB Mic': back"), std::string::npos) << card.log.str();
}

TEST(AudioPort, ADeviceThatGoesIsSaidOnceReadsNoEdgesAndIsReopenedWhenItReturns) {
    SoundCard card;
    card.device.signal = tone(1000, 0.3);
    card.port->writeModemControl(MODEM_CONTROL_POWER_ON);
    card.idle(1);
    expectAllNear(card.windows(10, 5000), 0, 100, 1);

    card.device.present = false;  // unplugged
    card.device.delivering = false;
    const std::int64_t before = card.clock.elapsedUs();
    const auto during = card.windows(40, 5000);  // four seconds
    EXPECT_EQ(during.back(), 0);
    EXPECT_NEAR(static_cast<double>(card.clock.elapsedUs() - before), 4e6, 1e4)
        << "the reads keep their pace while the device is away";
    EXPECT_EQ(card.linesSaid(), 1) << card.log.str();
    EXPECT_NE(card.log.str().find("the default sound input: the device has gone"),
              std::string::npos)
        << card.log.str();

    card.device.present = true;
    card.device.delivering = true;
    const auto after = card.windows(30, 5000);
    EXPECT_EQ(card.device.opens, 2);
    expectAllNear(after, 15, 100, 1);
    EXPECT_NE(card.log.str().find("back"), std::string::npos) << card.log.str();
    EXPECT_EQ(card.linesSaid(), 2) << card.log.str();
}

TEST(AudioPort, ADeviceThatFallsSilentIsTakenAsGoneAndReopened) {
    SoundCard card;
    card.device.signal = tone(1000, 0.3);
    card.port->writeModemControl(MODEM_CONTROL_POWER_ON);
    card.idle(1);
    card.windows(5, 5000);
    card.device.delivering = false;  // the sound server stalls but says nothing
    const auto during = card.windows(35, 5000);
    EXPECT_EQ(during.back(), 0);
    EXPECT_NE(card.log.str().find("no sound for 3 s, taken as gone"), std::string::npos)
        << card.log.str();
    card.device.delivering = true;
    const auto after = card.windows(30, 5000);
    EXPECT_GE(card.device.opens, 2);
    expectAllNear(after, 15, 100, 1);
}

TEST(AudioPort, LostSamplesAreSaidOnceAndReadAsNoEdges) {
    SoundCard card;
    card.device.signal = tone(1000, 0.3);
    card.port->writeModemControl(MODEM_CONTROL_POWER_ON);
    card.idle(1);
    expectAllNear(card.windows(10, 5000), 0, 100, 1);
    std::int64_t total = 0;
    for (int incident = 0; incident < 3; ++incident) {
        card.device.lose(0.5);
        const auto got = card.windows(40, 5000);
        for (auto v : got) total += v;
        expectAllNear(got, 30, 100, 1);
    }
    EXPECT_LT(total, 3 * 40 * 100 - 100) << "lost audio gave no edges";
    EXPECT_GE(card.port->stats().losses, 2u);
    EXPECT_EQ(card.linesSaid(), 1) << card.log.str();
    EXPECT_NE(card.log.str().find("capture overrun"), std::string::npos) << card.log.str();
}

TEST(AudioPort, AfterALongGapTheReadsTakeUpTheCurrentAudio) {
    SoundCard card;
    // Tone for the first 2 s, silence from 2 s to 20 s, the tone again afterwards.
    card.device.signal = [](double t) {
        static const double start = 1000.0;  // the scripted clock's start, in seconds
        const double s = t - start;
        return (s < 2 || s > 20)
                   ? static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 1000 * t))
                   : 0.0f;
    };
    card.port->writeModemControl(MODEM_CONTROL_POWER_ON);
    card.idle(0.5);
    expectAllNear(card.windows(5, 5000), 0, 100, 1);
    card.idle(8);  // far more than the ring holds
    expectAllNear(card.windows(5, 5000), 0, 0, 0);
    card.idle(12);
    expectAllNear(card.windows(5, 5000), 0, 100, 1);
    EXPECT_EQ(card.log.str(), "");
}

// ---- the SDL capture path ----

// SDL's disk driver plays a file of raw samples as its capture device, in real time. Run in a
// child process of its own, so SDL's audio driver is chosen afresh.
TEST(AudioPortSdl, TheDiskDriverCaptureGivesTheRecordedTone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TestDrive folder(false);
    const auto raw = folder.root() / "capture.raw";
    {
        auto samples = test::silence(5, 48000);
        test::addTone(samples, 48000, 500, 0.4);
        std::string bytes(reinterpret_cast<const char*>(samples.data()),
                          samples.size() * sizeof(float));
        test::writeBytes(raw, bytes);
    }
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILEIN", raw.c_str(), 1);
            VirtualClock clock(toVirtualTime(CivilDateTime{}));
            std::ostringstream log;
            AudioPort port("COM1", AudioSettings{}, clock, makeSdlAudioCapture(), steadyRealTime(),
                           log);
            port.writeModemControl(MODEM_CONTROL_POWER_ON);
            // 0.2 s windows in real time: the edges are the tone's periods in the samples each
            // window took, within a few: the reads trail the capture by a short delay, and a
            // window in which the machine's load held the reads up sees fewer of them, so a
            // few such windows after the first second prove the capture path.
            int exact = 0;
            for (int w = 0; w < 16; ++w) {
                const std::int64_t fedBefore = port.stats().samplesFed;
                const std::int64_t edges = port.countRisingEdges(10000);
                const std::int64_t fed = port.stats().samplesFed - fedBefore;
                const double periods = static_cast<double>(fed) / 96;
                if (w >= 5 && fed > 4800 &&
                    std::abs(static_cast<double>(edges) - periods) <= 2 + 0.05 * periods)
                    ++exact;
                std::fprintf(stderr, "window %d: %lld edges, %lld samples\n", w,
                             static_cast<long long>(edges), static_cast<long long>(fed));
            }
            const bool good = exact >= 3;
            const bool open = port.stats().open && port.stats().rateHz == 48000;
            std::error_code ec;
            std::filesystem::remove_all(folder.root(), ec);  // no destructors after _Exit
            // A loaded machine may lose samples and say so once; that is not a failure of the path.
            std::fputs(log.str().c_str(), stderr);
            std::_Exit(open && good ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

int programThatMustNotRun(Machine&) {
    std::_Exit(5);
}

TEST(AudioPortSdl, ListAudioNamesTheCaptureDevicesAndEndsTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "disk", 1);
            std::ostringstream out;
            std::ostringstream errors;
            HostContext context;
            context.environment = [](std::string_view) { return std::optional<std::string>(); };
            context.out = &out;
            context.errors = &errors;
            const std::vector<std::string> args = {"--list-audio"};
            const int code = runHosted(args, &programThatMustNotRun, context);
            const bool listed =
                out.str().starts_with("Sound capture devices (sound system disk):\n") &&
                out.str().find("  System audio capture device\n") != std::string::npos &&
                out.str().find("\"audio:NAME\"") != std::string::npos;
            std::fprintf(stderr, "%s%s", out.str().c_str(), errors.str().c_str());
            std::_Exit(code == 0 && listed && errors.str().empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Not an option for the configuration file: it would end every run.
    const ParsedOptions fromFile = parseHostConfig("list-audio\n", "host.conf");
    EXPECT_NE(fromFile.error.find("command line only"), std::string::npos) << fromFile.error;
    const std::vector<std::string> args = {"--list-audio"};
    EXPECT_TRUE(parseCommandLine(args).options.listAudio);
}

TEST(AudioPortSdl, TheFactoryMakesSoundInputsAndRefusesBadValues) {
    VirtualClock clock(toVirtualTime(CivilDateTime{}));
    PortSpecError error;
    // Not opened until used, so this touches no sound system.
    EXPECT_TRUE(makePortBackend("COM1", "audio:Line In,read=5", clock, error)) << error.message;
    EXPECT_FALSE(makePortBackend("COM1", "audio:Line In,read=-5", clock, error));
    EXPECT_NE(error.message.find("read needs"), std::string::npos) << error.message;
}

}  // namespace
}  // namespace pk7
