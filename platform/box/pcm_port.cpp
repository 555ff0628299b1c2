/*
 * Plays a raw PCM stream as the software box. The device text is parsed into settings, the
 * descriptor is opened, and a reader thread decodes its bytes into mono samples in a bounded
 * queue. The port's calls take blocks from that queue and feed them to the comparator as they fall
 * due, while LineReader counts or reads the resulting line. The queue and the stop, end and error
 * state are shared under mutex_, with changed_ waking either side; the block and the play times
 * belong to the calling side. Nothing plays until writeModemControl first sees both power bits
 * set.
 */
#include "platform/box/pcm_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

namespace pk7 {

namespace {

constexpr int MIN_RATE_HZ = 1000;
constexpr int MAX_RATE_HZ = 384000;
constexpr int MAX_CHANNELS = 8;
constexpr std::size_t BLOCK_FRAMES = 4096;
// Must stay larger than a frame (8 channels of f32le make 32 bytes): with a part frame filling the
// buffer, read() would be asked for 0 bytes and its 0 taken for the end.
constexpr std::size_t READ_BYTES = 16384;

// No sample for this long of the port's time is a stalled stream.
constexpr std::int64_t STALL_NS = 2'000'000'000;
// While starved, the port looks for samples again this often (of its own time).
constexpr std::int64_t RECHECK_NS = 5'000'000;
// Samples due this long ago are not played catching up: the port starts again from now.
constexpr std::int64_t LONG_GAP_NS = 2'000'000'000;
// On the virtual PC a sample that falls due is waited for this long in real time.
constexpr auto VIRTUAL_WAIT = std::chrono::seconds(2);

// parsePcmSpec takes an option that is not rate, format or channels as the read time, so a new key
// needs a branch of its own there.
constexpr std::string_view PCM_KEYS[] = {"rate=", "format=", "channels=", "read="};

bool isPcmOption(std::string_view item) {
    return isPortKey(PCM_KEYS, item);
}

// The whole text must be the number: "48000x", an empty text and a value too big for int all fail,
// and `out` then keeps its default.
bool wholeNumber(std::string_view text, int lowest, int highest, int& out) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < lowest ||
        value > highest)
        return false;
    out = value;
    return true;
}

// The stream as the messages name it.
std::string_view streamName(const PcmSettings& settings) {
    return settings.path == "-" ? std::string_view("standard input")
                                : std::string_view(settings.path);
}

// A NaN let through would stay in the comparator's running offset for good; the negated test
// catches it and makes it -1.
float clipped(float value) {
    if (!(value >= -1.0f)) return value > 1.0f ? 1.0f : -1.0f;  // NaN too
    return value > 1.0f ? 1.0f : value;
}

}  // namespace

bool isPcmSpec(std::string_view device) {
    return device.starts_with("pcm:");
}

std::optional<PcmSettings> parsePcmSpec(std::string_view device, std::string& error) {
    error.clear();
    if (!isPcmSpec(device)) {
        error = "not a stream: '" + std::string(device) + "'";
        return std::nullopt;
    }
    const NamedOptions split = splitTrailingOptions(device.substr(4), &isPcmOption);
    PcmSettings settings;
    settings.path = std::string(split.name);
    if (settings.path.empty()) {
        error = "pcm: no file given (pcm:FILE|-[,rate=HZ][,format=s16le|u8|f32le][,channels=N])";
        return std::nullopt;
    }
    std::vector<std::string_view> seen;
    for (std::string_view option : split.options) {
        // The keys end in '=', so "rate=44100" splits into "rate" and, from position 5, "44100".
        const std::string_view name = option.substr(0, option.find('='));
        const std::string_view value = option.substr(name.size() + 1);
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
            error = "pcm: '" + std::string(name) + "' given twice";
            return std::nullopt;
        }
        seen.push_back(name);
        if (name == "rate") {
            if (!wholeNumber(value, MIN_RATE_HZ, MAX_RATE_HZ, settings.rateHz)) {
                error = "pcm: rate '" + std::string(value) + "' is not a sample rate of " +
                        std::to_string(MIN_RATE_HZ) + " to " + std::to_string(MAX_RATE_HZ) + " Hz";
                return std::nullopt;
            }
        } else if (name == "format") {
            if (value == "s16le") {
                settings.format = PcmSampleFormat::S16le;
            } else if (value == "u8") {
                settings.format = PcmSampleFormat::U8;
            } else if (value == "f32le") {
                settings.format = PcmSampleFormat::F32le;
            } else {
                error = "pcm: format '" + std::string(value) + "' is not s16le, u8 or f32le";
                return std::nullopt;
            }
        } else if (name == "channels") {
            if (!wholeNumber(value, 1, MAX_CHANNELS, settings.channels)) {
                error = "pcm: channels '" + std::string(value) + "' is not 1 to " +
                        std::to_string(MAX_CHANNELS);
                return std::nullopt;
            }
        } else if (!parseReadTimeUs(value, settings.readUs, error)) {
            error = "pcm: " + error;
            return std::nullopt;
        }
    }
    return settings;
}

