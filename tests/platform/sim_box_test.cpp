// The simulated interface box: its option list, determinism, power, modes, the virtual time its
// reads take, and echoes that the echo thresholds of a station would count.
#include "platform/box/sim_box.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/port_factory.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/support/test_drive.h"
#include "tests/support/truth.h"

namespace pk7 {
namespace {

// Virtual clocks that start here give repeatable runs. The hour matters as well as the date,
// because with the daily cycle on the echo rate depends on the time of day.
constexpr CivilDateTime AFTERNOON{2004, 1, 5, 14, 0, 0};

// A list that should parse but does not fails the test with the parser's reason, and the run then
// goes on with default settings. A function that returns a value cannot use the ASSERT macros, so
// the fallback keeps the caller from reading an empty optional.
SimBoxSettings parsed(std::string_view option) {
    std::string error;
    auto settings = parseSimSpec(option, error);
    EXPECT_TRUE(settings.has_value()) << option << ": " << error;
    return settings.value_or(SimBoxSettings{});
}

// The flag is set on the parsed settings, so the box differs from the one `parsed` gives for the
// same list in nothing but how a window is played.
SimBoxSettings readByRead(std::string_view option) {
    SimBoxSettings settings = parsed(option);
    settings.readByRead = true;
    return settings;
}

// A powered box on its own virtual clock.
struct PoweredBox {
    explicit PoweredBox(std::string_view option, CivilDateTime start = AFTERNOON)
        : PoweredBox(parsed(option), start) {}
    // Power goes on inside the constructor, so a test that measures time or edges takes its
    // starting value after the box is built.
    explicit PoweredBox(const SimBoxSettings& settings, CivilDateTime start = AFTERNOON)
        : clock(toVirtualTime(start)), box(settings, clock) {
        box.writeModemControl(MODEM_CONTROL_POWER_ON);
    }
    // Plays one window, which also moves the clock on by `reads` times the read time. Counts above
    // 255 come back as 255, so a test that has to account for each edge calls countRisingEdges
    // itself.
    int level(std::int64_t reads) {
        const std::int64_t count = box.countRisingEdges(reads);
        return count > 255 ? 255 : static_cast<int>(count);
    }
    // The windows follow each other without a gap: 600 windows of 6600 reads at 20 us cover 600 x
    // 0.132 s = 79.2 s of box time.
    std::vector<int> levels(int windows, std::int64_t reads) {
        std::vector<int> out;
        for (int i = 0; i < windows; ++i) out.push_back(level(reads));
        return out;
    }
    // The clock has to stay declared before the box. Members are built in this order and destroyed
    // in reverse, so the box gets a finished clock and the clock outlives it.
    VirtualClock clock;
    SimBox box;
};

TEST(SimBoxSpec, EveryKeyIsReadAndDefaultsStand) {
    const SimBoxSettings defaults = parsed("sim");
    EXPECT_EQ(defaults.seed, 1u);
    EXPECT_EQ(defaults.toneHz, 1000);
    EXPECT_EQ(defaults.readUs, 20);
    EXPECT_EQ(defaults.echoesPerHour, 30);
    EXPECT_TRUE(defaults.daily);
    EXPECT_EQ(defaults.mode, SimBoxMode::Box);

    // The seed is 2^64 - 1, the largest 64-bit value, which a detour through a signed integer or a
    // double would not keep. 2500.5 and 2.5 have exact binary forms, so they can be compared for
    // equality.
    const SimBoxSettings all =
        parsed("sim:seed=18446744073709551615,tone=2500.5,read=2.5,echoes=0,daily=off,mode=weak");
    EXPECT_EQ(all.seed, 18446744073709551615u);
    EXPECT_EQ(all.toneHz, 2500.5);
    EXPECT_EQ(all.readUs, 2.5);
    EXPECT_EQ(all.echoesPerHour, 0);
    EXPECT_FALSE(all.daily);
    EXPECT_EQ(all.mode, SimBoxMode::Weak);

    // Blanks around the key and the value are dropped.
    EXPECT_EQ(parsed("sim: mode = saturate ").mode, SimBoxMode::Saturate);
    EXPECT_EQ(parsed("sim:mode=dsr").mode, SimBoxMode::Dsr);
    EXPECT_EQ(parsed("sim:mode=none").mode, SimBoxMode::None);
    EXPECT_EQ(parsed("sim:mode=box,daily=on").mode, SimBoxMode::Box);
}

TEST(SimBoxSpec, MalformedListsAreRefusedWithTheReason) {
    // A case gives only a fragment of the message, so the rest of the wording can change without
    // touching the table.
    struct Case {
        const char* option;
        const char* reasonPart;
    };
    // Some entries pass a careless check: "nan" is not caught by a test for `<= 0`, since
    // comparisons with NaN are false, "12abc" starts with a valid number, and "simulated" starts
    // with "sim" but is not followed by a colon.
    const Case cases[] = {
        {"sim:colour=red", "unknown key 'colour'"},
        {"sim:tone", "'tone' is not key=value"},
        {"sim:tone=", "tone needs"},
        {"sim:tone=0", "tone needs"},
        {"sim:tone=-5", "tone needs"},
        {"sim:tone=12abc", "not '12abc'"},
        {"sim:tone=nan", "tone needs"},
        {"sim:read=0", "read needs"},
        {"sim:echoes=-1", "echoes needs"},
        {"sim:seed=-1", "seed needs"},
        {"sim:seed=1.5", "seed needs"},
        {"sim:daily=yes", "daily is on or off"},
        {"sim:mode=loud", "mode is box, none, dsr, saturate or weak"},
        {"sim:seed=1,,tone=5", "empty item"},
        {"sim:seed=1,", "empty item"},
        {"sim:seed=1,seed=2", "'seed' given twice"},
        {"sim:truth=", "truth needs a file name"},
        {"simulated", "not a simulated box"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // A fresh string for each case, so a message left by the case before cannot satisfy the
        // search below.
        std::string error;
        EXPECT_FALSE(parseSimSpec(c.option, error).has_value());
        EXPECT_NE(error.find(c.reasonPart), std::string::npos) << error;
    }
}

TEST(SimBox, SameSeedGivesTheSameLevelsAndAnotherSeedOthers) {
    PoweredBox a("sim:seed=7,echoes=600");
    PoweredBox b("sim:seed=7,echoes=600");
    PoweredBox c("sim:seed=8,echoes=600");
    // Each box has its own clock, so playing `a` to its end first does not shift what `b` and `c`
    // produce.
    const auto levelsA = a.levels(600, 6600);
    EXPECT_EQ(levelsA, b.levels(600, 6600));
    EXPECT_NE(levelsA, c.levels(600, 6600));
    EXPECT_EQ(a.clock.now(), b.clock.now());
}

TEST(SimBox, EachReadAdvancesTheVirtualClockByTheReadTime) {
    PoweredBox box("sim:read=2.5");
    const VirtualTimeUs start = box.clock.now();
    box.level(1000);  // 2500 us
    EXPECT_EQ(box.clock.now() - start, 2500);
    box.level(3);  // 7.5 us: 7 now, the half carried
    box.level(1);  // 2.5 us more: 10 in all
    EXPECT_EQ(box.clock.now() - start, 2510);
    // A single status read costs the same 2.5 us as a counted one: two of them bring 2510 to 2515.
    // A window of zero reads then returns 0 and leaves the clock alone.
    box.box.readModemStatus();
    box.box.readModemStatus();
    EXPECT_EQ(box.clock.now() - start, 2515);
    EXPECT_EQ(box.box.countRisingEdges(0), 0);
    EXPECT_EQ(box.clock.now() - start, 2515);
}

TEST(SimBox, SteadyToneGivesItsRateTimesTheWindowLength) {
    // 6600 reads of 20 us: 0.132 s, 132 edges at 1000 per second.
    PoweredBox box("sim:echoes=0");
    const auto levels = box.levels(500, 6600);
    double sum = 0;
    for (int level : levels) {
        sum += level;
        EXPECT_GT(level, 110);  // receiver noise, never an echo
        EXPECT_LT(level, 155);
    }
    // One window may stray by some 20 edges, but the mean of 500 has to stay within 3 of the
    // nominal 132.
    EXPECT_NEAR(sum / static_cast<double>(levels.size()), 132, 3);
    // Not a flat line: a receiver's trace moves.
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()) -
                  *std::min_element(levels.begin(), levels.end()),
              5);
}

TEST(SimBox, EdgesFollowEmulatedTimeAcrossPausesAndLongIdleGaps) {
    PoweredBox box("sim:echoes=0");
    box.clock.pauseMs(1000);
    const int afterPause = box.level(6600);
    EXPECT_NEAR(afterPause, 132, 25);
    // At 1000 edges per second this gap stands for about 10.8 million edges.
    box.clock.pauseMs(3 * 3600 * 1000);  // a dialog left open for three hours
    // Real time, not the box's clock. It is taken after the pause, so it measures what the next
    // window spends on catching up.
    const auto started = std::chrono::steady_clock::now();
    const int afterGap = box.level(6600);
    EXPECT_NEAR(afterGap, 132, 25);
    // The gap is skipped over, not played out edge by edge.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
}

TEST(SimBox, UnpoweredBoxGivesNoEdges) {
    VirtualClock clock(toVirtualTime(AFTERNOON));
    // Saturate mode gives an edge on each read once powered, so a zero count here can only come
    // from the missing supply.
    SimBox box(parsed("sim:mode=saturate"), clock);
    clock.pauseMs(5);
    EXPECT_EQ(box.countRisingEdges(10000), 0);  // never powered
    EXPECT_EQ(box.readModemStatus(), 0);

    for (std::uint8_t control : {0x00, 0x01, 0x02, 0x08, 0x09}) {  // DTR or RTS alone is not enough
        box.writeModemControl(control);
        EXPECT_EQ(box.countRisingEdges(10000), 0) << int(control);
    }

    box.writeModemControl(0x0B);  // DTR, RTS and OUT2
    EXPECT_EQ(box.countRisingEdges(300), 300);
    box.writeModemControl(MODEM_CONTROL_POWER_OFF);
    // This has to be the first read after the power goes off. A read clears the change bit, and
    // counting reads the status too, so the drop of CTS would no longer show after the count
    // below.
    EXPECT_EQ(box.readModemStatus(), MSR_DELTA_CTS);  // CTS dropped with the supply
    EXPECT_EQ(box.countRisingEdges(10000), 0);
    EXPECT_EQ(box.readModemStatus() & MSR_LEVELS, 0);

    PoweredBox normal("sim");
    normal.box.writeModemControl(MODEM_CONTROL_POWER_OFF);
    // Takes the change that the power-off left behind, so the long count starts from a settled
    // status.
    normal.box.readModemStatus();
    EXPECT_EQ(normal.box.countRisingEdges(100000), 0);
    // The 100000 reads without power lasted 2 s. The first window after power returns holds the
    // usual 132 or so, with no backlog from that time.
    normal.box.writeModemControl(MODEM_CONTROL_POWER_ON);
    EXPECT_NEAR(normal.level(6600), 132, 25);
}

TEST(SimBox, StatusBehavesLikeAModemStatusRegister) {
    // At 1000 edges per second and 20 us reads, a change shows on exactly one read and the
    // next read has the change bit clear.
    PoweredBox box("sim:echoes=0");
    int rising = 0, falling = 0;
    // The first read gives the level to compare with, and also clears any change pending since
    // power-on.
    std::uint8_t previous = box.box.readModemStatus();
    for (int i = 0; i < 20000; ++i) {
        const std::uint8_t status = box.box.readModemStatus();
        // 0xEE is the complement of 0x11, the CTS level (0x10) together with its change bit
        // (0x01).
        ASSERT_EQ(status & 0xEE, 0) << "only CTS and its change bit move";
        if (status & MSR_DELTA_CTS) {
            EXPECT_NE(status & MSR_CTS, previous & MSR_CTS);
            (status & MSR_CTS ? rising : falling)++;
        } else {
            EXPECT_EQ(status & MSR_CTS, previous & MSR_CTS);
        }
        previous = status;
    }
    EXPECT_NEAR(rising, 400, 30);  // 0.4 s
    // Rising and falling edges alternate, so their counts differ by at most one, whichever comes
    // first in the run.
    EXPECT_NEAR(falling, rising, 1);
}

TEST(SimBox, ModesReachTheirFailurePaths) {
    {
        SCOPED_TRACE("none: the status never shows a CTS change");
        PoweredBox box("sim:mode=none");
        for (int i = 0; i < 50000; ++i) ASSERT_EQ(box.box.readModemStatus(), 0);
        EXPECT_EQ(box.level(60000), 0);
    }
    {
        SCOPED_TRACE("dsr: DSR held high, CTS still moving, never exactly 0x11");
        // A rising edge reads as 0x31 here: 0x11 with the DSR bit 0x20 added. The loop sees over
        // 900 such changes in 1 s, yet the window below counts 0, because an edge counts only when
        // the whole status equals 0x11.
        PoweredBox box("sim:mode=dsr");
        int changes = 0;
        for (int i = 0; i < 50000; ++i) {
            const std::uint8_t status = box.box.readModemStatus();
            ASSERT_NE(status, RISING_EDGE_STATUS);
            ASSERT_TRUE(status & MSR_DSR);
            if (status == (MSR_DSR | MSR_CTS | MSR_DELTA_CTS)) ++changes;
        }
        EXPECT_GT(changes, 900);
        EXPECT_EQ(box.level(6600), 0);
    }
    {
        SCOPED_TRACE("saturate: every read a fresh rising edge");
        PoweredBox box("sim:mode=saturate");
        // 128 reads give 128 edges. 6600 reads would give 6600, which `level` cuts to 255.
        EXPECT_EQ(box.level(128), 128);
        EXPECT_EQ(box.level(6600), 255);
    }
    {
        SCOPED_TRACE("weak: the largest window holds far fewer than 125 edges");
        PoweredBox box("sim:mode=weak");
        for (int level : box.levels(60, 60000)) EXPECT_LT(level, 50);
    }
    {
        SCOPED_TRACE("weak with a slow bus: the limit is in reads, not seconds");
        // A window of 60000 reads lasts 12 s at 200 us instead of 1.2 s at 20 us. A limit per
        // second would let ten times as many edges through.
        PoweredBox box("sim:mode=weak,read=200");
        for (int level : box.levels(10, 60000)) EXPECT_LT(level, 50);
    }
}

// Echoes as a station's echo test finds them: a level at or beyond 70 from the scan's mean,
// with a dead time of 10 points.
struct EchoCount {
    // Each echo is counted once as raising or lowering, by the side of its first point, so the two
    // add up to `echoes`.
    int echoes = 0, raising = 0, lowering = 0;
    int longestRun = 0;  // consecutive points outside the band
};

// The reference is 132 for the first 255 points, so a level of 202 or more, or of 62 or less, lies
// outside the band. From then on it is the mean of the 255 points before, echoes included, renewed
// every 255 points.
EchoCount countEchoes(const std::vector<int>& levels) {
    EchoCount out;
    int reference = 132;
    int deadTime = 0, run = 0;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (i > 0 && i % 255 == 0) {
            double sum = 0;
            for (std::size_t k = i - 255; k < i; ++k) sum += levels[k];
            reference = static_cast<int>(std::lround(sum / 255));
        }
        const bool high = levels[i] >= reference + 70;
        const bool low = levels[i] <= reference - 70;
        if (high || low) {
            // Each point outside the band sets the dead time back to 10, so a new echo needs ten
            // points in a row inside the band first. After nine, one is left, and the next outside
            // point still belongs to the old echo.
            if (deadTime == 0) {
                ++out.echoes;
                ++(high ? out.raising : out.lowering);
            }
            deadTime = 10;
            out.longestRun = std::max(out.longestRun, ++run);
        } else {
            run = 0;
            if (deadTime > 0) --deadTime;
        }
    }
    return out;
}

