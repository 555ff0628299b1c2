/*
 * Derives the comparator's offset filter from the sample rate and counts rises over a span through
 * feedBlock.
 */
#include "platform/box/comparator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace pk7 {

// At 48000 Hz the share is about 0.00065 a sample.
AudioComparator::AudioComparator(double sampleRateHz, float switchLevel)
    : switchLevel_(switchLevel),
      coupling_(static_cast<float>(
          1 - std::exp(-2 * std::numbers::pi * AC_COUPLING_HZ / std::max(sampleRateHz, 1.0)))) {}

std::int64_t countComparatorEdges(AudioComparator& comparator, std::span<const float> samples) {
    return comparator.feedBlock(samples);
}

}  // namespace pk7