// `bytes` must hold a whole frame for each element of `out`; nothing here checks it.
void decodePcmFrames(const PcmSettings& settings, std::span<const std::uint8_t> bytes,
                     std::span<float> out) {
    const std::uint8_t* p = bytes.data();
    const int channels = settings.channels;
    for (float& sample : out) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) {
            switch (settings.format) {
                case PcmSampleFormat::U8:
                    sum += (static_cast<float>(p[0]) - 128.0f) / 128.0f;
                    p += 1;
                    break;
                case PcmSampleFormat::S16le:
                    sum += static_cast<float>(static_cast<std::int16_t>(p[0] | (p[1] << 8))) /
                           32768.0f;
                    p += 2;
                    break;
                case PcmSampleFormat::F32le: {
                    // Put together byte by byte, so the host's byte order does not matter.
                    const std::uint32_t bits = static_cast<std::uint32_t>(p[0]) |
                                               (static_cast<std::uint32_t>(p[1]) << 8) |
                                               (static_cast<std::uint32_t>(p[2]) << 16) |
                                               (static_cast<std::uint32_t>(p[3]) << 24);
                    float value;
                    std::memcpy(&value, &bits, sizeof value);
                    sum += clipped(value);
                    p += 4;
                    break;
                }
            }
        }
        // The mean keeps the mix within full scale, but a signal in one channel shrinks: 0.03
        // beside a silent channel gives 0.015, below the comparator's default switch level of
        // 0.02.
        sample = channels == 1 ? sum : sum / static_cast<float>(channels);
    }
}

namespace {

std::unique_ptr<PortBackend> makePcmPort(const PortPlace& place, std::string_view device,
                                         std::string& error) {
    std::optional<PcmSettings> settings = parsePcmSpec(device, error);
    if (!settings) return nullptr;
    return PcmPort::open(std::string(place.portName), *settings, place.clock, error);
}

}  // namespace

const PortKind PCM_PORT_KIND = {
    .syntax = "pcm:FILE|-[,rate=HZ][,format=s16le|u8|f32le][,channels=N][,read=US]",
    .help = "a raw PCM stream (a file, a FIFO or - for standard input) as the box",
    .keys = PCM_KEYS,
    .names = &isPcmSpec,
    .make = &makePcmPort,
};

std::unique_ptr<PcmPort> PcmPort::open(std::string portName, const PcmSettings& settings,
                                       Clock& clock, std::string& error, std::ostream& log) {
    error.clear();
    const bool standardInput = settings.path == "-";
    // Non-blocking, so that a FIFO without a writer does not hold up the start.
    const int fd = standardInput ? STDIN_FILENO
                                 : ::open(settings.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot open " + settings.path + ": " + std::strerror(errno);
        return nullptr;
    }
    return fromDescriptor(std::move(portName), settings, fd,
                          standardInput ? Descriptor::LeftOpen : Descriptor::Closed, clock, error,
                          log);
}