TEST(SimBox, DefaultBoxGivesADemoSeveralCountedEchoesAnHour) {
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        PoweredBox box("sim:daily=off,seed=" + std::to_string(seed));
        // 27272 windows of 0.132 s make 3599.9 s.
        const EchoCount count = countEchoes(box.levels(27272, 6600));  // one hour
        EXPECT_GE(count.echoes, 4);
        EXPECT_LE(count.echoes, 30);  // echoes, not a noisy band
        // The box starts about 30 echoes in the hour. The test asks for fewer counted ones, since
        // an echo that moves the level by less than 70 is started but not counted.
        EXPECT_GE(box.box.echoesStarted(), 15);
        EXPECT_LE(box.box.echoesStarted(), 50);
    }
}

TEST(SimBox, EchoesAreMostlyShortSomeLongAndGoBothWays) {
    PoweredBox box("sim:echoes=600,daily=off,seed=5");
    const EchoCount count = countEchoes(box.levels(9000, 6600));  // 20 minutes
    EXPECT_GT(count.echoes, 50);
    EXPECT_GT(count.raising, count.lowering);
    EXPECT_GE(count.lowering, 3);
    // Eight points of 0.132 s are 1.06 s.
    EXPECT_GE(count.longestRun, 8);  // an overdense echo over a second long
}

