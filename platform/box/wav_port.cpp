/*
 * Plays a WAV recording as the signal source behind a modem port: the file's samples go through a
 * comparator, and its output drives the status line that the host reads. Opening walks the chunks
 * of the file and accepts just plain 8- or 16-bit PCM; after that, blocks are read and decoded as
 * the emulated time reaches them. The window and status reads go through LineReader, while
 * playUntil and playRisesUntil move the recording on, one sample by sample and the other in
 * blocks. Both share the play index, the file position, the current block and the time of the next
 * sample, which must always agree. Nothing plays until the first power-up, which fixes the moment
 * of sample 0.
 */
#include "platform/box/wav_port.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace pk7 {

namespace {

constexpr int MIN_RATE_HZ = 1000;
constexpr int MAX_RATE_HZ = 384000;
constexpr std::uint16_t FORMAT_PCM = 1;
constexpr std::uint16_t FORMAT_EXTENSIBLE = 0xFFFE;
// Frames read and decoded at a time. The constructor sizes both buffers for this, so playing never
// allocates: 16-bit stereo needs 4096 * 4 = 16384 raw bytes. At 44100 Hz a block lasts about 93
// ms.
constexpr std::size_t BLOCK_FRAMES = 4096;

// A gap this long between reads (a dialog, a pause) is not played sample by sample: the
// comparator is given only its last SETTLE_NS, enough for the coupling and the output to settle.
constexpr std::int64_t LONG_GAP_NS = 2'000'000'000;
constexpr std::int64_t SETTLE_NS = 250'000'000;

// WAV fields are little-endian and may lie at any address, so they are built byte by byte: 0x44
// 0xAC gives 0xAC44 = 44100 on any host.
std::uint16_t u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t u32(const std::uint8_t* p) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A short read counts as a failure, so callers never look at a partly filled buffer.
bool readExactly(const WavByteReader& read, std::int64_t offset, std::span<std::uint8_t> out) {
    return read(offset, out) == out.size();
}

std::string chunkName(const std::uint8_t* id) {
    std::string name;
    // Bytes outside printable ASCII become '?', which keeps a damaged chunk id from putting
    // control characters into the message.
    for (int i = 0; i < 4; ++i)
        name += (id[i] >= 32 && id[i] < 127) ? static_cast<char>(id[i]) : '?';
    return name;
}

// Checks a format chunk of `size` bytes held in `fmt`; fills the format fields.
bool readFormatChunk(std::span<const std::uint8_t> fmt, WavFormat& format, std::string& error) {
    // The common fields end at byte 15, so this one check covers the fixed offsets read below,
    // apart from the extensible part.
    if (fmt.size() < 16) {
        error = "the format chunk is too short (" + std::to_string(fmt.size()) + " bytes)";
        return false;
    }
    const std::uint8_t* p = fmt.data();
    std::uint16_t tag = u16(p);
    if (tag == FORMAT_EXTENSIBLE) {
        // The extension's own length stands at byte 16 and must be at least 22: with the 18 bytes
        // before it, that makes the 40 asked for here.
        if (fmt.size() < 40 || u16(p + 16) < 22) {
            error = "the extensible format chunk is too short (" + std::to_string(fmt.size()) +
                    " bytes)";
            return false;
        }
        // In the extensible form the real format tag is the first two bytes of the subformat GUID;
        // the rest of the GUID is not compared.
        tag = u16(p + 24);
    }
    if (tag != FORMAT_PCM) {
        error = "its samples are not PCM (format " + std::to_string(tag) +
                "); only 8- or 16-bit PCM is read";
        return false;
    }
    const int channels = u16(p + 2);
    const std::uint32_t rate = u32(p + 4);
    const int blockAlign = u16(p + 12);
    const int bits = u16(p + 14);
    if (bits != 8 && bits != 16) {
        error = "it has " + std::to_string(bits) + "-bit samples; only 8- or 16-bit PCM is read";
        return false;
    }
    if (channels != 1 && channels != 2) {
        error = "it has " + std::to_string(channels) + " channels; only mono or stereo is read";
        return false;
    }
    // Both limits are allowed values. The upper one also ensures that the cast to int below keeps
    // the value.
    if (rate < MIN_RATE_HZ || rate > MAX_RATE_HZ) {
        error = "its sample rate " + std::to_string(rate) + " Hz is outside " +
                std::to_string(MIN_RATE_HZ) + " to " + std::to_string(MAX_RATE_HZ) + " Hz";
        return false;
    }
    // The decoder steps by channels times sample bytes, so frames with padding would shift every
    // later sample. 16-bit stereo must say 2 * 16 / 8 = 4.
    if (blockAlign != channels * bits / 8) {
        error = "its block align " + std::to_string(blockAlign) + " does not fit " +
                std::to_string(channels) + " channel(s) of " + std::to_string(bits) + " bits";
        return false;
    }
    // Filled only after every check has passed; a rejected chunk leaves the format as it was.
    format.channels = channels;
    format.bitsPerSample = bits;
    format.sampleRateHz = static_cast<int>(rate);
    return true;
}

}  // namespace

