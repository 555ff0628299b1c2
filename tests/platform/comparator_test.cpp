// The software interface box: the comparator against a table of synthesized signals (rising
// edges per window), hysteresis on a noisy tone, and the CTS line it drives.
#include "platform/box/comparator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/support/signals.h"

namespace pk7 {
namespace {

using test::addEcho;
using test::addNoise;
using test::addTone;
using test::silence;

// Rising edges of the comparator in each window of `windowS` seconds.
std::vector<std::int64_t> edgesPerWindow(const std::vector<float>& samples, int rateHz,
                                         double windowS,
                                         float switchLevel = COMPARATOR_SWITCH_LEVEL) {
    AudioComparator comparator(rateHz, switchLevel);
    const auto window = static_cast<std::size_t>(std::llround(windowS * rateHz));
    std::vector<std::int64_t> out;
    for (std::size_t start = 0; start + window <= samples.size(); start += window)
        out.push_back(countComparatorEdges(comparator, std::span(samples).subspan(start, window)));
    return out;
}

constexpr int DONT_CARE = -1;

// The probability that one gaussian sample of deviation sigma lies above h.
double tail(double h, double sigma) {
    return 0.5 * std::erfc(h / (sigma * std::sqrt(2.0)));
}

TEST(AudioComparator, EdgesPerWindowFollowTheSignal) {
    struct Case {
        const char* name;
        int rateHz;
        std::function<std::vector<float>(int rate)> signal;  // one second
        std::vector<int> expected;                           // per 0.1 s window
        double tolerance;                                    // relative, per window
    };
    const std::vector<int> hundred(10, 100);
    // Independent samples cross a hysteresis band of +-h with probability tail(h) each way, so
    // the output rises tail(h) / 2 times per sample.
    const int noiseEdges =
        static_cast<int>(std::lround(4800 * tail(COMPARATOR_SWITCH_LEVEL, 0.1) / 2));
    const Case cases[] = {
        {"1 kHz at half scale", 48000,
         [](int rate) {
             auto s = silence(1, rate);
             addTone(s, rate, 1000, 0.5);
             return s;
         },
         hundred, 0},
        {"1 kHz just above the threshold", 48000,
         [](int rate) {
             auto s = silence(1, rate);
             addTone(s, rate, 1000, 0.05);
             return s;
         },
         hundred, 0},
        {"1 kHz near full scale", 48000,
         [](int rate) {
             auto s = silence(1, rate);
             addTone(s, rate, 1000, 0.95);
             return s;
         },
         hundred, 0},
        {"1 kHz below the threshold gives nothing", 48000,
         [](int rate) {
             auto s = silence(1, rate);
             addTone(s, rate, 1000, 0.015);
             return s;
         },
         std::vector<int>(10, 0), 0},
        {"440 Hz at 8 kHz sampling", 8000,
         [](int rate) {
             auto s = silence(1, rate);
             addTone(s, rate, 440, 0.3);
             return s;
         },
         std::vector<int>(10, 44), 0},
        {"2 kHz at 8 kHz sampling (four samples a period)", 8000,
         [](int rate) {
             auto s = silence(1, rate);
             addTone(s, rate, 2000, 0.3, 0, 1e30, 0.3);
             return s;
         },
         std::vector<int>(10, 200), 0},
        {"a DC offset is coupled away",
         48000,
         [](int rate) {
             auto s = silence(1, rate);
             addTone(s, rate, 1000, 0.3);
             for (float& v : s) v += 0.25f;
             return s;
         },
         {DONT_CARE, 100, 100, 100, 100, 100, 100, 100, 100, 100},
         0},
        {"silence", 48000, [](int rate) { return silence(1, rate); }, std::vector<int>(10, 0), 0},
        {"noise gives its crossing rate", 48000,
         [](int rate) {
             auto s = silence(1, rate);
             addNoise(s, 0.1, 7);
             return s;
         },
         std::vector<int>(10, noiseEdges), 0.1},
        {"noise far below the threshold gives nothing", 48000,
         [](int rate) {
             auto s = silence(1, rate);
             addNoise(s, 0.002, 8);
             return s;
         },
         std::vector<int>(10, 0), 0},
        {"a tone burst",
         48000,
         [](int rate) {
             auto s = silence(1, rate);
             addTone(s, rate, 1000, 0.4, 0.3, 0.4);
             return s;
         },
         {0, 0, 0, 100, 100, 100, 100, 0, 0, 0},
         0},
        {"an echo over noise takes the rate from the noise's to the tone's",
         48000,
         [](int rate) {
             auto s = silence(1, rate);
             addNoise(s, 0.05, 9);
             addTone(s, rate, 1000, 0.6, 0.3, 0.4);
             return s;
         },
         {DONT_CARE, DONT_CARE, DONT_CARE, 100, 100, 100, 100, DONT_CARE, DONT_CARE, DONT_CARE},
         0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> samples = c.signal(c.rateHz);
        const std::vector<std::int64_t> got = edgesPerWindow(samples, c.rateHz, 0.1);
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t w = 0; w < got.size(); ++w) {
            if (c.expected[w] == DONT_CARE) continue;
            EXPECT_NEAR(static_cast<double>(got[w]), c.expected[w], c.tolerance * c.expected[w])
                << "window " << w;
        }
    }
}

TEST(AudioComparator, NoiseRateFollowsTheLevelAgainstTheThreshold) {
    // Over ten seconds the crossing rate of white noise is the two-state chain's, closely; a
    // weaker signal gives fewer edges, which is what setting the receiver's level changes.
    const int rate = 48000;
    double previous = 1e30;
    for (double sigma : {0.2, 0.1, 0.05, 0.02, 0.01}) {
        SCOPED_TRACE(sigma);
        auto s = silence(10, rate);
        addNoise(s, sigma, 11);
        AudioComparator comparator(rate);
        const double got = static_cast<double>(countComparatorEdges(comparator, s));
        const double expected = 10.0 * rate * tail(COMPARATOR_SWITCH_LEVEL, sigma) / 2;
        EXPECT_NEAR(got, expected, 0.03 * expected + 3);
        EXPECT_LT(got, previous);
        previous = got;
    }
}

TEST(AudioComparator, HysteresisKeepsNoiseOnASteadyToneFromAddingEdges) {
    // A slow tone crosses zero gently, so noise makes a comparator without hysteresis chatter.
    const int rate = 48000;
    auto s = silence(2, rate);
    addTone(s, rate, 100, 0.5);
    addNoise(s, 0.008, 12);

    AudioComparator withHysteresis(rate);
    EXPECT_EQ(countComparatorEdges(withHysteresis, s), 200);

    AudioComparator without(rate, 0.0f);
    EXPECT_GT(countComparatorEdges(without, s), 300) << "without hysteresis";
}

TEST(AudioComparator, EchoEnvelopeRaisesTheRateForItsDuration) {
    // A steady 1 kHz tone with noise, and an echo at 2 kHz stronger than the tone: the rate
    // doubles while the echo dominates and comes back once it has decayed.
    const int rate = 8000;
    auto s = silence(4, rate);
    addTone(s, rate, 1000, 0.3);
    addNoise(s, 0.01, 13);
    addEcho(s, rate, 2000, 0.8, 1.0, 1.0, 0.3);
    const std::vector<std::int64_t> got = edgesPerWindow(s, rate, 0.1);
    for (int w = 0; w < 10; ++w) EXPECT_EQ(got[w], 100) << "window " << w;
    for (int w = 11; w < 20; ++w) EXPECT_NEAR(got[w], 200, 4) << "window " << w;
    for (int w = 32; w < 40; ++w) EXPECT_EQ(got[w], 100) << "window " << w;
}

TEST(ComparatorLine, CtsFollowsThePoweredComparatorAndEveryChangeSetsDelta) {
    ComparatorLine line;
    line.follow(true);
    EXPECT_EQ(line.status, 0) << "unpowered: CTS low";
    line.setPowered(true);
    EXPECT_EQ(line.status, RISING_EDGE_STATUS) << "powered while the comparator is high";
    line.status &= MSR_LEVELS;  // a read
    line.follow(true);
    EXPECT_EQ(line.status, MSR_CTS) << "no change, no delta";
    line.follow(false);
    EXPECT_EQ(line.status, MSR_DELTA_CTS);
    line.follow(true);
    EXPECT_EQ(line.status, RISING_EDGE_STATUS) << "a pulse between reads ends high: one edge";
    line.status &= MSR_LEVELS;
    line.setPowered(false);
    EXPECT_EQ(line.status, MSR_DELTA_CTS) << "switching off drops CTS";
    line.status &= MSR_LEVELS;
    line.follow(false);
    line.follow(true);
    EXPECT_EQ(line.status, 0) << "unpowered, the comparator moves nothing";
}

TEST(SampleTiming, OffsetsAndIndexesAreExactForLongRuns) {
    EXPECT_EQ(sampleOffsetNs(0, 48000), 0);
    EXPECT_EQ(sampleOffsetNs(1, 48000), 20833);
    EXPECT_EQ(sampleOffsetNs(48000, 48000), 1'000'000'000);
    EXPECT_EQ(sampleOffsetNs(3, 44100), 68027);
    // A year of samples at 192 kHz does not overflow.
    const std::int64_t year = 365LL * 86400 * 192000;
    EXPECT_EQ(sampleOffsetNs(year, 192000), 365LL * 86400 * 1'000'000'000);
    for (std::int64_t index : {0LL, 1LL, 2LL, 47999LL, 48000LL, 123456789LL}) {
        EXPECT_EQ(sampleIndexAtOrAfter(sampleOffsetNs(index, 48000), 48000), index);
        EXPECT_EQ(sampleIndexAtOrAfter(sampleOffsetNs(index, 48000) + 1, 48000), index + 1);
    }
    EXPECT_EQ(sampleIndexAtOrAfter(-5, 48000), 0);
}

// A software box over a list of samples, a sample every `gapNs`: played one by one, or in
// blocks that stop at `holdBack` (a sample not at hand yet), where playUntil goes on.
class ListedBox {
  public:
    ListedBox(std::vector<float> samples, std::int64_t gapNs, std::int64_t readNs)
        : samples_(std::move(samples)),
          gapNs_(gapNs),
          comparator_(1e9 / static_cast<double>(gapNs)) {
        sampled_.readNs = readNs;
        sampled_.nextSampleNs = 0;
        sampled_.line.setPowered(true);
    }
    SampledLine& sampledLine() { return sampled_; }
    void playUntil(std::int64_t timeNs) {
        while (sampled_.nextSampleNs <= timeNs) {
            if (index_ == samples_.size()) {
                sampled_.nextSampleNs = NEVER_NS;
                return;
            }
            sampled_.line.follow(comparator_.feed(samples_[index_++]));
            sampled_.nextSampleNs = static_cast<std::int64_t>(index_) * gapNs_;
        }
    }
    std::int64_t playRisesUntil(std::int64_t timeNs) {
        std::int64_t rises = 0;
        while (sampled_.nextSampleNs <= timeNs && index_ < std::min(holdBack, samples_.size())) {
            rises += comparator_.feedBlock(std::span(samples_).subspan(index_++, 1));
            sampled_.nextSampleNs =
                index_ == samples_.size() ? NEVER_NS : static_cast<std::int64_t>(index_) * gapNs_;
        }
        sampled_.line.follow(comparator_.high());
        sampled_.line.status &= MSR_LEVELS;
        return rises;
    }
    std::int64_t shortestSampleGapNs() const { return gapNs_; }
    std::size_t played() const { return index_; }
    std::size_t holdBack = SIZE_MAX;

  private:
    std::vector<float> samples_;
    std::int64_t gapNs_;
    AudioComparator comparator_;
    SampledLine sampled_;
    std::size_t index_ = 0;
};
static_assert(BlockPlayedBox<ListedBox>);
static_assert(!TimedSoftwareBox<ListedBox>, "the reader does not time a box without a clock");

// A window of the reader taken as blocks gives what its reads one by one give, wherever the
// box's block stops and the reads go on.
TEST(LineReader, AWindowInBlocksCountsWhatItsReadsOneByOneCount) {
    auto samples = silence(1, 8000);
    addTone(samples, 8000, 900, 0.05);
    addNoise(samples, 0.03, 11);
    // Stretches where every sample switches the comparator: a read that saw two would miss a rise.
    for (std::size_t n = 0; n < samples.size(); ++n)
        if (n % 1000 < 300) samples[n] = n % 2 ? 0.1f : -0.1f;
    const std::int64_t gapNs = 125'000;
    for (const std::int64_t readNs : {20'000, 125'000, 7'000}) {
        for (const std::size_t holdBack : {std::size_t{0}, std::size_t{1}, std::size_t{37},
                                           std::size_t{611}, std::size_t{4000}, SIZE_MAX}) {
            SCOPED_TRACE("reads of " + std::to_string(readNs) + " ns, blocks stop at sample " +
                         std::to_string(holdBack));
            ListedBox inBlocks(samples, gapNs, readNs), oneByOne(samples, gapNs, readNs);
            inBlocks.holdBack = holdBack;
            for (int w = 0; w < 12; ++w) {
                const std::int64_t reads =
                    100'000'000 / readNs + 13 * w;  // 12 of them: past the end
                const std::int64_t counted = LineReader<ListedBox>::countSpan(inBlocks, reads);
                LineReader<ListedBox> reader(oneByOne);
                std::int64_t expected = 0;
                for (std::int64_t r = 0; r < reads; ++r)
                    expected += reader.read() == RISING_EDGE_STATUS ? 1 : 0;
                reader.finish();
                ASSERT_EQ(counted, expected) << "window " << w;
                ASSERT_EQ(inBlocks.sampledLine().nowNs, oneByOne.sampledLine().nowNs);
                ASSERT_EQ(inBlocks.sampledLine().line.status, oneByOne.sampledLine().line.status);
                ASSERT_EQ(inBlocks.played(), oneByOne.played());
            }
            EXPECT_EQ(inBlocks.played(), samples.size());
        }
    }
}

}  // namespace
}  // namespace pk7