TEST(SimBox, EchoRateFollowsTheDailyCycleOfTheClock) {
    // A slow bus and a low tone keep an hour of box time cheap; echo arrivals do not depend
    // on either. 600 per hour become about 1020 near 06 h and 180 near 18 h.
    auto echoesInAnHour = [](const std::string& option, int hour) {
        // Starting at half past puts the hour around the peak or the trough: hour 5 runs from
        // 05:30 to 06:30, hour 17 from 17:30 to 18:30. The expected values are averages over that
        // span, so they lie a little inside the extremes.
        PoweredBox box(option, CivilDateTime{2004, 1, 5, hour, 30, 0});
        for (int i = 0; i < 3600; ++i) box.level(1000);  // one second each
        return box.box.echoesStarted();
    };
    const std::string daily = "sim:echoes=600,seed=9,read=1000,tone=100";
    const std::int64_t morning = echoesInAnHour(daily, 5);
    const std::int64_t evening = echoesInAnHour(daily, 17);
    EXPECT_NEAR(morning, 1000, 150);
    EXPECT_NEAR(evening, 190, 60);
    EXPECT_NEAR(echoesInAnHour(daily + ",daily=off", 17), 600, 100);
}

struct LevelFigures {
    double mean = 0, spread = 0;
    EchoCount echoes;
};