// Accepts the format and data chunks in either order and stops as soon as it has both, so whatever
// follows them is not examined. Sample data is only located here, not read. The error is empty on
// success.
std::optional<WavFormat> parseWavLayout(const WavByteReader& read, std::int64_t fileSize,
                                        std::string& error) {
    error.clear();
    std::uint8_t header[12];
    if (fileSize < 12 || !readExactly(read, 0, header) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0) {
        error = "it is not a WAV file (no RIFF WAVE header)";
        return std::nullopt;
    }
    WavFormat format;
    bool haveFormat = false;
    bool haveData = false;
    std::int64_t dataBytes = 0;
    std::int64_t offset = 12;
    // The RIFF size is not trusted (recorders that were stopped leave 0 or -1 there): the
    // chunks are walked to the end of the file itself.
    while (!(haveFormat && haveData)) {
        // An odd last chunk without its pad byte leaves the offset one past the end of the file.
        // That is not reported as truncation, since no header was begun.
        if (offset + 8 > fileSize) {
            error = !haveFormat ? "it has no format chunk" : "it has no data chunk";
            if (offset < fileSize) error += " (it ends inside a chunk header: truncated)";
            return std::nullopt;
        }
        std::uint8_t chunk[8];
        if (!readExactly(read, offset, chunk)) {
            error = "it could not be read at byte " + std::to_string(offset);
            return std::nullopt;
        }
        // Held in 64 bits: a size of 0xFFFFFFFF stays positive, and adding it to the offset cannot
        // overflow.
        const std::int64_t size = u32(chunk + 4);
        const std::int64_t body = offset + 8;
        const std::int64_t available = fileSize - body;
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (size > available) {
                error = "the data chunk says " + std::to_string(size) + " bytes but only " +
                        std::to_string(available) + " follow (a truncated recording)";
                return std::nullopt;
            }
            haveData = true;
            format.dataOffset = body;
            dataBytes = size;
        } else if (size > available) {
            error = "its '" + chunkName(chunk) + "' chunk runs past the end of the file (" +
                    std::to_string(size) + " bytes said, " + std::to_string(available) +
                    " there): truncated";
            return std::nullopt;
        } else if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
            // The size comes from the file, so the buffer is capped. 64 bytes cover the 40 that
            // the extensible form needs, and the step to the next chunk still uses the full size.
            std::vector<std::uint8_t> fmt(
                static_cast<std::size_t>(std::min<std::int64_t>(size, 64)));
            // An empty chunk skips the read and goes on to readFormatChunk, which reports it as
            // too short.
            if (!fmt.empty() && !readExactly(read, body, fmt)) {
                error = "its format chunk could not be read";
                return std::nullopt;
            }
            if (size < 16) fmt.resize(static_cast<std::size_t>(size));
            if (!readFormatChunk(fmt, format, error)) return std::nullopt;
            haveFormat = true;
        }
        // Chunks start at even offsets, so an odd size is followed by a pad byte: a 5-byte chunk
        // at offset 12 leads to 12 + 8 + 5 + 1 = 26.
        offset = body + size + (size & 1);
    }
    const std::int64_t frameBytes = format.frameBytes();
    if (dataBytes == 0) {
        error = "its data chunk holds no samples";
        return std::nullopt;
    }
    // Checked after the walk because the data chunk may come before the format chunk. For 16-bit
    // stereo, 10 bytes would be two frames and half of a third.
    if (dataBytes % frameBytes != 0) {
        error = "its data chunk ends inside a sample frame (" + std::to_string(dataBytes) +
                " bytes, frames of " + std::to_string(frameBytes) + "): truncated";
        return std::nullopt;
    }
    format.frames = dataBytes / frameBytes;
    return format;
}