// With Descriptor::Closed the port owns `fd` from this call on: it is closed here on failure,
// otherwise by the destructor.
std::unique_ptr<PcmPort> PcmPort::fromDescriptor(std::string portName, const PcmSettings& settings,
                                                 int fd, Descriptor atEnd, Clock& clock,
                                                 std::string& error, std::ostream& log) {
    error.clear();
    struct stat info {};
    // A directory has to be refused here, since opening one read-only succeeds.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        error = std::string(streamName(settings)) + " is not a file, a FIFO or a device";
        if (atEnd == Descriptor::Closed) ::close(fd);
        return nullptr;
    }
    // A paced stream arrives in real time, so playUntil does not wait for it and places late
    // samples at their arrival. A regular file, or any stream on a virtual clock, is waited for
    // instead and keeps its sample times.
    const bool paced = !S_ISREG(info.st_mode) && !clock.isVirtual();
    return std::unique_ptr<PcmPort>(
        new PcmPort(std::move(portName), settings, fd, atEnd, paced, clock, log));
}

PcmPort::PcmPort(std::string portName, const PcmSettings& settings, int fd, Descriptor atEnd,
                 bool paced, Clock& clock, std::ostream& log)
    : portName_(std::move(portName)),
      settings_(settings),
      fd_(fd),
      atEnd_(atEnd),
      streamPaced_(paced),
      clock_(clock),
      log_(log),
      comparator_(settings.rateHz),
      block_(BLOCK_FRAMES),
      // About a second ahead of the port at most: a faster writer waits in its pipe.
      capacity_(static_cast<std::size_t>(settings.rateHz)) {
    sampled_.readNs = readNsOf(settings.readUs);
    sampled_.nowNs = clock_.elapsedUs() * 1000;
    readTime_.startAt(sampled_.nowNs);
    // Lets the destructor end a poll that has no timeout. Without the pipe the reader polls for
    // 200 ms at a time and looks at stopping_ in between.
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = wake[0];
        wakeWrite_ = wake[1];
    }
    // Started last, because the thread uses the wake pipe and the settings at once.
    reader_ = std::thread([this] { readStream(); });
}

PcmPort::~PcmPort() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The reader can be asleep in two places: at a full queue, which this wakes, or in poll(),
    // which the byte below wakes. stopping_ is set before both, so either way it is seen.
    changed_.notify_all();
    if (wakeWrite_ >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t sent = ::write(wakeWrite_, &byte, 1);
    }
    // The descriptors are closed after the join, as the thread may still be polling or reading
    // them.
    reader_.join();
    if (wakeRead_ >= 0) ::close(wakeRead_);
    if (wakeWrite_ >= 0) ::close(wakeWrite_);
    if (atEnd_ == Descriptor::Closed) ::close(fd_);
}

void PcmPort::readStream() {
    std::vector<std::uint8_t> bytes(READ_BYTES);
    std::size_t held = 0;  // bytes of a frame not yet whole
    // A frame has at least one byte, so a full buffer cannot decode to more samples than this.
    std::vector<float> samples(READ_BYTES);
    const auto frameBytes = static_cast<std::size_t>(settings_.frameBytes());
    const auto finish = [this](int error) {
        std::lock_guard lock(mutex_);
        streamEnded_ = true;
        streamError_ = error;
        changed_.notify_all();
    };
    while (true) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        const int ready = ::poll(fds, wakeRead_ >= 0 ? 2 : 1, wakeRead_ >= 0 ? -1 : 200);
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        if (ready < 0 && errno != EINTR) return finish(errno);
        if (ready <= 0 || (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t got = ::read(fd_, bytes.data() + held, bytes.size() - held);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got < 0) return finish(errno);
        // Bytes of an unfinished last frame are dropped with the end.
        if (got == 0) return finish(0);
        held += static_cast<std::size_t>(got);
        // With 4-byte frames, 10 bytes held give 2 frames; the 2 bytes left over move to the front
        // and the next read continues behind them.
        const std::size_t frames = held / frameBytes;
        decodePcmFrames(settings_, std::span(bytes.data(), frames * frameBytes),
                        std::span(samples.data(), frames));
        std::memmove(bytes.data(), bytes.data() + frames * frameBytes, held - frames * frameBytes);
        held -= frames * frameBytes;

        // Every sample once, in order: a full queue holds the reader, and so the writer.
        std::unique_lock lock(mutex_);
        // With room for 48000 and 47000 queued, 4096 new samples go in as 1000, then a wait, then
        // the other 3096 once the port has taken a block.
        for (std::size_t queued = 0; queued < frames;) {
            if (queue_.size() >= capacity_) {
                changed_.notify_all();  // the port may be waiting for what is queued
                changed_.wait(lock, [this] { return stopping_ || queue_.size() < capacity_; });
                if (stopping_) return;
            }
            const std::size_t take = std::min(frames - queued, capacity_ - queue_.size());
            queue_.insert(queue_.end(), samples.begin() + static_cast<std::ptrdiff_t>(queued),
                          samples.begin() + static_cast<std::ptrdiff_t>(queued + take));
            queued += take;
        }
        changed_.notify_all();
    }
}

