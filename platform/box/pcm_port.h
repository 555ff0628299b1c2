// A raw PCM stream as the interface box: the samples of a file, a FIFO, standard input or any
// readable descriptor such as a socket (a software-defined receiver's audio, "rtl_fm ... -") fed
// through the comparator of the recordings. A reader thread takes the stream as it comes,
// never more than about a second ahead of the port (a faster writer is held back by its pipe);
// the port plays every sample once, in order, at its rate from the first power-up. On the live
// host samples that arrive late are played when they arrive; on the virtual PC in virtual time.
// A stream that ends or stalls reads as no edges, said once; a stalled stream never holds up the
// shutdown.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/box/comparator.h"
#include "platform/port_kind.h"
#include "platform/ports.h"
#include "platform/private/read_time.h"
#include "platform/services.h"

namespace pk7 {

enum class PcmSampleFormat { S16le, U8, F32le };

struct PcmSettings {
    std::string path;  // "-": standard input
    int rateHz = 48000;
    PcmSampleFormat format = PcmSampleFormat::S16le;
    int channels = 1;
    double readUs = 20;  // time of one modem status read, as for the simulated box
    int frameBytes() const {
        return channels * (format == PcmSampleFormat::U8      ? 1
                           : format == PcmSampleFormat::S16le ? 2
                                                              : 4);
    }
};

// Whether a port device value names a stream: "pcm:...".
bool isPcmSpec(std::string_view device);
// "pcm:FILE|-[,rate=HZ][,format=s16le|u8|f32le][,channels=N][,read=MICROSECONDS]", or nothing
// with the reason in `error`.
std::optional<PcmSettings> parsePcmSpec(std::string_view device, std::string& error);

// "pcm:FILE|-[,...]" in the table of port kinds.
extern const PortKind PCM_PORT_KIND;

// Whole frames of `bytes` as mono samples, full scale +-1 (several channels: their mean; a
// float sample beyond full scale, or not a number, is clipped).
void decodePcmFrames(const PcmSettings& settings, std::span<const std::uint8_t> bytes,
                     std::span<float> out);

class PcmPort final : public PortBackend {
  public:
    // The stream opened (a FIFO without a writer yet is waited for by the reader thread, not
    // here), or nothing with the reason in `error`. Messages while it plays (its end, a stall)
    // go once to `log`, prefixed with `portName`.
    static std::unique_ptr<PcmPort> open(std::string portName, const PcmSettings& settings,
                                         Clock& clock, std::string& error,
                                         std::ostream& log = std::cerr);
    // What becomes of a descriptor given to the port when the port ends.
    enum class Descriptor { Closed, LeftOpen };
    // The stream from a descriptor already open for reading: a file, a pipe, a FIFO, a socket
    // or a device, or nothing with the reason in `error`; settings.path names it in messages.
    static std::unique_ptr<PcmPort> fromDescriptor(std::string portName,
                                                   const PcmSettings& settings, int fd,
                                                   Descriptor atEnd, Clock& clock,
                                                   std::string& error,
                                                   std::ostream& log = std::cerr);
    ~PcmPort() override;
    PcmPort(const PcmPort&) = delete;
    PcmPort& operator=(const PcmPort&) = delete;

    std::uint8_t readModemStatus() override;
    void writeModemControl(std::uint8_t value) override;
    std::int64_t countRisingEdges(std::int64_t reads) override;

    // Samples fed to the comparator since the first power-up.
    std::int64_t samplesPlayed() const { return playIndex_; }
    bool ended() const { return endSaid_; }

    // The software box's side of the window loop (LineReader, comparator.h).
    SampledLine& sampledLine() { return sampled_; }
    Clock& clock() { return clock_; }
    ReadTimeLedger& readTime() { return readTime_; }
    void playUntil(std::int64_t timeNs);
    std::int64_t playRisesUntil(std::int64_t timeNs);
    std::int64_t shortestSampleGapNs() const { return 1'000'000'000 / settings_.rateHz; }
    void sayWhatHappened();

  private:
    PcmPort(std::string portName, const PcmSettings& settings, int fd, Descriptor atEnd, bool paced,
            Clock& clock, std::ostream& log);
    void readStream();
    bool fillBlock(bool wait);

    std::string portName_;
    PcmSettings settings_;
    int fd_;
    Descriptor atEnd_;
    bool streamPaced_;  // a pipe or a device: it keeps its own pace, nobody waits for us
    Clock& clock_;
    std::ostream& log_;
    AudioComparator comparator_;
    SampledLine sampled_;
    ReadTimeLedger readTime_;
    bool started_ = false;
    std::int64_t anchorNs_ = 0;  // port time at which sample anchorIndex_ fell due
    std::int64_t anchorIndex_ = 0;
    std::int64_t playIndex_ = 0;
    std::int64_t starvedSinceNs_ = -1;  // port time since which no sample was there
    std::vector<float> block_;
    std::size_t blockPos_ = 0;
    std::size_t blockCount_ = 0;
    bool stallSaid_ = false;
    bool endSaid_ = false;

    // Shared with the reader thread.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<float> queue_;
    std::size_t capacity_;
    bool streamEnded_ = false;
    int streamError_ = 0;
    bool stopping_ = false;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::thread reader_;
};

}  // namespace pk7