std::optional<WavFormat> parseWavBytes(std::span<const std::uint8_t> file, std::string& error) {
    // Behaves like a file read: nothing at or past the end, and a shorter count when the request
    // runs over it. That lets memory and files share one parser.
    const WavByteReader read = [file](std::int64_t offset, std::span<std::uint8_t> out) {
        if (offset < 0 || static_cast<std::uint64_t>(offset) >= file.size()) return std::size_t{0};
        const std::size_t n = std::min(out.size(), file.size() - static_cast<std::size_t>(offset));
        if (n > 0) std::memcpy(out.data(), file.data() + offset, n);
        return n;
    };
    return parseWavLayout(read, static_cast<std::int64_t>(file.size()), error);
}

// Fills the whole of `out`, taking one frame of `bytes` for each sample. The caller must supply at
// least that many frames, as the length is not checked here.
void decodeWavFrames(const WavFormat& format, std::span<const std::uint8_t> bytes,
                     std::span<float> out) {
    const std::uint8_t* p = bytes.data();
    const bool stereo = format.channels == 2;
    if (format.bitsPerSample == 8) {
        for (float& sample : out) {
            // 8-bit WAV samples are unsigned around 128: 0 gives -1, 128 gives 0 and 255 gives
            // about 0.992.
            float value = (static_cast<float>(p[0]) - 128.0f) / 128.0f;
            if (stereo) value = 0.5f * (value + (static_cast<float>(p[1]) - 128.0f) / 128.0f);
            sample = value;
            p += format.channels;
        }
        return;
    }
    for (float& sample : out) {
        // The cast to a signed type restores the sign: 0x8000 becomes -32768 and so -1.0.
        float value = static_cast<float>(static_cast<std::int16_t>(u16(p))) / 32768.0f;
        // Stereo is reduced to the mean of both channels, which stays in the same range; 16384 on
        // the left and -16384 on the right cancel to 0.
        if (stereo)
            value = 0.5f *
                    (value + static_cast<float>(static_cast<std::int16_t>(u16(p + 2))) / 32768.0f);
        sample = value;
        p += 2 * format.channels;
    }
}

bool isWavSpec(std::string_view device) {
    return device.starts_with("wav:");
}

namespace {

constexpr std::string_view WAV_KEYS[] = {"loop", "read="};

bool isWavOption(std::string_view item) {
    return isPortKey(WAV_KEYS, item);
}

}  // namespace

std::optional<WavSettings> parseWavSpec(std::string_view device, std::string& error) {
    error.clear();
    if (!isWavSpec(device)) {
        error = "not a recording: '" + std::string(device) + "'";
        return std::nullopt;
    }
    const NamedOptions split = splitTrailingOptions(device.substr(4), &isWavOption);
    WavSettings settings;
    settings.path = std::string(split.name);
    if (settings.path.empty()) {
        error = "wav: no file given (wav:FILE[,loop][,read=MICROSECONDS])";
        return std::nullopt;
    }
    bool loopSeen = false, readSeen = false;
    for (std::string_view option : split.options) {
        // A reference, so the test and the later assignment act on the flag of this option.
        // Anything other than "loop" is handled as "read=", whose five characters are cut off
        // below.
        bool& seen = option == "loop" ? loopSeen : readSeen;
        if (seen) {
            error = "wav: '" + std::string(option == "loop" ? "loop" : "read") + "' given twice";
            return std::nullopt;
        }
        seen = true;
        if (option == "loop") {
            settings.loop = true;
        } else if (!parseReadTimeUs(option.substr(5), settings.readUs, error)) {
            error = "wav: " + error;
            return std::nullopt;
        }
    }
    return settings;
}

namespace {

std::unique_ptr<PortBackend> makeWavPort(const PortPlace& place, std::string_view device,
                                         std::string& error) {
    std::optional<WavSettings> settings = parseWavSpec(device, error);
    if (!settings) return nullptr;
    return WavPort::open(std::string(place.portName), *settings, place.clock, error);
}

}  // namespace

const PortKind WAV_PORT_KIND = {
    .syntax = "wav:FILE[,loop][,read=US]",
    .help = "a WAV recording as the box, from the first power-up at its own pace",
    .keys = WAV_KEYS,
    .names = &isWavSpec,
    .make = &makeWavPort,
};

