#include "platform/box/audio_ring.h"

#include <algorithm>
#include <cmath>

#include "platform/box/comparator.h"

namespace pk7 {

CaptureRing::CaptureRing() : slots_(new std::atomic<float>[CAPACITY]) {
    for (std::int64_t i = 0; i < CAPACITY; ++i)
        slots_[static_cast<std::size_t>(i)].store(0.0f, std::memory_order_relaxed);
}

void CaptureRing::reset(int rateHz, int chunkSamples) {
    rateHz_ = std::max(1, rateHz);
    chunkSamples_ = std::max(1, chunkSamples);
    claimed_.store(0, std::memory_order_relaxed);
    written_.store(0, std::memory_order_relaxed);
    lastArrival_.store(NO_EPOCH, std::memory_order_relaxed);
    losses_.store(0, std::memory_order_relaxed);
    lostNs_.store(0, std::memory_order_relaxed);
    historySize_ = 0;
    bucketMin_ = {};
    bucketStartNs_ = 0;
    lineEpochNs_ = NO_EPOCH;
    driftNsPerSample_ = 0;
    checkLossAfterPause_ = false;
    publish();
}

CaptureTiming CaptureRing::timing() const {
    CaptureTiming timing;
    for (;;) {
        const std::uint64_t before = timingVersion_.load(std::memory_order_acquire);
        timing.epochNs = publishedEpochNs_.load(std::memory_order_relaxed);
        timing.driftNsPerSample = publishedDrift_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1) == 0 && timingVersion_.load(std::memory_order_relaxed) == before)
            return timing;
    }
}

void CaptureRing::publish() {
    const std::uint64_t version = timingVersion_.load(std::memory_order_relaxed);
    timingVersion_.store(version + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    publishedEpochNs_.store(lineEpochNs_, std::memory_order_relaxed);
    publishedDrift_.store(driftNsPerSample_, std::memory_order_relaxed);
    timingVersion_.store(version + 2, std::memory_order_release);
}

void CaptureRing::push(const float* samples, std::size_t count, std::int64_t arrivalNs) {
    if (count == 0) return;
    const std::int64_t start = written_.load(std::memory_order_relaxed);
    const std::int64_t end = start + static_cast<std::int64_t>(count);
    // Readers that find a slot claimed for rewriting while they read it throw the value away.
    claimed_.store(end, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (std::size_t i = 0; i < count; ++i)
        slots_[static_cast<std::size_t>((start + static_cast<std::int64_t>(i)) & (CAPACITY - 1))]
            .store(samples[i], std::memory_order_relaxed);
    written_.store(end, std::memory_order_release);
    // The chunk's last sample was taken at its arrival, at the earliest.
    updateTiming({end - 1, arrivalNs - sampleOffsetNs(end - 1, rateHz_)}, arrivalNs);
    lastArrival_.store(arrivalNs, std::memory_order_release);
}

void CaptureRing::countLoss(double lostNs) {
    lostNs_.fetch_add(std::llround(lostNs), std::memory_order_relaxed);
    losses_.fetch_add(1, std::memory_order_release);
}

void CaptureRing::updateTiming(const Point& point, std::int64_t arrivalNs) {
    const std::int64_t last = lastArrival_.load(std::memory_order_relaxed);
    const std::int64_t stallNs = std::max(STALL_NS, 4 * sampleOffsetNs(chunkSamples_, rateHz_));
    if (last == NO_EPOCH || arrivalNs - last > stallNs) {
        // The first chunk, or the first after a pause: the line starts again from it, with the
        // drift of the device's clock kept. Samples lost in the pause show once the arrivals
        // have settled, at the end of this quarter second.
        checkLossAfterPause_ = lineEpochNs_ != NO_EPOCH;
        epochBeforePauseNs_ = lineEpochNs_;
        historySize_ = 0;
        bucketMin_ = point;
        bucketStartNs_ = arrivalNs;
        lineEpochNs_ = std::llround(static_cast<double>(point.estimateNs) -
                                    driftNsPerSample_ * static_cast<double>(point.index));
        publish();
        return;
    }
    if (arrivalNs - bucketStartNs_ >= BUCKET_NS) {
        closeBucket();
        bucketMin_ = point;
        bucketStartNs_ = arrivalNs;
    } else if (point.estimateNs < bucketMin_.estimateNs) {
        bucketMin_ = point;
    }
    // An arrival below the line moves it down at once: the line stays under every arrival.
    if (static_cast<double>(point.estimateNs) < lineAt(point.index)) {
        lineEpochNs_ = std::llround(static_cast<double>(point.estimateNs) -
                                    driftNsPerSample_ * static_cast<double>(point.index));
        publish();
    }
}

void CaptureRing::closeBucket() {
    const Point point = bucketMin_;
    if (checkLossAfterPause_) {
        checkLossAfterPause_ = false;
        const double before = static_cast<double>(epochBeforePauseNs_) +
                              driftNsPerSample_ * static_cast<double>(point.index);
        if (static_cast<double>(point.estimateNs) - before > LOSS_NS)
            countLoss(static_cast<double>(point.estimateNs) - before);
    } else if (historySize_ > 0) {
        // A step in the arrivals: later, samples were lost on the way; earlier, the first
        // arrivals were slow. Either way the old quarter seconds no longer describe the stream.
        const double step = static_cast<double>(point.estimateNs) - lineAt(point.index);
        if (step > LOSS_NS) countLoss(step);
        if (std::abs(step) > LOSS_NS) historySize_ = 0;
    }
    if (historySize_ == BUCKETS) {
        std::move(history_.begin() + 1, history_.end(), history_.begin());
        --historySize_;
    }
    history_[static_cast<std::size_t>(historySize_++)] = point;

    if (historySize_ >= 3) {
        // The slope of the earliest arrivals against the sample count: the device's clock.
        double meanIndex = 0, meanEstimate = 0;
        for (int i = 0; i < historySize_; ++i) {
            meanIndex += static_cast<double>(history_[static_cast<std::size_t>(i)].index);
            meanEstimate += static_cast<double>(history_[static_cast<std::size_t>(i)].estimateNs);
        }
        meanIndex /= historySize_;
        meanEstimate /= historySize_;
        double covariance = 0, variance = 0;
        for (int i = 0; i < historySize_; ++i) {
            const double di =
                static_cast<double>(history_[static_cast<std::size_t>(i)].index) - meanIndex;
            covariance +=
                di * (static_cast<double>(history_[static_cast<std::size_t>(i)].estimateNs) -
                      meanEstimate);
            variance += di * di;
        }
        const double limit = MAX_DRIFT * 1e9 / rateHz_;
        if (variance > 0) driftNsPerSample_ = std::clamp(covariance / variance, -limit, limit);
    }
    double epoch = static_cast<double>(point.estimateNs) -
                   driftNsPerSample_ * static_cast<double>(point.index);
    for (int i = 0; i < historySize_; ++i) {
        const Point& p = history_[static_cast<std::size_t>(i)];
        epoch = std::min(epoch, static_cast<double>(p.estimateNs) -
                                    driftNsPerSample_ * static_cast<double>(p.index));
    }
    lineEpochNs_ = std::llround(epoch);
    publish();
}

}  // namespace pk7