// Replaces the block, so it may be called only when the old one is played out. On false the block
// is unchanged. With `wait` it returns early when the stream ends or the port stops.
bool PcmPort::fillBlock(bool wait) {
    std::unique_lock lock(mutex_);
    if (wait && queue_.empty())
        changed_.wait_for(lock, VIRTUAL_WAIT,
                          [this] { return !queue_.empty() || streamEnded_ || stopping_; });
    if (queue_.empty()) return false;
    blockCount_ = std::min(queue_.size(), block_.size());
    std::copy_n(queue_.begin(), blockCount_, block_.begin());
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(blockCount_));
    blockPos_ = 0;
    lock.unlock();
    changed_.notify_all();
    return true;
}

void PcmPort::playUntil(std::int64_t timeNs) {
    if (!started_) return;
    // After such a gap the next sample falls due at timeNs itself. Streams that are not paced skip
    // this and play all the samples they missed.
    if (timeNs - sampled_.nextSampleNs > LONG_GAP_NS && streamPaced_) {
        // Nobody read for a while: what the stream holds (a second at most) plays from now.
        anchorNs_ = timeNs;
        anchorIndex_ = playIndex_;
        sampled_.nextSampleNs = timeNs;
    }
    while (sampled_.nextSampleNs <= timeNs) {
        if (blockPos_ == blockCount_) {
            // On the virtual PC a sample is waited for until the stream has stalled once.
            const bool wait = !streamPaced_ && !stallSaid_;
            if (!fillBlock(wait)) {
                // Set once for a run of failed looks, so the stall is measured from the first
                // sample missed.
                if (starvedSinceNs_ < 0) starvedSinceNs_ = sampled_.nextSampleNs;
                // A sample waited for in vain has stalled the stream at once.
                if (wait) starvedSinceNs_ = std::min(starvedSinceNs_, timeNs - STALL_NS);
                sampled_.nextSampleNs = timeNs + RECHECK_NS;
                return;
            }
            // Samples are back. A new anchor makes this one due at the present look and the rest
            // follow at the sample rate. Where the anchor stays, they keep their old times and
            // this loop catches up with them.
            if (starvedSinceNs_ >= 0) {
                // Late samples are played from their arrival, not crowded into one read.
                if (streamPaced_ || stallSaid_) {
                    anchorNs_ = sampled_.nextSampleNs;
                    anchorIndex_ = playIndex_;
                }
                starvedSinceNs_ = -1;
                stallSaid_ = false;
            }
        }
        // A rise and a fall between two reads leave the line low with delta-CTS set, which does
        // not count as a rising edge.
        sampled_.line.follow(comparator_.feed(block_[blockPos_++]));
        ++playIndex_;
        // Reckoned from the anchor, not added up: at 44100 Hz a step rounds down to 22675 ns, and
        // summing it would run 32.5 us early after a second.
        sampled_.nextSampleNs =
            anchorNs_ + sampleOffsetNs(playIndex_ - anchorIndex_, settings_.rateHz);
    }
}

