// The sound card as the interface box: the receiver's audio captured from a sound input and fed
// through the comparator, whose output is the port's CTS line. A window sleeps for the time its
// reads stand for, then plays the samples of that span through them, a short fixed delay behind
// the capture (so every sample of the span has arrived and a chunk is spread over the reads it
// belongs to instead of landing in one). A device that is missing, disappears or loses samples is
// reported once on standard error and reads as no edges until the audio returns; it never ends the
// run.
#pragma once

#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/box/audio_ring.h"
#include "platform/box/comparator.h"
#include "platform/port_kind.h"
#include "platform/ports.h"
#include "platform/private/reopen_schedule.h"
#include "platform/services.h"

namespace pk7 {

struct AudioSettings {
    std::string device;  // a capture device name as --list-audio shows it; empty: the default
    double readUs = 20;  // time of one modem status read, as for the simulated box
};

// Whether a port device value names a sound input: "audio" or "audio:...".
bool isAudioSpec(std::string_view device);
// "audio[:DEVICE][,read=MICROSECONDS]", or nothing with the reason in `error`.
std::optional<AudioSettings> parseAudioSpec(std::string_view device, std::string& error);

// "audio[:DEVICE][,read=US]" in the table of port kinds.
extern const PortKind AUDIO_PORT_KIND;

// A capture device: SDL in the program, a scripted one in the tests.
class AudioCapture {
  public:
    virtual ~AudioCapture() = default;
    // Opens `device` ("" for the default), resets `ring` to its rate and chunk size and starts
    // capturing into it; false with the reason in `error`.
    virtual bool open(const std::string& device, CaptureRing& ring, std::string& error) = 0;
    // Stops the capture; no sample reaches the ring afterwards.
    virtual void close() = 0;
    // Whether the open device has gone (unplugged, its sound server stopped).
    virtual bool gone() = 0;
};

// Sound capture through SDL2 (SDL_AUDIODRIVER picks the sound system, as for every SDL program).
std::unique_ptr<AudioCapture> makeSdlAudioCapture();
// The capture devices SDL finds, one a line, with how to name one in --com1.
std::string listAudioCaptureDevices();

// Monotonic real time in nanoseconds, on the clock the capture stamps its chunks with.
class RealTime {
  public:
    virtual ~RealTime() = default;
    virtual std::int64_t nowNs() = 0;
    // Returns once nowNs() has reached `deadlineNs` (or a signal cut the sleep short).
    virtual void sleepUntilNs(std::int64_t deadlineNs) = 0;
};
RealTime& steadyRealTime();

class AudioPort final : public PortBackend {
  public:
    // The device is opened when the program first uses the port. Messages go to `log`,
    // prefixed with `portName`.
    AudioPort(std::string portName, const AudioSettings& settings, Clock& clock,
              std::unique_ptr<AudioCapture> capture, RealTime& time = steadyRealTime(),
              std::ostream& log = std::cerr);
    ~AudioPort() override;
    AudioPort(const AudioPort&) = delete;
    AudioPort& operator=(const AudioPort&) = delete;

    std::uint8_t readModemStatus() override;
    void writeModemControl(std::uint8_t value) override;
    std::int64_t countRisingEdges(std::int64_t reads) override;

    // No samples for this long: the device is taken as gone even if the sound system says not.
    static constexpr std::int64_t SILENT_DEVICE_NS = 3'000'000'000;

    struct Stats {
        bool open = false;
        int rateHz = 0;
        int chunkSamples = 0;
        std::int64_t playoutDelayNs = 0;  // how far the reads stay behind the capture
        std::int64_t samplesFed = 0;      // to the comparator, since the device was opened
        std::int64_t underruns = 0;       // a sample due at a read had not arrived yet
        std::uint32_t losses = 0;         // samples lost before they reached the port
        std::int64_t lostNs = 0;
        CaptureTiming timing;  // when the capture took its samples (steady clock)
    };
    Stats stats() const;
    // The steady-clock time at which the capture took sample `index` of the current stream.
    std::int64_t captureTimeNs(std::int64_t index) const;

    // The software box's side of the window loop (LineReader, comparator.h).
    SampledLine& sampledLine() { return sampled_; }
    void playUntil(std::int64_t timeNs);
    std::int64_t playRisesUntil(std::int64_t timeNs);
    std::int64_t shortestSampleGapNs() const;

  private:
    void openIfDue();
    void closeDevice();
    // Returns the real time it began at, which the window's time is counted from.
    std::int64_t beginWindow();
    void endWindow(std::int64_t startNs);
    void checkDevice();
    void syncWithCapture();
    std::int64_t dueNs(std::int64_t index) const;
    void waitUntilNs(std::int64_t timeNs);
    void waitForSamplesDueBy(std::int64_t endNs);
    std::int64_t readWindow(std::int64_t reads);

    std::string portName_;
    AudioSettings settings_;
    Clock& clock_;
    std::unique_ptr<AudioCapture> capture_;
    RealTime& time_;
    std::ostream& log_;
    CaptureRing ring_;
    AudioComparator comparator_{48000};
    SampledLine sampled_;  // its time: the steady clock, advanced by each read

    bool open_ = false;
    bool everOpened_ = false;
    ReopenSchedule reopen_;
    bool reported_ = false;  // the device is missing and that has been said
    bool lossSaid_ = false;
    std::uint32_t lossesSeen_ = 0;
    std::int64_t openedNs_ = 0;

    std::int64_t nextIndex_ = -1;  // the next sample for the comparator; -1: not placed yet
    CaptureTiming timing_;         // as the window began
    std::int64_t playoutDelayNs_ = 0;
    bool waiting_ = false;              // the due sample had not arrived at the last read
    std::int64_t worstLatenessNs_ = 0;  // of a due sample that arrived late, this window
    std::vector<float> block_;          // samples taken from the ring to be fed as a block
    std::int64_t samplesFed_ = 0;
    std::int64_t underruns_ = 0;
    std::int64_t unspentNs_ = 0;  // real time below a microsecond not reported to the clock
};

}  // namespace pk7
