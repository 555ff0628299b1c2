// The interface box in software: a comparator with hysteresis that turns audio samples into the
// transitions of a CTS line, and that line as the modem status register shows it. The sound-card
// and recording backends feed it; the window loop reads it through LineReader.
#pragma once

#include <algorithm>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ports.h"
#include "platform/private/device_options.h"
#include "platform/private/read_time.h"
#include "platform/services.h"

namespace pk7 {

// Samples are full scale +-1. The output switches high when the input rises above the switch
// level and low when it falls below its negative: noise smaller than that riding on a tone
// cannot add edges, and silence (or a signal below the switch level) gives none.
inline constexpr float COMPARATOR_SWITCH_LEVEL = 0.02f;  // about -34 dB below full scale
// The input is AC coupled like the box's, so a sound card's DC offset does not move the
// switching points.
inline constexpr double AC_COUPLING_HZ = 5;

class AudioComparator {
  public:
    explicit AudioComparator(double sampleRateHz, float switchLevel = COMPARATOR_SWITCH_LEVEL);

    // Takes one sample; returns the output level after it.
    bool feed(float sample) {
        const float input = sample - offset_;
        offset_ += coupling_ * input;
        if (high_) {
            if (input < -switchLevel_) high_ = false;
        } else if (input > switchLevel_) {
            high_ = true;
        }
        return high_;
    }
    // Takes a block of samples with the same arithmetic as feed(), the state kept in
    // registers; returns the low-to-high switches.
    std::int64_t feedBlock(std::span<const float> samples) {
        float offset = offset_;
        bool high = high_;
        std::int64_t rises = 0;
        for (const float sample : samples) {
            const float input = sample - offset;
            offset += coupling_ * input;
            if (high) {
                high = !(input < -switchLevel_);
            } else if (input > switchLevel_) {
                high = true;
                ++rises;
            }
        }
        offset_ = offset;
        high_ = high;
        return rises;
    }
    bool high() const { return high_; }
    float switchLevel() const { return switchLevel_; }

  private:
    float switchLevel_;
    float coupling_;  // share of each sample that moves the offset estimate
    float offset_ = 0;
    bool high_ = false;
};

// Low-to-high switches of the comparator over `samples`.
std::int64_t countComparatorEdges(AudioComparator& comparator, std::span<const float> samples);

// The CTS line the comparator drives: it follows the comparator while the box is powered (DTR
// and RTS both set) and is low otherwise; every change sets delta-CTS until the next read. DSR,
// RI and DCD stay low, so a read after a rising edge is exactly 0x11.
struct ComparatorLine {
    std::uint8_t status = 0;
    bool powered = false;
    bool comparatorHigh = false;

    void follow(bool high) {
        comparatorHigh = high;
        setCts(powered && high);
    }
    void setPowered(bool on) {
        powered = on;
        setCts(on && comparatorHigh);
    }

  private:
    void setCts(bool high) {
        if (((status & MSR_CTS) != 0) == high) return;
        status = static_cast<std::uint8_t>((high ? MSR_CTS : 0) | MSR_DELTA_CTS);
    }
};

inline constexpr std::int64_t NEVER_NS = std::numeric_limits<std::int64_t>::max();

// What the window loop reads of a software box between its samples.
struct SampledLine {
    std::int64_t nowNs = 0;                // the port's time, advanced by each read
    std::int64_t readNs = 1;               // the time of one read
    std::int64_t nextSampleNs = NEVER_NS;  // when the next sample falls due
    ComparatorLine line;

