#include "platform/box/audio_port.h"

#include <algorithm>
#include <cmath>

#include "platform/private/read_time.h"
#include "platform/private/steady_sleep.h"

namespace pk7 {

namespace {

// Whatever the backlog at the start of a window, the comparator is given only this much of it:
// enough for the coupling and the output to settle; older samples fall before every read.
constexpr std::int64_t SETTLE_NS = 100'000'000;
// The reads never stay further behind the capture than this.
constexpr std::int64_t MAX_PLAYOUT_DELAY_NS = 250'000'000;
constexpr std::int64_t PLAYOUT_MARGIN_NS = 2'000'000;
// How often a window whose samples are late looks for them.
constexpr std::int64_t SAMPLE_WAIT_NS = 1'000'000;
// Samples fed to the comparator at a time.
constexpr std::size_t BLOCK_SAMPLES = 4096;

class SteadyRealTime final : public RealTime {
  public:
    std::int64_t nowNs() override { return monotonicNowNs(); }
    void sleepUntilNs(std::int64_t deadlineNs) override { sleepToMonotonicNs(deadlineNs); }
};

constexpr std::string_view AUDIO_KEYS[] = {"read="};

bool isAudioOption(std::string_view item) {
    return isPortKey(AUDIO_KEYS, item);
}

std::string deviceLabel(const AudioSettings& settings) {
    return settings.device.empty() ? std::string("the default sound input")
                                   : "sound input '" + settings.device + "'";
}

}  // namespace

RealTime& steadyRealTime() {
    static SteadyRealTime time;
    return time;
}

bool isAudioSpec(std::string_view device) {
    return device == "audio" || device.starts_with("audio:");
}

std::optional<AudioSettings> parseAudioSpec(std::string_view device, std::string& error) {
    error.clear();
    if (!isAudioSpec(device)) {
        error = "not a sound input: '" + std::string(device) + "'";
        return std::nullopt;
    }
    AudioSettings settings;
    if (device.size() <= 6) return settings;  // "audio" or "audio:"
    const NamedOptions split = splitTrailingOptions(device.substr(6), &isAudioOption);
    settings.device = std::string(split.name);
    if (split.options.size() > 1) {
        error = "audio: 'read' given twice";
        return std::nullopt;
    }
    if (!split.options.empty() &&
        !parseReadTimeUs(split.options.front().substr(5), settings.readUs, error)) {
        error = "audio: " + error;
        return std::nullopt;
    }
    return settings;
}

namespace {

std::unique_ptr<PortBackend> makeAudioPort(const PortPlace& place, std::string_view device,
                                           std::string& error) {
    std::optional<AudioSettings> settings = parseAudioSpec(device, error);
    if (!settings) return nullptr;
    return std::make_unique<AudioPort>(std::string(place.portName), *settings, place.clock,
                                       makeSdlAudioCapture());
}

}  // namespace

const PortKind AUDIO_PORT_KIND = {
    .syntax = "audio[:DEVICE][,read=US]",
    .help = "a sound input (see --list-audio; the default input when none is given)",
    .keys = AUDIO_KEYS,
    .names = &isAudioSpec,
    .make = &makeAudioPort,
};

AudioPort::AudioPort(std::string portName, const AudioSettings& settings, Clock& clock,
                     std::unique_ptr<AudioCapture> capture, RealTime& time, std::ostream& log)
    : portName_(std::move(portName)),
      settings_(settings),
      clock_(clock),
      capture_(std::move(capture)),
      time_(time),
      log_(log),
      block_(BLOCK_SAMPLES) {
    sampled_.readNs = readNsOf(settings.readUs);
}

AudioPort::~AudioPort() {
    closeDevice();
}

void AudioPort::openIfDue() {
    if (open_) return;
    if (!reopen_.attemptDue(clock_.elapsedUs())) return;
    std::string error;
    if (!capture_->open(settings_.device, ring_, error)) {
        if (!reported_)
            log_ << portName_ << ": " << deviceLabel(settings_) << ": " << error
                 << (everOpened_ ? "" : " (no signal until it can be opened)") << std::endl;
        reported_ = true;
        return;
    }
    if (reported_) log_ << portName_ << ": " << deviceLabel(settings_) << ": back" << std::endl;
    reported_ = false;
    open_ = true;
    everOpened_ = true;
    openedNs_ = time_.nowNs();
    comparator_ = AudioComparator(ring_.rateHz());
    lossesSeen_ = 0;
    timing_ = CaptureTiming{};
    nextIndex_ = -1;
    sampled_.nextSampleNs = NEVER_NS;
    waiting_ = false;
    const std::int64_t chunkNs = sampleOffsetNs(ring_.chunkSamples(), ring_.rateHz());
    // A sample waits for the rest of its chunk, then for the callback: a chunk and a margin.
    playoutDelayNs_ = chunkNs + std::max(chunkNs, PLAYOUT_MARGIN_NS);
    samplesFed_ = 0;
}

void AudioPort::closeDevice() {
    if (!open_) return;
    capture_->close();
    open_ = false;
    sampled_.nextSampleNs = NEVER_NS;
}

// Outside the window loop: what the capture thread has signalled, said once.
void AudioPort::checkDevice() {
    const std::uint32_t losses = ring_.losses();
    if (losses != lossesSeen_) {
        lossesSeen_ = losses;
        if (!lossSaid_) {
            log_ << portName_ << ": " << deviceLabel(settings_)
                 << ": capture overrun, audio lost on the way (the lost time reads as no edges;"
                 << " said once)" << std::endl;
            lossSaid_ = true;
        }
    }
    const std::int64_t now = time_.nowNs();
    const std::int64_t last = ring_.lastArrivalNs();
    const std::int64_t quietSinceNs = last == CaptureRing::NO_EPOCH ? openedNs_ : last;
    const std::int64_t quietNs = now - quietSinceNs;
    if (quietNs < 2 * CaptureRing::STALL_NS) return;
    if (quietNs < SILENT_DEVICE_NS && !capture_->gone()) return;
    log_ << portName_ << ": " << deviceLabel(settings_)
         << (quietNs >= SILENT_DEVICE_NS ? ": no sound for 3 s, taken as gone"
                                         : ": the device has gone")
         << " (no signal until it returns)" << std::endl;
    reported_ = true;
    closeDevice();
    reopen_.lostAt(clock_.elapsedUs());
}

std::int64_t AudioPort::captureTimeNs(std::int64_t index) const {
    return timing_.epochNs + sampleOffsetNs(index, ring_.rateHz()) +
           std::llround(timing_.driftNsPerSample * static_cast<double>(index));
}

std::int64_t AudioPort::dueNs(std::int64_t index) const {
    return captureTimeNs(index) + playoutDelayNs_;
}

// Places the next sample for the comparator against the capture's timing at the port's time.
void AudioPort::syncWithCapture() {
    if (!open_) return;
    timing_ = ring_.timing();
    if (timing_.epochNs == CaptureRing::NO_EPOCH) {
        sampled_.nextSampleNs = NEVER_NS;
        return;
    }
    const double periodNs = 1e9 / ring_.rateHz() + timing_.driftNsPerSample;
    const double settleFromNs =
        static_cast<double>(sampled_.nowNs - playoutDelayNs_ - SETTLE_NS - timing_.epochNs);
    const std::int64_t settleFrom =
        settleFromNs <= 0 ? 0 : static_cast<std::int64_t>(std::ceil(settleFromNs / periodNs));
    if (nextIndex_ < settleFrom) nextIndex_ = settleFrom;
    // Never behind what the ring still holds.
    nextIndex_ = std::max(nextIndex_, ring_.written() - CaptureRing::CAPACITY / 2);
    sampled_.nextSampleNs = dueNs(nextIndex_);
}

void AudioPort::playUntil(std::int64_t timeNs) {
    if (!open_) {
        sampled_.nextSampleNs = NEVER_NS;
        return;
    }
    std::int64_t written = ring_.written();
    while (sampled_.nextSampleNs <= timeNs) {
        if (nextIndex_ >= written) {
            // Due but not captured yet: every read looks again until it comes.
            if (!waiting_) ++underruns_;
            waiting_ = true;
            return;
        }
        float sample = 0;
        if (!ring_.sampleAt(nextIndex_, sample)) {
            // The capture ran a whole ring ahead of the reads: take up its recent samples.
            nextIndex_ = written - CaptureRing::CAPACITY / 2;
            sampled_.nextSampleNs = dueNs(nextIndex_);
            continue;
        }
        if (waiting_) {
            worstLatenessNs_ = std::max(worstLatenessNs_, timeNs - sampled_.nextSampleNs);
            waiting_ = false;
        }
        sampled_.line.follow(comparator_.feed(sample));
        ++samplesFed_;
        ++nextIndex_;
        sampled_.nextSampleNs = dueNs(nextIndex_);
    }
}

std::int64_t AudioPort::playRisesUntil(std::int64_t timeNs) {
    std::int64_t rises = 0;
    // A due sample not captured yet is looked for read by read, which measures its lateness.
    if (open_ && !waiting_ && sampled_.nextSampleNs <= timeNs) {
        const std::int64_t written = ring_.written();
        // The first sample due after timeNs: from the mean period, then stepped to the exact
        // due times (which rise with the index: the drift is a small share of the period).
        const double periodNs = 1e9 / ring_.rateHz() + timing_.driftNsPerSample;
        std::int64_t dueEnd = nextIndex_ + 1 +
                              static_cast<std::int64_t>(
                                  static_cast<double>(timeNs - sampled_.nextSampleNs) / periodNs);
        while (dueEnd > nextIndex_ + 1 && dueNs(dueEnd - 1) > timeNs) --dueEnd;
        while (dueNs(dueEnd) <= timeNs) ++dueEnd;
        const std::int64_t end = std::min(dueEnd, written);
        while (nextIndex_ < end) {
            const auto take = static_cast<std::size_t>(
                std::min<std::int64_t>(end - nextIndex_, static_cast<std::int64_t>(block_.size())));
            const std::span<float> samples(block_.data(), take);
            // Overwritten by the capture meanwhile: the reads take up its recent samples.
            if (!ring_.samplesAt(nextIndex_, samples)) break;
            rises += comparator_.feedBlock(samples);
            samplesFed_ += static_cast<std::int64_t>(take);
            nextIndex_ += static_cast<std::int64_t>(take);
        }
        sampled_.nextSampleNs = dueNs(nextIndex_);
    }
    return sampled_.endBlockPlay(comparator_, rises);
}

// The due times step by the period and the drift, each rounded to the nanosecond.
std::int64_t AudioPort::shortestSampleGapNs() const {
    const auto driftNs = static_cast<std::int64_t>(std::ceil(std::abs(timing_.driftNsPerSample)));
    return std::max<std::int64_t>(1, 1'000'000'000 / std::max(ring_.rateHz(), 1) - driftNs - 1);
}

std::int64_t AudioPort::beginWindow() {
    const std::int64_t startNs = time_.nowNs();
    openIfDue();
    if (open_) checkDevice();
    sampled_.nowNs = time_.nowNs();
    syncWithCapture();
    return startNs;
}

void AudioPort::endWindow(std::int64_t startNs) {
    // Samples that came late: the reads stay that much further behind the capture from now on.
    // Not when the capture's timing itself moved (a pause, lost samples): that is no jitter.
    if (worstLatenessNs_ > 0 && nextIndex_ >= 0) {
        const CaptureTiming now = ring_.timing();
        const double moved =
            static_cast<double>(now.epochNs - timing_.epochNs) +
            (now.driftNsPerSample - timing_.driftNsPerSample) * static_cast<double>(nextIndex_);
        if (now.epochNs == CaptureRing::NO_EPOCH || std::abs(moved) >= CaptureRing::LOSS_NS)
            worstLatenessNs_ = 0;
    }
    if (worstLatenessNs_ > 0) {
        playoutDelayNs_ =
            std::min(MAX_PLAYOUT_DELAY_NS, playoutDelayNs_ + worstLatenessNs_ + PLAYOUT_MARGIN_NS);
        worstLatenessNs_ = 0;
    }
    unspentNs_ += time_.nowNs() - startNs;
    const std::int64_t us = unspentNs_ / 1000;
    unspentNs_ -= us * 1000;
    clock_.spendUs(us);
}

// The live clock's wait ends early on a quit request; elsewhere real time is slept through.
void AudioPort::waitUntilNs(std::int64_t timeNs) {
    if (clock_.isVirtual()) {
        time_.sleepUntilNs(timeNs);
        return;
    }
    const std::int64_t restNs = timeNs - time_.nowNs();
    if (restNs > 0) clock_.waitUntilUs(clock_.elapsedUs() + ceilUs(restNs));
}

// Samples due by the window's end that have not arrived yet (a late or bursty capture) are
// waited for, up to the longest delay the reads may keep; the wait makes the reads stay that
// much further behind the capture from then on.
void AudioPort::waitForSamplesDueBy(std::int64_t endNs) {
    if (!open_ || timing_.epochNs == CaptureRing::NO_EPOCH) return;
    const double periodNs = 1e9 / ring_.rateHz() + timing_.driftNsPerSample;
    const double lastDue = static_cast<double>(endNs - playoutDelayNs_ - timing_.epochNs);
    if (lastDue < 0) return;
    const auto last = static_cast<std::int64_t>(lastDue / periodNs);
    if (last < nextIndex_ || ring_.written() > last) return;
    const std::int64_t giveUpNs = endNs + MAX_PLAYOUT_DELAY_NS;
    std::int64_t now = time_.nowNs();
    while (ring_.written() <= last && now < giveUpNs && !capture_->gone()) {
        const std::int64_t until = std::min(giveUpNs, now + SAMPLE_WAIT_NS);
        waitUntilNs(until);
        now = time_.nowNs();
        if (now < until) break;  // a quit request ended the wait
    }
    worstLatenessNs_ = std::max(worstLatenessNs_, now - endNs);
}

[[gnu::noinline]] std::int64_t AudioPort::readWindow(std::int64_t reads) {
    std::int64_t endNs = sampled_.nowNs + reads * sampled_.readNs;
    waitUntilNs(endNs);
    // A quit request cut the window short: the reads of the time slept, and the level at the
    // rate they saw, not a drop that would pass for an echo on the way out.
    const std::int64_t now = time_.nowNs();
    const std::int64_t done =
        now < endNs ? std::max<std::int64_t>(1, (now - sampled_.nowNs) / sampled_.readNs) : reads;
    endNs = sampled_.nowNs + done * sampled_.readNs;
    waitForSamplesDueBy(endNs);
    const std::int64_t count = LineReader<AudioPort>::countSpan(*this, done);
    if (done == reads) return count;
    return cutWindowCount(count, reads, done, reads);
}

// Its windows and reads are timed by the capture, not by the reader.
static_assert(BlockPlayedBox<AudioPort> && !TimedSoftwareBox<AudioPort>);

std::int64_t AudioPort::countRisingEdges(std::int64_t reads) {
    if (reads <= 0) return 0;
    const std::int64_t start = beginWindow();
    // On the virtual PC a device that was never there reads at once, like a port with nothing
    // behind it; otherwise a window keeps the reads' pace, so the acquisition keeps its own.
    if (!open_ && !everOpened_) {
        if (!clock_.isVirtual()) waitUntilNs(sampled_.nowNs + reads * sampled_.readNs);
        return 0;
    }
    const std::int64_t count = readWindow(reads);
    endWindow(start);
    return count;
}

std::uint8_t AudioPort::readModemStatus() {
    const std::int64_t start = beginWindow();
    if (!open_ && !everOpened_) return 0;
    waitUntilNs(sampled_.nowNs + sampled_.readNs);
    LineReader<AudioPort> reader(*this);
    const std::uint8_t status = reader.read();
    reader.finish();
    endWindow(start);
    return status;
}

void AudioPort::writeModemControl(std::uint8_t value) {
    beginWindow();
    if (open_) playUntil(sampled_.nowNs);
    sampled_.line.setPowered((value & MODEM_CONTROL_POWER_ON) == MODEM_CONTROL_POWER_ON);
}

AudioPort::Stats AudioPort::stats() const {
    Stats s;
    s.open = open_;
    s.rateHz = ring_.rateHz();
    s.chunkSamples = ring_.chunkSamples();
    s.playoutDelayNs = playoutDelayNs_;
    s.samplesFed = samplesFed_;
    s.underruns = underruns_;
    s.losses = ring_.losses();
    s.lostNs = ring_.lostNs();
    s.timing = timing_;
    return s;
}

}  // namespace pk7