// The descriptor belongs to this function until the port is built: each failure after the open
// closes it, and on success the port's destructor does.
std::unique_ptr<WavPort> WavPort::open(std::string portName, const WavSettings& settings,
                                       Clock& clock, std::string& error, std::ostream& log) {
    error.clear();
    const int fd = ::open(settings.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + settings.path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    // The layout check needs a known size and the player reads at arbitrary offsets, so a
    // directory, pipe or device is refused.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = settings.path + " is not a file";
        ::close(fd);
        return nullptr;
    }
    // An error and the end of the file both come back as 0 bytes, which the parser reports as an
    // unreadable place or a missing header.
    const WavByteReader read = [fd](std::int64_t offset, std::span<std::uint8_t> out) {
        const ssize_t got = ::pread(fd, out.data(), out.size(), offset);
        return got > 0 ? static_cast<std::size_t>(got) : std::size_t{0};
    };
    std::string why;
    const std::optional<WavFormat> format = parseWavLayout(read, info.st_size, why);
    if (!format) {
        error = settings.path + ": " + why;
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<WavPort>(
        new WavPort(std::move(portName), settings, *format, fd, clock, log));
}

WavPort::WavPort(std::string portName, const WavSettings& settings, const WavFormat& format, int fd,
                 Clock& clock, std::ostream& log)
    : portName_(std::move(portName)),
      settings_(settings),
      format_(format),
      fd_(fd),
      clock_(clock),
      log_(log),
      comparator_(format.sampleRateHz),
      raw_(BLOCK_FRAMES * static_cast<std::size_t>(format.frameBytes())),
      block_(BLOCK_FRAMES) {
    sampled_.readNs = readNsOf(settings.readUs);
    // The clock counts microseconds, the box nanoseconds.
    sampled_.nowNs = clock_.elapsedUs() * 1000;
    readTime_.startAt(sampled_.nowNs);
    times_ = SampleTimes(0, format_.sampleRateHz);
}

WavPort::~WavPort() {
    ::close(fd_);
}

// Feeds every sample due at or before the given time. Between calls, the next sample time is the
// epoch plus the offset of the sample at playIndex_, or NEVER_NS when nothing is left to play.
void WavPort::playUntil(std::int64_t timeNs) {
    // After a 10 s gap at 44100 Hz, playing resumes at the sample for 9.75 s, so about 11025
    // samples are fed instead of 441000.
    if (sampled_.nextSampleNs != NEVER_NS && timeNs - sampled_.nextSampleNs > LONG_GAP_NS)
        skipTo(sampleIndexAtOrAfter(timeNs - SETTLE_NS - epochNs_, format_.sampleRateHz));
    while (sampled_.nextSampleNs <= timeNs) {
        // Once no block can be had, the next sample time becomes NEVER_NS and later calls return
        // without touching the line.
        if (blockPos_ == blockCount_ && !fillBlock()) {
            sampled_.nextSampleNs = NEVER_NS;
            return;
        }
        sampled_.line.follow(comparator_.feed(block_[blockPos_++]));
        ++playIndex_;
        times_.next();
        sampled_.nextSampleNs = epochNs_ + times_.offsetNs();
    }
}

// Plays the same samples as playUntil but counts the rises block by block, without working out a
// time for each sample. It has no shortcut for long gaps: skipped samples would be missing from
// the count.
std::int64_t WavPort::playRisesUntil(std::int64_t timeNs) {
    // One nanosecond is added below so that `due` is the first index after timeNs. At 1000 Hz and
    // 5 ms after the epoch it is 6, and samples 0 to 5 are played. With nothing left to play,
    // `due` equals the play index and the loop does not run.
    std::int64_t rises = 0;
    // The samples whose offset is at or before timeNs.
    const std::int64_t due =
        sampled_.nextSampleNs == NEVER_NS
            ? playIndex_
            : sampleIndexAtOrAfter(timeNs - epochNs_ + 1, format_.sampleRateHz);
    while (playIndex_ < due) {
        if (blockPos_ == blockCount_ && !fillBlock()) {
            sampled_.nextSampleNs = NEVER_NS;
            break;
        }
        // Moves blockPos_ and playIndex_ on by reference, up to the end of this block or to `due`,
        // so a long window takes several turns.
        rises += feedDueSamples(comparator_, std::span<const float>(block_).first(blockCount_),
                                blockPos_, playIndex_, due);
    }
    // The loop moved the index but not the sample times. They are rebuilt once here, so that
    // playUntil can go on from the same sample.
    if (sampled_.nextSampleNs != NEVER_NS) {
        times_ = SampleTimes(playIndex_, format_.sampleRateHz);
        sampled_.nextSampleNs = epochNs_ + times_.offsetNs();
    }
    return sampled_.endBlockPlay(comparator_, rises);
}

// Moves forward only. The comparator keeps its state across the jump, which is why playUntil lands
// some time before the moment it needs.
void WavPort::skipTo(std::int64_t index) {
    if (index <= playIndex_) return;
    playIndex_ = index;
    if (settings_.loop) {
        // The play index keeps counting across passes while the file position wraps: with 1000
        // frames, index 2500 is frame 500 of the third pass.
        filePos_ = index % format_.frames;
    } else {
        // A target beyond the recording is held at its end, where the next fillBlock finds nothing
        // left and ends the play.
        filePos_ = std::min(index, format_.frames);
    }
    // Empties the decoded block, even if it holds the target, so the next sample is fetched from
    // the new file position.
    blockPos_ = blockCount_ = 0;
    times_ = SampleTimes(playIndex_, format_.sampleRateHz);
    sampled_.nextSampleNs = epochNs_ + times_.offsetNs();
}

// Replaces the used-up block with the next one. After the end or a failed read it returns false on
// every later call, and the reason stays in ending_.
bool WavPort::fillBlock() {
    if (ending_ != Ending::Playing) return false;
    if (filePos_ >= format_.frames) {
        if (!settings_.loop) {
            ending_ = Ending::Ended;
            return false;
        }
        // A rewind always finds frames, because a recording without samples is refused at opening.
        filePos_ = 0;
    }
    // The last block of a pass may be short: 10000 frames are read as 4096, 4096 and 1808. A block
    // never spans the loop point.
    const std::size_t frames =
        static_cast<std::size_t>(std::min<std::int64_t>(BLOCK_FRAMES, format_.frames - filePos_));
    const std::size_t bytes = frames * static_cast<std::size_t>(format_.frameBytes());
    std::size_t got = 0;
    while (got < bytes) {
        const ssize_t n = ::pread(
            fd_, raw_.data() + got, bytes - got,
            format_.dataOffset + filePos_ * format_.frameBytes() + static_cast<std::int64_t>(got));
        // A read may be interrupted or return fewer bytes than asked, so it is repeated from where
        // it stopped.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The file changed under us (cut short) or the disk failed.
            readError_ = n < 0 ? errno : 0;
            ending_ = Ending::ReadFailed;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    decodeWavFrames(format_, std::span(raw_.data(), bytes), std::span(block_.data(), frames));
    // Moves on only after a complete block; when a read fails, the part already fetched is dropped
    // unplayed.
    filePos_ += static_cast<std::int64_t>(frames);
    blockPos_ = 0;
    blockCount_ = frames;
    return true;
}

// Reports the end or the failure once. fillBlock merely records it, which keeps log output out of
// the sample loops.
void WavPort::sayWhatHappened() {
    if (ending_ == Ending::Playing || endingSaid_) return;
    endingSaid_ = true;
    log_ << portName_ << ": " << settings_.path << ": ";
    if (ending_ == Ending::Ended) {
        log_ << "end of the recording (no signal from now on)";
    } else {
        log_ << "could not be read any more ("
             << (readError_ ? std::strerror(readError_) : "the file is shorter than it was")
             << "; no signal from now on)";
    }
    log_ << std::endl;
}

static_assert(BlockPlayedBox<WavPort> && TimedSoftwareBox<WavPort>);

std::int64_t WavPort::countRisingEdges(std::int64_t reads) {
    return LineReader<WavPort>::countWindow(*this, reads);
}

std::uint8_t WavPort::readModemStatus() {
    return LineReader<WavPort>::readStatus(*this);
}

// The catch-up comes first: the samples before this write are played under the old power state,
// and the time taken as epoch below is the present one.
void WavPort::writeModemControl(std::uint8_t value) {
    LineReader<WavPort>::catchUpWithClock(*this);
    // Every bit of the mask must be set; a part of them counts as power off.
    const bool on = (value & MODEM_CONTROL_POWER_ON) == MODEM_CONTROL_POWER_ON;
    // Only the first power-up starts the recording. Switching off does not stop or rewind it:
    // after 10 s without power it is 10 s further on.
    if (on && !started_) {
        started_ = true;
        epochNs_ = sampled_.nowNs;
        sampled_.nextSampleNs = epochNs_;
    }
    sampled_.line.setPowered(on);
}

}  // namespace pk7