// Needs at least one level, as it divides by their number. The spread is the standard deviation
// over all points, which takes a second pass because the mean must be known first.
LevelFigures figuresOf(const std::vector<int>& levels) {
    LevelFigures out;
    for (int level : levels) out.mean += level;
    out.mean /= static_cast<double>(levels.size());
    for (int level : levels) out.spread += (level - out.mean) * (level - out.mean);
    out.spread = std::sqrt(out.spread / static_cast<double>(levels.size()));
    out.echoes = countEchoes(levels);
    return out;
}

// A virtual window is counted in one step from the box's edge process. The same box read one
// read at a time must give a trace of the same level, noise and echoes, and in both every
// edge the box made is counted.
TEST(SimBox, WholeWindowsGiveTheTraceOfReadsOneByOne) {
    struct Case {
        const char* option;
        std::int64_t reads;
        int windows;  // for each of three seeds: echoes vary much from one run to another
    };
    // The reads fit the tone: 20000 reads of 20 us last 0.4 s, which is 120 edges at 300 per
    // second. Weak levels lie under the first reference's lower bound of 62, so countEchoes sees
    // one long lowering echo at the start of both traces, and the comparison still holds.
    const Case cases[] = {
        {"sim:echoes=0", 6600, 2000},
        {"sim:echoes=600,daily=off", 6600, 9000},
        {"sim:tone=300,echoes=0", 20000, 1000},
        {"sim:mode=weak,echoes=0", 60000, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        std::vector<int> wholeLevels, singleLevels;
        for (int seed = 1; seed <= 3; ++seed) {
            // The seed is appended as a further item, so each option in the table must already
            // hold one after "sim:" and must not name a seed, which would then be given twice and
            // refused.
            const std::string option = std::string(c.option) + ",seed=" + std::to_string(seed);
            PoweredBox whole(option);
            PoweredBox single(readByRead(option));
            // Taken after power-on, so edges made before the first window do not upset the balance
            // checked below.
            const std::int64_t wholeBefore = whole.box.risingEdgesProduced();
            const std::int64_t singleBefore = single.box.risingEdgesProduced();
            std::int64_t wholeCounted = 0, singleCounted = 0;
            for (int w = 0; w < c.windows; ++w) {
                // The raw count, not `level`: a window cut to 255 would no longer add up to the
                // edges the box produced. The cut is applied only to the values kept for the
                // trace.
                const std::int64_t a = whole.box.countRisingEdges(c.reads);
                const std::int64_t b = single.box.countRisingEdges(c.reads);
                wholeCounted += a;
                singleCounted += b;
                wholeLevels.push_back(static_cast<int>(std::min<std::int64_t>(a, 255)));
                singleLevels.push_back(static_cast<int>(std::min<std::int64_t>(b, 255)));
            }
            // Both ways of playing a window must spend the same time, or the two boxes would drift
            // apart and later windows would cover different stretches.
            EXPECT_EQ(whole.clock.now(), single.clock.now());
            EXPECT_EQ(wholeCounted, whole.box.risingEdgesProduced() - wholeBefore);
            EXPECT_EQ(singleCounted, single.box.risingEdgesProduced() - singleBefore);
        }
        const LevelFigures a = figuresOf(wholeLevels), b = figuresOf(singleLevels);
        // The limits grow with the reference box's figure. For a mean of 132 this allows 0.03 x
        // 132 + 0.2 = 4.16. The fixed part of the echo limits lets small counts, zero included,
        // differ by up to 2.
        EXPECT_NEAR(a.mean, b.mean, 0.03 * b.mean + 0.2);
        EXPECT_NEAR(a.spread, b.spread, 0.2 * b.spread);
        EXPECT_NEAR(a.echoes.echoes, b.echoes.echoes, 0.2 * b.echoes.echoes + 2);
        EXPECT_NEAR(a.echoes.raising, b.echoes.raising, 0.2 * b.echoes.raising + 2);
    }
}

TEST(SimBox, EdgesTooFastToCountWholeAreReadOneByOne) {
    // At 25000 edges a second two changes often fall between two reads, which a read shows
    // as one or none: such windows are played read by read, edges missed as a real PC would.
    const char* option = "sim:tone=25000,echoes=0";
    PoweredBox whole(option);
    PoweredBox single(readByRead(option));
    std::int64_t counted = 0;
    for (int w = 0; w < 200; ++w) {
        const std::int64_t a = whole.box.countRisingEdges(600);
        // Equality is exact here, unlike the comparison of whole windows above, because both boxes
        // take the same read-by-read path with the same seed.
        ASSERT_EQ(a, single.box.countRisingEdges(600));
        counted += a;
    }
    // At least a tenth of the edges must go uncounted. 200 windows of 600 reads last 2.4 s, about
    // 60000 edges, so the count has to stay below about 54000.
    EXPECT_LT(counted, whole.box.risingEdgesProduced() * 9 / 10);
}

TEST(SimBox, SingleReadsAfterAWholeWindowGoOnWithTheSameEdges) {
    PoweredBox box("sim:echoes=0");
    EXPECT_NEAR(box.level(6600), 132, 15);
    int rising = 0;
    std::uint8_t previous = box.box.readModemStatus();
    for (int i = 0; i < 20000; ++i) {  // 0.4 s
        const std::uint8_t status = box.box.readModemStatus();
        if (status == RISING_EDGE_STATUS) ++rising;
        // Without the change bit the level must be the one of the read before. A level changed by
        // the whole window but not handed on to the single reads would show here.
        if (!(status & MSR_DELTA_CTS)) {
            EXPECT_EQ(status & MSR_CTS, previous & MSR_CTS);
        }
        previous = status;
    }
    EXPECT_NEAR(rising, 400, 30);
    EXPECT_NEAR(box.level(6600), 132, 15);
}

TEST(SimBox, LiveHostReadsTakeTheReadTimeInRealTime) {
    // A clock that follows the host's steady clock. pauseMs and spendUs do nothing, since real
    // time passes without help, and the date and time of day stand still.
    struct LiveClock final : Clock {
        TimeOfDay getTime() override { return {14, 0, 0, 0}; }
        CalendarDate getDate() override { return {2004, 1, 5, 1}; }
        void pauseMs(int) override {}
        std::int64_t elapsedUs() override {
            return std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::steady_clock::now() - start)
                .count();
        }
        void spendUs(std::int64_t) override {}
        // Sleeps until an absolute instant, so a late wake-up shortens the next wait instead of
        // adding to the total.
        void waitUntilUs(std::int64_t us) override {
            std::this_thread::sleep_until(start + std::chrono::microseconds(us));
        }
        bool isVirtual() const override { return false; }
        // Origin of both elapsedUs and waitUntilUs. They must share it, or a target worked out
        // from one would be wrong for the other.
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    } clock;
    SimBox box(parsed("sim:read=10,echoes=0"), clock);
    box.writeModemControl(MODEM_CONTROL_POWER_ON);
    const auto started = std::chrono::steady_clock::now();
    const std::int64_t edges = box.countRisingEdges(5000);  // 50 ms
    // Only a lower bound, because a busy host may wake the thread late.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50));
    EXPECT_NEAR(edges, 50, 12);  // the same window in virtual time holds the same edges
}

}  // namespace
}  // namespace pk7