std::int64_t PcmPort::playRisesUntil(std::int64_t timeNs) {
    std::int64_t rises = 0;
    // A starved stream goes on sample by sample: its samples are placed by their arrival.
    if (started_ && starvedSinceNs_ < 0) {
        // The 1 ns more includes a sample due exactly at timeNs: at 1000 Hz, 2 ms after the
        // anchor, `due` is 3 and samples 0, 1 and 2 play.
        const std::int64_t due =
            anchorIndex_ + sampleIndexAtOrAfter(timeNs - anchorNs_ + 1, settings_.rateHz);
        // Does not wait for samples. If the queue runs dry, nextSampleNs stays at the missing
        // sample and LineReader goes on through playUntil, which may wait.
        while (playIndex_ < due && (blockPos_ < blockCount_ || fillBlock(false))) {
            // Cut to blockCount_, because a short block leaves old samples behind it.
            rises += feedDueSamples(comparator_, std::span<const float>(block_).first(blockCount_),
                                    blockPos_, playIndex_, due);
        }
        sampled_.nextSampleNs =
            anchorNs_ + sampleOffsetNs(playIndex_ - anchorIndex_, settings_.rateHz);
    }
    return sampled_.endBlockPlay(comparator_, rises);
}

void PcmPort::sayWhatHappened() {
    if (endSaid_) return;
    bool ended = false;
    int error = 0;
    {
        // Copied out under the lock, so that writing the log does not hold up the reader thread.
        std::lock_guard lock(mutex_);
        ended = streamEnded_ && queue_.empty();
        error = streamError_;
    }
    // Said after every window: the port's name is written out only when there is news.
    const auto startLine = [this]() -> std::ostream& {
        return log_ << portName_ << ": " << streamName(settings_) << ": ";
    };
    // The reader may be done long before the port: the end is news once the queue and the current
    // block are both played out.
    if (ended && blockPos_ == blockCount_) {
        endSaid_ = true;
        sampled_.nextSampleNs = NEVER_NS;
        if (error) {
            startLine() << "could not be read any more (" << std::strerror(error) << "; ";
        } else {
            startLine() << "end of the stream (";
        }
        log_ << "no signal from now on)" << std::endl;
        return;
    }
    if (!stallSaid_ && starvedSinceNs_ >= 0 && sampled_.nowNs - starvedSinceNs_ >= STALL_NS) {
        // Besides silencing the message, this stops playUntil from waiting in real time again,
        // until samples return and clear it.
        stallSaid_ = true;
        startLine() << "no samples for " << STALL_NS / 1'000'000'000
                    << " s: the stream stalled (no signal until it goes on)" << std::endl;
    }
}

// Without the block interface LineReader would still compile and count read by read, so a mismatch
// is caught here.
static_assert(BlockPlayedBox<PcmPort> && TimedSoftwareBox<PcmPort>);

std::int64_t PcmPort::countRisingEdges(std::int64_t reads) {
    return LineReader<PcmPort>::countWindow(*this, reads);
}

std::uint8_t PcmPort::readModemStatus() {
    return LineReader<PcmPort>::readStatus(*this);
}

void PcmPort::writeModemControl(std::uint8_t value) {
    // The time up to now is played under the old power state before the new one applies.
    LineReader<PcmPort>::catchUpWithClock(*this);
    const bool on = (value & MODEM_CONTROL_POWER_ON) == MODEM_CONTROL_POWER_ON;
    // The first power-on makes sample 0 due now. Switching off later does not stop the stream:
    // samples go on being played, with the line held low.
    if (on && !started_) {
        started_ = true;
        anchorNs_ = sampled_.nowNs;
        anchorIndex_ = 0;
        sampled_.nextSampleNs = sampled_.nowNs;
    }
    sampled_.line.setPowered(on);
}

}  // namespace pk7
