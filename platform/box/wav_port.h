// A recording as the interface box: the samples of a WAV file fed through the comparator at
// the recording's own pace, in real time on the live host and in virtual time on the virtual PC
// (so a recording gives the same counts on every run). The recording starts when the box is
// first powered and plays on whether or not the port is read; unpowered, the box gives no edges.
#pragma once

#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/box/comparator.h"
#include "platform/port_kind.h"
#include "platform/ports.h"
#include "platform/private/read_time.h"
#include "platform/services.h"

namespace pk7 {

// Data layout of a RIFF WAVE file, little-endian throughout:
//   "RIFF" u32 size "WAVE", then chunks: 4-byte id, u32 size, data, a pad byte after odd sizes.
//   "fmt ": u16 format (1 PCM; 0xFFFE extensible, whose sub-format GUID starts with 1 for PCM at
//           offset 24), u16 channels, u32 sample rate, u32 byte rate, u16 block align,
//           u16 bits per sample.
//   "data": the sample frames, channel after channel; 8-bit samples unsigned (128 is silence),
//           16-bit samples signed.
// Other chunks (LIST, fact, cue ...) are skipped.
struct WavFormat {
    int channels = 0;             // 1 or 2
    int bitsPerSample = 0;        // 8 or 16
    int sampleRateHz = 0;         // 1000 to 384000
    std::int64_t dataOffset = 0;  // of the first frame in the file
    std::int64_t frames = 0;      // whole frames in the data chunk, at least 1
    int frameBytes() const { return channels * bitsPerSample / 8; }
};

// Reads up to out.size() bytes at `offset` of the file; returns how many it read.
using WavByteReader = std::function<std::size_t(std::int64_t offset, std::span<std::uint8_t> out)>;

// The layout of a WAV file of `fileSize` bytes, or nothing with the reason in `error`. Nothing
// outside the file is ever read: a chunk that runs past its end is a truncated file.
std::optional<WavFormat> parseWavLayout(const WavByteReader& read, std::int64_t fileSize,
                                        std::string& error);
std::optional<WavFormat> parseWavBytes(std::span<const std::uint8_t> file, std::string& error);

// Whole frames of `bytes` as mono samples, full scale +-1 (stereo: the mean of both channels).
// out.size() frames are decoded; `bytes` holds at least that many.
void decodeWavFrames(const WavFormat& format, std::span<const std::uint8_t> bytes,
                     std::span<float> out);

struct WavSettings {
    std::string path;
    bool loop = false;   // start again from the beginning at the end, with no gap
    double readUs = 20;  // time of one modem status read, as for the simulated box
};

// Whether a port device value names a recording: "wav:...".
bool isWavSpec(std::string_view device);
// "wav:FILE[,loop][,read=MICROSECONDS]", or nothing with the reason in `error`.
std::optional<WavSettings> parseWavSpec(std::string_view device, std::string& error);

// "wav:FILE[,loop][,read=US]" in the table of port kinds.
extern const PortKind WAV_PORT_KIND;

class WavPort final : public PortBackend {
  public:
    // The recording checked and opened, or nothing with the reason in `error`. Messages while
    // it plays (its end, a failed read) go once to `log`, prefixed with `portName`.
    static std::unique_ptr<WavPort> open(std::string portName, const WavSettings& settings,
                                         Clock& clock, std::string& error,
                                         std::ostream& log = std::cerr);
    ~WavPort() override;
    WavPort(const WavPort&) = delete;
    WavPort& operator=(const WavPort&) = delete;

    std::uint8_t readModemStatus() override;
    void writeModemControl(std::uint8_t value) override;
    std::int64_t countRisingEdges(std::int64_t reads) override;

    const WavFormat& format() const { return format_; }
    // Samples fed to the comparator since the recording started.
    std::int64_t samplesPlayed() const { return playIndex_; }
    // The recording ended (not looped) or could no longer be read.
    bool ended() const { return ending_ != Ending::Playing; }

    // The software box's side of the window loop (LineReader, comparator.h).
    SampledLine& sampledLine() { return sampled_; }
    Clock& clock() { return clock_; }
    ReadTimeLedger& readTime() { return readTime_; }
    void playUntil(std::int64_t timeNs);
    std::int64_t playRisesUntil(std::int64_t timeNs);
    std::int64_t shortestSampleGapNs() const { return 1'000'000'000 / format_.sampleRateHz; }
    void sayWhatHappened();

  private:
    enum class Ending { Playing, Ended, ReadFailed };

    WavPort(std::string portName, const WavSettings& settings, const WavFormat& format, int fd,
            Clock& clock, std::ostream& log);
    void skipTo(std::int64_t index);
    bool fillBlock();

    std::string portName_;
    WavSettings settings_;
    WavFormat format_;
    int fd_;
    Clock& clock_;
    std::ostream& log_;
    AudioComparator comparator_;
    SampledLine sampled_;  // its time: the clock's elapsed time, in nanoseconds
    ReadTimeLedger readTime_;
    bool started_ = false;
    std::int64_t epochNs_ = 0;    // port time of the recording's first sample
    std::int64_t playIndex_ = 0;  // samples played since the start (loops included)
    SampleTimes times_;           // the offset of sample playIndex_
    std::int64_t filePos_ = 0;    // frame of the file that the next block starts at
    std::vector<std::uint8_t> raw_;
    std::vector<float> block_;
    std::size_t blockPos_ = 0;
    std::size_t blockCount_ = 0;
    Ending ending_ = Ending::Playing;
    bool endingSaid_ = false;
    int readError_ = 0;
};

}  // namespace pk7
