// The samples of a sound card on their way from the capture thread to the port's reads: a
// lock-free ring with one writer and one reader, and the capture timing that says when each
// sample was taken.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>

namespace pk7 {

// When the capture took its samples, as the arrivals show it: sample k was taken at
// epochNs + k / rate seconds + k * driftNsPerSample (the device's clock against the host's).
struct CaptureTiming {
    std::int64_t epochNs = std::numeric_limits<std::int64_t>::min();  // NO_EPOCH: none yet
    double driftNsPerSample = 0;
};

class CaptureRing {
  public:
    // Samples held: about 5 s at 48 kHz, more than the longest sampling window lasts.
    static constexpr std::int64_t CAPACITY = std::int64_t{1} << 18;
    static constexpr std::int64_t NO_EPOCH = std::numeric_limits<std::int64_t>::min();
    // A pause in the arrivals this long (or four chunks, when longer) starts the timing afresh.
    static constexpr std::int64_t STALL_NS = 100'000'000;
    // Samples that come this much later than the stream's timing says were lost on the way.
    static constexpr std::int64_t LOSS_NS = 40'000'000;

    CaptureRing();

    // A fresh stream of `rateHz` samples a second in chunks of about `chunkSamples`. Only while
    // no capture runs.
    void reset(int rateHz, int chunkSamples);

    // ---- the capture thread ----
    // `count` samples whose last one was taken at about `arrivalNs` (steady clock).
    void push(const float* samples, std::size_t count, std::int64_t arrivalNs);

    // ---- the reader ----
    int rateHz() const { return rateHz_; }
    int chunkSamples() const { return chunkSamples_; }
    // Samples written since the reset; index i is held while written() - CAPACITY <= i.
    std::int64_t written() const { return written_.load(std::memory_order_acquire); }
    // The sample at `index` (below written()), unless the writer has overwritten it meanwhile.
    bool sampleAt(std::int64_t index, float& sample) const {
        sample = slots_[static_cast<std::size_t>(index & (CAPACITY - 1))].load(
            std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        return index >= claimed_.load(std::memory_order_relaxed) - CAPACITY;
    }
    // The samples from `index` on (all below written()) into `out`, unless the writer has
    // overwritten the first of them meanwhile (and so the later ones too).
    bool samplesAt(std::int64_t index, std::span<float> out) const {
        for (std::size_t k = 0; k < out.size(); ++k)
            out[k] = slots_[static_cast<std::size_t>((index + static_cast<std::int64_t>(k)) &
                                                     (CAPACITY - 1))]
                         .load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        return index >= claimed_.load(std::memory_order_relaxed) - CAPACITY;
    }
    // The line under the arrivals of the last few seconds: late callbacks do not move it, a
    // device clock a little fast or slow is followed.
    CaptureTiming timing() const;
    std::int64_t lastArrivalNs() const { return lastArrival_.load(std::memory_order_acquire); }
    // Times samples were lost before they reached the ring, and how long they lasted in total.
    std::uint32_t losses() const { return losses_.load(std::memory_order_acquire); }
    std::int64_t lostNs() const { return lostNs_.load(std::memory_order_relaxed); }

  private:
    static constexpr int BUCKETS = 16;
    static constexpr std::int64_t BUCKET_NS = 250'000'000;
    // The fastest a device's clock may run against the host's: beyond, the slope is not trusted.
    static constexpr double MAX_DRIFT = 0.05;

    struct Point {
        std::int64_t index = 0;       // the chunk's last sample
        std::int64_t estimateNs = 0;  // its arrival less the nominal time of `index` samples
    };

    void updateTiming(const Point& point, std::int64_t arrivalNs);
    double lineAt(std::int64_t index) const {
        return static_cast<double>(lineEpochNs_) + driftNsPerSample_ * static_cast<double>(index);
    }
    void closeBucket();
    void publish();
    void countLoss(double lostNs);

    std::unique_ptr<std::atomic<float>[]> slots_;
    int rateHz_ = 48000;
    int chunkSamples_ = 256;
    std::atomic<std::int64_t> claimed_{0};  // written() plus the chunk being written
    std::atomic<std::int64_t> written_{0};
    std::atomic<std::int64_t> lastArrival_{NO_EPOCH};
    std::atomic<std::uint32_t> losses_{0};
    std::atomic<std::int64_t> lostNs_{0};
    // The published timing, read whole through its version (odd while it is written).
    std::atomic<std::uint64_t> timingVersion_{0};
    std::atomic<std::int64_t> publishedEpochNs_{NO_EPOCH};
    std::atomic<double> publishedDrift_{0};

    // The writer's own: the earliest arrival of each quarter second, and the line under them.
    std::array<Point, BUCKETS> history_{};
    int historySize_ = 0;
    Point bucketMin_;
    std::int64_t bucketStartNs_ = 0;
    std::int64_t lineEpochNs_ = NO_EPOCH;
    double driftNsPerSample_ = 0;
    bool checkLossAfterPause_ = false;
    std::int64_t epochBeforePauseNs_ = 0;  // the line's epoch before a pause in the arrivals
};

}  // namespace pk7