    // The end of a block play through `comparator`: the line at the comparator's level with its
    // change bits clear; returns the block's `rises`, none while the box is unpowered.
    std::int64_t endBlockPlay(const AudioComparator& comparator, std::int64_t rises) {
        line.follow(comparator.high());
        line.status &= MSR_LEVELS;
        return line.powered ? rises : 0;
    }
};

// One step of a block play: the samples of `block` from `pos` on that fall before sample
// `due`, fed through `comparator`; `pos` and the sample index `index` advance past them.
// Returns their rises.
inline std::int64_t feedDueSamples(AudioComparator& comparator, std::span<const float> block,
                                   std::size_t& pos, std::int64_t& index, std::int64_t due) {
    const std::size_t take =
        std::min<std::size_t>(block.size() - pos, static_cast<std::size_t>(due - index));
    const std::int64_t rises = comparator.feedBlock(block.subspan(pos, take));
    pos += take;
    index += static_cast<std::int64_t>(take);
    return rises;
}

// A software box as the window loop reads it: its sampled line, and playUntil(timeNs), which
// feeds every sample due by timeNs through the comparator into the line and leaves
// nextSampleNs after timeNs (NEVER_NS when no sample will come; a later time to look again).
template <class Box>
concept SoftwareBox = requires(Box& box, std::int64_t timeNs) {
    { box.sampledLine() } -> std::same_as<SampledLine&>;
    { box.playUntil(timeNs) } -> std::same_as<void>;
};

// A box that plays its samples in blocks too. playRisesUntil(timeNs) feeds the samples due by
// timeNs that are at hand as a block and returns the rises of the line they drive (none while
// unpowered), the line left at its level with its change bits clear; where a sample is not at
// hand it stops, nextSampleNs at that sample, and playUntil goes on from there.
// shortestSampleGapNs() is the least time between two samples.
template <class Box>
concept BlockPlayedBox = SoftwareBox<Box> &&
    requires(Box& box, const Box& constBox, std::int64_t timeNs) {
    { box.playRisesUntil(timeNs) } -> std::same_as<std::int64_t>;
    { constBox.shortestSampleGapNs() } -> std::same_as<std::int64_t>;
};

// A box whose windows and status reads the reader times: the clock, the ledger of its reads'
// time against the clock, and what happened to its samples said once (sayWhatHappened).
template <class Box>
concept TimedSoftwareBox = SoftwareBox<Box> && requires(Box& box) {
    { box.clock() } -> std::same_as<Clock&>;
    { box.readTime() } -> std::same_as<ReadTimeLedger&>;
    { box.sayWhatHappened() } -> std::same_as<void>;
};

// The window loop's reader of a software box. The port's time, the time its next sample falls
// due and the status stay in the reader (registers, in the loop); a read is an add, a compare
// and a mask unless a sample fell due, when the box plays its samples up to the read's time.
template <SoftwareBox Box>
class LineReader {
  public:
    // One sampling window of `box`. Live, it first sleeps through the window's span, from the
    // clock's present (after a wait cut short the samples are ahead of the clock), while the
    // samples arrive; then the span is counted from them exactly as on the virtual PC.
    static std::int64_t countWindow(Box& box, std::int64_t reads) requires TimedSoftwareBox<Box> {
        if (reads <= 0) return 0;
        catchUpWithClock(box);
        sleepThroughLive(box, reads * box.sampledLine().readNs);
        const std::int64_t count = countSpan(box, reads);
        reportReadTime(box);
        box.sayWhatHappened();
        return count;
    }
    // One status read of `box`, taking its read time live.
    static std::uint8_t readStatus(Box& box) requires TimedSoftwareBox<Box> {
        catchUpWithClock(box);
        sleepThroughLive(box, box.sampledLine().readNs);
        LineReader reader(box);
        const std::uint8_t status = reader.read();
        reader.finish();
        reportReadTime(box);
        box.sayWhatHappened();
        return status;
    }
    // The clock time spent elsewhere since the box's last read (pauses, input polls), lived
    // through: its samples of that span are played before the next read.
    static void catchUpWithClock(Box& box) requires TimedSoftwareBox<Box> {
        SampledLine& sampled = box.sampledLine();
        if (const std::int64_t elsewhere = box.readTime().takeTimeElsewhereNs(box.clock())) {
            box.playUntil(sampled.nowNs + elsewhere);
            sampled.nowNs += elsewhere;
        }
    }
    // The window's loop over `reads` reads from the box's present, out of line so that it
    // keeps its registers to itself.
    [[gnu::noinline]] static std::int64_t countSpan(Box& box, std::int64_t reads) {
        LineReader reader(box);
        const std::int64_t count = reader.countInBlocks(reads);
        reader.finish();
        return count;
    }

    explicit LineReader(Box& box)
        : box_(box),
          nowNs_(box.sampledLine().nowNs),
          readNs_(box.sampledLine().readNs),
          nextSampleNs_(box.sampledLine().nextSampleNs),
          status_(box.sampledLine().line.status) {}

    std::uint8_t read() {
        nowNs_ += readNs_;
        if (nowNs_ >= nextSampleNs_) [[unlikely]]
            catchUp();
        const std::uint8_t status = status_;
        status_ &= MSR_LEVELS;
        return status;
    }
    // Hands the reader's state back to the box.
    void finish() {
        box_.sampledLine().nowNs = nowNs_;
        box_.sampledLine().line.status = status_;
    }