namespace pk7 {
namespace {

TEST(SimBoxTruth, LinesGiveTheStartInUtTheDurationAndTheDepth) {
    struct Case {
        // Counted from the start of 1970, negative before it.
        std::int64_t startMs;
        std::int64_t durationMs;
        int depth;
        const char* line;
    };
    constexpr std::int64_t DAY_MS = 86'400'000;
    // The last case, -1, needs rounding down to the day before: division that rounds toward zero
    // would put it on 1970-01-01. Day 12477 is 34 x 365 days, 8 leap days and the 59 days from 1
    // January to 29 February 2004.
    const Case cases[] = {
        {0, 420, -65, "1970-01-01T00:00:00.000Z;420;-65"},
        {DAY_MS - 1, 3, 300, "1970-01-01T23:59:59.999Z;3;300"},
        // 2004-02-29, a leap day, 14:03:07.250
        {12477 * DAY_MS + ((14 * 60 + 3) * 60 + 7) * 1000 + 250, 1800, 120,
         "2004-02-29T14:03:07.250Z;1800;120"},
        {-1, 10, -40, "1969-12-31T23:59:59.999Z;10;-40"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(truthLine(c.startMs, c.durationMs, c.depth), c.line);
        // Reading the line back with the parser the other truth test relies on keeps writer and
        // reader agreed on the order of the fields.
        const auto back = test::parseTruthLine(c.line);
        ASSERT_TRUE(back.has_value()) << c.line;
        EXPECT_EQ(back->durationMs, c.durationMs);
        EXPECT_EQ(back->depthPercent, c.depth);
    }
}

// Every echo the box makes is in the file once, in order, within the span the box ran, and the
// file is whole after each window (a reader during the run sees the echoes so far).
TEST(SimBoxTruth, EveryEchoMadeIsWrittenOnceAsItIsMade) {
    test::TestDrive folder(false);
    const std::string path = folder.host("truth.txt").string();
    const CivilDateTime start{2004, 1, 31, 23, 30, 0};  // across midnight and a month end
    VirtualClock clock(toVirtualTime(start));
    PortSpecError error;
    auto backend =
        makePortBackend("COM1", "sim:echoes=600,daily=off,seed=3,truth=" + path, clock, error);
    ASSERT_NE(backend, nullptr) << error.message;
    // The factory returns the general backend type. A cast to a reference throws if the port is
    // not a simulated box, so the test cannot go on with a wrong one.
    auto& box = dynamic_cast<SimBox&>(*backend);
    box.writeModemControl(MODEM_CONTROL_POWER_ON);
    for (int i = 0; i < 27272; ++i) box.countRisingEdges(6600);  // an hour
    // Read while the box still holds the file, so each line must have reached it by the end of a
    // window and not wait for the box to close it.
    const test::TruthFile halfway = test::readTruthFile(path);
    EXPECT_TRUE(halfway.badLines.empty());
    EXPECT_EQ(static_cast<std::int64_t>(halfway.echoes.size()), box.echoesStarted());
    EXPECT_GT(box.echoesStarted(), 400);

    // Destroys the box, so `box` must not be used from here on. The count stays the same
    // afterwards: closing adds no line.
    backend.reset();
    const test::TruthFile truth = test::readTruthFile(path);
    ASSERT_EQ(truth.echoes.size(), halfway.echoes.size());
    const VirtualTimeUs from = toVirtualTime(start);
    const VirtualTimeUs to = clock.now();
    int longOnes = 0, falling = 0;
    for (std::size_t i = 0; i < truth.echoes.size(); ++i) {
        const test::TruthEcho& echo = truth.echoes[i];
        EXPECT_GE(echo.startUs, from);
        EXPECT_LE(echo.startUs, to);
        if (i > 0) {
            // Equal starts are allowed, since the file gives times in whole milliseconds.
            EXPECT_GE(echo.startUs, truth.echoes[i - 1].startUs);
        }
        EXPECT_GT(echo.durationMs, 0);
        EXPECT_NE(echo.depthPercent, 0);
        if (echo.durationMs > 2000) ++longOnes;
        if (echo.depthPercent < 0) ++falling;
    }
    EXPECT_GT(longOnes, 20);
    EXPECT_GT(falling, 60);
    // Midnight and the month end passed: the lines follow the calendar.
    EXPECT_GT(test::echoesPerHour(truth.echoes).count(toVirtualTime({2004, 2, 1, 0, 0, 0})), 0u);
}

// The port is refused when it is made, not at the first echo, and the message repeats the whole
// item so that the user sees which path failed.
TEST(SimBoxTruth, AFileThatCannotBeOpenedRefusesThePort) {
    VirtualClock clock(toVirtualTime(AFTERNOON));
    PortSpecError error;
    EXPECT_EQ(makePortBackend("COM1", "sim:truth=/nonexistent-folder/truth.txt", clock, error),
              nullptr);
    EXPECT_NE(error.message.find("truth=/nonexistent-folder/truth.txt"), std::string::npos)
        << error.message;
}

}  // namespace
}  // namespace pk7