  private:
    static void reportReadTime(Box& box) requires TimedSoftwareBox<Box> {
        box.readTime().reportReads(box.clock(), box.sampledLine().nowNs);
    }
    static void sleepThroughLive(Box& box, std::int64_t spanNs) {
        Clock& clock = box.clock();
        if (!clock.isVirtual()) clock.waitUntilUs(clock.elapsedUs() + ceilUs(spanNs));
    }
    // The reads of a window a run at a time: those before the next sample falls due see the
    // line as it stands (the first of them its change bits, the rest the bare level), so they
    // are counted in one step; the read at or after a sample's time plays it as read() does.
    std::int64_t countInBlocks(std::int64_t reads) {
        std::int64_t count = 0;
        if constexpr (BlockPlayedBox<Box>) {
            // Reads at least as dense as the samples: after the first, each sample has a read of
            // its own before the next, which sees its change; so the window counts the rises of
            // its samples, taken as a block.
            if (reads > 1 && readNs_ <= box_.shortestSampleGapNs()) {
                if (read() == RISING_EDGE_STATUS) ++count;
                --reads;
                count += playBlock(reads);
                if (reads == 0) return count;
            }
        }
        while (reads > 0) {
            std::int64_t quiet = reads;
            if (nextSampleNs_ != NEVER_NS) {
                // Reads as dense as the samples need no division.
                const std::int64_t ahead = nextSampleNs_ - nowNs_ - 1;
                quiet = ahead < readNs_       ? 0
                        : ahead < 2 * readNs_ ? 1
                                              : std::min(reads, ahead / readNs_);
                quiet = std::min(quiet, reads);
            }
            if (quiet > 0) {
                if (status_ == RISING_EDGE_STATUS) ++count;
                status_ &= MSR_LEVELS;
                nowNs_ += quiet * readNs_;
                reads -= quiet;
                if (reads == 0) break;
            }
            if (read() == RISING_EDGE_STATUS) ++count;
            --reads;
        }
        return count;
    }
    // The next `reads` reads (each sample with a read of its own) as one block: the rises of
    // the samples they see. Where the box stopped at a sample not at hand, the reads before it
    // are taken and the rest left in `reads` for the loop.
    std::int64_t playBlock(std::int64_t& reads) requires BlockPlayedBox<Box> {
        SampledLine& sampled = box_.sampledLine();
        const std::int64_t endNs = nowNs_ + reads * readNs_;
        sampled.line.status = status_;
        const std::int64_t rises = box_.playRisesUntil(endNs);
        nextSampleNs_ = sampled.nextSampleNs;
        status_ = sampled.line.status & MSR_LEVELS;
        // The reads before the first sample still to play saw only what was played.
        std::int64_t taken = reads;
        if (nextSampleNs_ <= endNs)
            taken = std::max<std::int64_t>(0, (nextSampleNs_ - nowNs_ - 1) / readNs_);
        nowNs_ += taken * readNs_;
        reads -= taken;
        return rises;
    }
    void catchUp() {
        SampledLine& sampled = box_.sampledLine();
        sampled.line.status = status_;
        box_.playUntil(nowNs_);
        nextSampleNs_ = sampled.nextSampleNs;
        status_ = sampled.line.status;
    }
    Box& box_;
    std::int64_t nowNs_;
    std::int64_t readNs_;
    std::int64_t nextSampleNs_;
    std::uint8_t status_;
};

inline std::int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The time of sample `index` after sample 0, in nanoseconds, exact for any run length.
constexpr std::int64_t sampleOffsetNs(std::int64_t index, std::int64_t rateHz) {
    return index / rateHz * 1'000'000'000 + index % rateHz * 1'000'000'000 / rateHz;
}
// The offsets of samples 0, 1, 2, ... one step at a time, as sampleOffsetNs gives them, without
// a division a sample: index = seconds * rate + r, and r * 1e9 = whole * rate + rest.
class SampleTimes {
  public:
    SampleTimes() = default;
    SampleTimes(std::int64_t index, std::int64_t rateHz)
        : rateHz_(rateHz),
          stepWhole_(1'000'000'000 / rateHz),
          stepRest_(1'000'000'000 % rateHz),
          seconds_(index / rateHz),
          r_(index % rateHz),
          whole_(r_ * 1'000'000'000 / rateHz),
          rest_(r_ * 1'000'000'000 % rateHz) {}
    std::int64_t offsetNs() const { return seconds_ * 1'000'000'000 + whole_; }
    void next() {
        if (++r_ == rateHz_) {
            ++seconds_;
            r_ = whole_ = rest_ = 0;
            return;
        }
        whole_ += stepWhole_;
        rest_ += stepRest_;
        if (rest_ >= rateHz_) {
            ++whole_;
            rest_ -= rateHz_;
        }
    }

  private:
    std::int64_t rateHz_ = 1, stepWhole_ = 0, stepRest_ = 0;
    std::int64_t seconds_ = 0, r_ = 0, whole_ = 0, rest_ = 0;
};

// The first sample whose offset is at or after `offsetNs` (0 for offsets at or before 0).
constexpr std::int64_t sampleIndexAtOrAfter(std::int64_t offsetNs, std::int64_t rateHz) {
    if (offsetNs <= 0) return 0;
    const std::int64_t seconds = offsetNs / 1'000'000'000;
    const std::int64_t rest = offsetNs % 1'000'000'000;
    return seconds * rateHz + (rest * rateHz + 999'999'999) / 1'000'000'000;
}

}  // namespace pk7
