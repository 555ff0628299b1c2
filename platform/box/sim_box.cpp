#include "platform/box/sim_box.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "platform/private/device_options.h"

namespace pk7 {

namespace {

constexpr std::string_view SIM_KEYS[] = {
    "seed=", "tone=", "read=", "echoes=", "daily=", "mode=", "truth="};

constexpr std::int64_t NEVER = std::numeric_limits<std::int64_t>::max();
constexpr double NS_PER_S = 1e9;

// Reads of a window the weak mode gives about WEAK_EDGES_PER_LIMIT edges in: the calibration's
// largest window, so the calibration cannot reach its target.
constexpr double WINDOW_LIMIT_READS = 60000;
constexpr double WEAK_EDGES_PER_LIMIT = 25;

// Each half period of CTS is the mean half period times a factor in 1 +- TOGGLE_JITTER: enough
// to make the level wander by a level or two, small enough that reads four times faster than
// the edges still see every one of them.
constexpr double TOGGLE_JITTER = 0.4;

// Slow receiver noise: a mean-reverting relative change of the edge rate.
constexpr double NOISE_SPREAD = 0.03;
constexpr double NOISE_LIMIT = 0.08;
constexpr double NOISE_TIME_S = 0.4;
constexpr std::int64_t NOISE_STEP_NS = 10'000'000;

constexpr double FACTOR_MIN = 0.03;
constexpr double FACTOR_MAX = 12;

// Sporadic meteors peak near 06 h local time and are fewest near 18 h.
constexpr double DAILY_SWING = 0.7;
constexpr double DAILY_PEAK_HOUR = 6;

// An idle gap longer than this is skipped over instead of played out edge by edge.
constexpr std::int64_t LONG_GAP_NS = 1'000'000'000;

constexpr double OVERDENSE_SHARE = 0.12;
constexpr double RAISING_SHARE = 0.7;
constexpr double ECHO_DECAYS_TO_END = 5;  // an echo is over after its plateau and 5 decay times

std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

bool parseNumber(std::string_view text, double& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

bool parseUnsigned(std::string_view text, std::uint64_t& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

struct ModeName {
    std::string_view name;
    SimBoxMode mode;
};
constexpr ModeName MODE_NAMES[] = {
    {"box", SimBoxMode::Box},           {"none", SimBoxMode::None}, {"dsr", SimBoxMode::Dsr},
    {"saturate", SimBoxMode::Saturate}, {"weak", SimBoxMode::Weak},
};

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    std::int64_t year;
    int month, day;
};

Civil civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// std::llround without the library call, for the values a window or a half period gives
// (|x| < 2^62): the cut toward zero and the exact remainder decide, half away from zero.
std::int64_t roundToNs(double x) {
    auto whole = static_cast<std::int64_t>(x);
    const double rest = x - static_cast<double>(whole);
    if (rest >= 0.5) ++whole;
    if (rest <= -0.5) --whole;
    return whole;
}

// Seconds of the day, 0 <= s < 86400.
double secondsOfDay(const TimeOfDay& t) {
    return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.hundredths / 100.0;
}

}  // namespace

std::string truthLine(std::int64_t startMsSinceEpoch, std::int64_t durationMs, int depthPercent) {
    constexpr std::int64_t MS_PER_DAY = 86'400'000;
    const std::int64_t days = floorDiv(startMsSinceEpoch, MS_PER_DAY);
    const std::int64_t msOfDay = startMsSinceEpoch - days * MS_PER_DAY;
    const Civil date = civilFromDays(days);
    char text[96];
    std::snprintf(
        text, sizeof text, "%04lld-%02d-%02dT%02lld:%02lld:%02lld.%03lldZ;%lld;%d",
        static_cast<long long>(date.year), date.month, date.day,
        static_cast<long long>(msOfDay / 3'600'000), static_cast<long long>(msOfDay / 60'000 % 60),
        static_cast<long long>(msOfDay / 1000 % 60), static_cast<long long>(msOfDay % 1000),
        static_cast<long long>(durationMs), depthPercent);
    return text;
}

bool isSimSpec(std::string_view device) {
    return device == "sim" || device.starts_with("sim:");
}

std::optional<SimBoxSettings> parseSimSpec(std::string_view device, std::string& error) {
    error.clear();
    if (!isSimSpec(device)) {
        error = "not a simulated box: '" + std::string(device) + "'";
        return std::nullopt;
    }
    SimBoxSettings settings;
    if (device.size() <= 4) return settings;  // "sim" or "sim:"
    std::string_view rest = device.substr(4);
    std::string seen;  // keys already given, each followed by ','
    auto fail = [&](std::string why) {
        error = "sim: " + std::move(why);
        return std::nullopt;
    };
    while (true) {
        std::size_t comma = rest.find(',');
        std::string_view item = trimmedSpaces(rest.substr(0, comma));
        if (item.empty()) return fail("empty item in the option list");
        std::size_t equals = item.find('=');
        if (equals == std::string_view::npos)
            return fail("'" + std::string(item) + "' is not key=value");
        std::string_view key = trimmedSpaces(item.substr(0, equals));
        std::string_view value = trimmedSpaces(item.substr(equals + 1));
        const std::string keyText(key);
        if (seen.find("," + keyText + ",") != std::string::npos)
            return fail("'" + keyText + "' given twice");
        seen += "," + keyText + ",";
        const std::string valueText(value);
        double number = 0;
        if (key == "seed") {
            if (!parseUnsigned(value, settings.seed))
                return fail("seed needs a whole number from 0 to 18446744073709551615, not '" +
                            valueText + "'");
        } else if (key == "tone") {
            if (!parseNumber(value, number) || number <= 0 || number > 1e8)
                return fail("tone needs edges per second above 0 and at most 1e8, not '" +
                            valueText + "'");
            settings.toneHz = number;
        } else if (key == "read") {
            std::string why;
            if (!parseReadTimeUs(value, settings.readUs, why)) return fail(why);
        } else if (key == "echoes") {
            if (!parseNumber(value, number) || number < 0 || number > 1e6)
                return fail("echoes needs echoes per hour from 0 to 1000000, not '" + valueText +
                            "'");
            settings.echoesPerHour = number;
        } else if (key == "daily") {
            if (value == "on") {
                settings.daily = true;
            } else if (value == "off") {
                settings.daily = false;
            } else {
                return fail("daily is on or off, not '" + valueText + "'");
            }
        } else if (key == "mode") {
            const ModeName* found = nullptr;
            for (const ModeName& m : MODE_NAMES)
                if (m.name == value) found = &m;
            if (!found)
                return fail("mode is box, none, dsr, saturate or weak, not '" + valueText + "'");
            settings.mode = found->mode;
        } else if (key == "truth") {
            if (value.empty()) return fail("truth needs a file name");
            settings.truthPath = valueText;
        } else {
            return fail("unknown key '" + keyText + "' (keys: " + portKeyNames(SIM_KEYS) + ")");
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return settings;
}

SimRandom::SimRandom(std::uint64_t seed) {
    for (auto& word : state_) word = splitmix64(seed);
}

std::uint64_t SimRandom::next() {
    const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
}

double SimRandom::exponential(double mean) {
    return -mean * std::log1p(-uniform());
}

SimBox::SimBox(const SimBoxSettings& settings, Clock& clock)
    : settings_(settings),
      clock_(clock),
      random_(settings.seed),
      readNs_(readNsOf(settings.readUs)) {
    switch (settings_.mode) {
        case SimBoxMode::Weak:
            baseRateHz_ = WEAK_EDGES_PER_LIMIT /
                          (WINDOW_LIMIT_READS * static_cast<double>(readNs_) / NS_PER_S);
            break;
        default:
            baseRateHz_ = settings_.toneHz;
    }
    if (settings_.mode == SimBoxMode::Dsr) fixedLevels_ = MSR_DSR;
    status_ = fixedLevels_;
    maxEchoRate_ =
        settings_.echoesPerHour * (settings_.daily ? 1 + DAILY_SWING : 1) / (3600.0 * NS_PER_S);
    nowNs_ = clock_.elapsedUs() * 1000;
    readTime_.startAt(nowNs_);
    refreshTimeOfDay();
}

SimBox::~SimBox() {
    if (truthFile_ != nullptr) {
        flushTruth();
        std::fclose(truthFile_);
    }
}

namespace {

std::unique_ptr<PortBackend> makeSimBox(const PortPlace& place, std::string_view device,
                                        std::string& error) {
    std::optional<SimBoxSettings> settings = parseSimSpec(device, error);
    if (!settings) return nullptr;
    auto box = std::make_unique<SimBox>(*settings, place.clock);
    std::string why;
    if (!box->openTruth(why)) {
        error = "sim: truth=" + settings->truthPath + ": " + why;
        return nullptr;
    }
    return box;
}

}  // namespace

const PortKind SIM_PORT_KIND = {
    .syntax = "sim[:key=value,...]",
    .help = "the simulated interface box",
    .keys = SIM_KEYS,
    .names = &isSimSpec,
    .make = &makeSimBox,
};

bool SimBox::openTruth(std::string& error) {
    error.clear();
    if (settings_.truthPath.empty() || truthFile_ != nullptr) return true;
    truthFile_ = std::fopen(settings_.truthPath.c_str(), "ab");
    if (truthFile_ == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

void SimBox::noteEchoForTruth(const Echo& echo) {
    if (truthFile_ == nullptr) return;
    if (truthPendingCount_ == truthPending_.size()) flushTruth();
    const double durationNs = static_cast<double>(echo.plateauNs) + echo.decayNs;
    truthPending_[truthPendingCount_++] = {
        .startMs = truthBaseMs_ + floorDiv(echo.startNs, 1'000'000),
        .durationMs = std::llround(durationNs / 1e6),
        .depthPercent = static_cast<int>(std::lround(echo.amplitude * 100)),
    };
}

// Each line whole and on disk as soon as its window is counted, so a reader during the run or
// after a kill sees every echo made up to then.
void SimBox::flushTruth() {
    if (truthPendingCount_ == 0) return;
    std::string text;
    for (std::size_t i = 0; i < truthPendingCount_; ++i) {
        const TruthEcho& e = truthPending_[i];
        text += truthLine(e.startMs, e.durationMs, e.depthPercent) + "\n";
    }
    truthPendingCount_ = 0;
    std::fwrite(text.data(), 1, text.size(), truthFile_);
    std::fflush(truthFile_);
}

void SimBox::catchUpWithClock() {
    if (const std::int64_t elsewhere = readTime_.takeTimeElsewhereNs(clock_))
        jumpTo(nowNs_ + elsewhere);
}

void SimBox::reportReadTime() {
    readTime_.reportReads(clock_, nowNs_);
}

std::int64_t SimBox::countRisingEdges(std::int64_t reads) {
    if (reads <= 0) return 0;
    catchUpWithClock();
    if (nowNs_ - dayCheckedNs_ > 3600 * static_cast<std::int64_t>(NS_PER_S)) refreshTimeOfDay();
    // Live, the window is lived through first: the box's edges of that span are then the same
    // ones the virtual PC counts, whatever the machine's speed. A quit ends the wait, not the
    // window, so the level is whole (and the box runs ahead of the clock by the rest of it).
    if (!clock_.isVirtual()) waitLive(reads);
    const std::int64_t count = countWindow(reads);
    reportReadTime();
    if (truthPendingCount_ != 0) flushTruth();
    return count;
}

// Each loop in a function of its own, so the compiler gives it all the registers.
[[gnu::noinline]] std::int64_t SimBox::countWindow(std::int64_t reads) {
    WindowReader reader = beginWindow();
    // The first read takes whatever changed before the window; the rest may be counted whole.
    std::int64_t count = reader.read() == RISING_EDGE_STATUS ? 1 : 0;
    --reads;
    const std::int64_t endNs = reader.nowNs_ + reads * readNs_;
    if (settings_.readByRead || !eachEdgeReadAlone(reader.nowNs_, endNs)) {
        count += countExactEdges(reader, reads);
        endWindow(reader);
        return count;
    }
    endWindow(reader);
    return count + countWholeWindow(reads);
}

// Whether no two CTS changes can fall between two reads from fromNs to toNs, so that every
// rising edge shows in exactly one read and a window counts the edges of its time.
bool SimBox::eachEdgeReadAlone(std::int64_t fromNs, std::int64_t toNs) const {
    if (!powered_ || settings_.mode == SimBoxMode::Saturate) return true;
    double factor = 1 + NOISE_LIMIT;
    if (nextEchoNs_ <= toNs || echoesActiveUntilNs_ > fromNs) {
        for (const Echo& echo : echoes_)
            if (echo.endNs > fromNs && echo.amplitude > 0) factor += echo.amplitude;
        // An echo may still begin in the window.
        if (nextEchoNs_ <= toNs) factor = FACTOR_MAX;
    }
    factor = std::min(factor, FACTOR_MAX);
    const double shortestHalfNs = meanHalfPeriodNs(factor) * (1 - TOGGLE_JITTER);
    return shortestHalfNs > static_cast<double>(readNs_);
}

// The mean number of CTS half periods from fromNs to toNs at the rate of the receiver signal,
// starting the echoes that begin on the way: the rate factor integrated over the span, each
// echo's envelope in closed form.
double SimBox::halfPeriodsBetween(std::int64_t fromNs, std::int64_t toNs, double noise) {
    const double spanNs = static_cast<double>(toNs - fromNs);
    double factor = 1 + noise;
    if (nextEchoNs_ <= toNs || echoesActiveUntilNs_ > fromNs) {
        startEchoesUntil(toNs);
        double echoNs = 0;  // the echoes' share of the factor, integrated over the span
        for (const Echo& echo : echoes_) {
            const std::int64_t from = std::max(fromNs, echo.startNs);
            const std::int64_t to = std::min(toNs, echo.endNs);
            if (from >= to) continue;
            const std::int64_t plateauEnd = echo.startNs + echo.plateauNs;
            double area =
                static_cast<double>(std::max<std::int64_t>(0, std::min(to, plateauEnd) - from));
            const std::int64_t decayFrom = std::max(from, plateauEnd);
            if (decayFrom < to)
                area += echo.decayNs *
                        (std::exp(-static_cast<double>(decayFrom - plateauEnd) / echo.decayNs) -
                         std::exp(-static_cast<double>(to - plateauEnd) / echo.decayNs));
            echoNs += echo.amplitude * area;
        }
        factor = std::clamp(factor + echoNs / spanNs, FACTOR_MIN, FACTOR_MAX);
    }
    return spanNs * 2 * baseRateHz_ / NS_PER_S * factor;
}

// `reads` reads counted in one step, with no read pending a change: the CTS changes of the
// window's time drawn from the same jittered half periods the reads would have met one by one.
std::int64_t SimBox::countWholeWindow(std::int64_t reads) {
    const std::int64_t endNs = nowNs_ + reads * readNs_;
    if (reads <= 0) return 0;
    if (!powered_) {
        nowNs_ = endNs;
        status_ &= MSR_LEVELS;
        return 0;
    }
    if (settings_.mode == SimBoxMode::Saturate) {
        risingEdges_ += reads;
        nowNs_ = endNs;
        nextToggleNs_ = endNs + 1;
        status_ &= MSR_LEVELS;
        return reads;
    }
    if (nextToggleNs_ > endNs) {
        nowNs_ = endNs;
        return 0;
    }
    // The receiver noise over the window: the mean of its values at both ends.
    const double noiseBefore = noise_;
    if (endNs - noiseAtNs_ >= NOISE_STEP_NS) updateNoise(endNs);
    const double noise = 0.5 * (noiseBefore + noise_);
    // The first change is already scheduled; after it, the count of further half periods is
    // their mean number with the spread the jitter of each one adds up to.
    const std::int64_t firstNs = nextToggleNs_;
    const double meanHalves = halfPeriodsBetween(firstNs, endNs, noise);
    const double spread = TOGGLE_JITTER / std::sqrt(3.0);  // of one half period, relative
    const double halves =
        std::max(0.0, meanHalves + spread * std::sqrt(meanHalves) * random_.gaussian());
    const auto further = static_cast<std::int64_t>(halves);
    const std::int64_t changes = 1 + further;
    const std::int64_t rising = ctsHigh_ ? changes / 2 : (changes + 1) / 2;
    if (changes % 2 != 0) ctsHigh_ = !ctsHigh_;
    risingEdges_ += rising;

    const double factor = endNs < echoesActiveUntilNs_ ? rateFactor(endNs, noise_) : 1 + noise_;
    const double meanHalfNs = meanHalfPeriodNs(factor);
    nextToggleNs_ =
        endNs + std::max<std::int64_t>(
                    1, roundToNs((1 - (halves - static_cast<double>(further))) * meanHalfNs));
    nowNs_ = endNs;
    status_ = static_cast<std::uint8_t>((ctsHigh_ ? MSR_CTS : 0) | fixedLevels_);
    return fixedLevels_ == 0 ? rising : 0;
}

std::uint8_t SimBox::readModemStatus() {
    catchUpWithClock();
    if (!clock_.isVirtual()) waitLive(1);
    WindowReader reader = beginWindow();
    const std::uint8_t status = reader.read();
    endWindow(reader);
    reportReadTime();
    if (truthPendingCount_ != 0) flushTruth();
    return status;
}

// From the clock's present, not the box's time: after a wait cut short the box is ahead, and the
// next window must not wait for that too.
void SimBox::waitLive(std::int64_t reads) {
    clock_.waitUntilUs(clock_.elapsedUs() + ceilUs(reads * readNs_));
}

void SimBox::writeModemControl(std::uint8_t value) {
    catchUpWithClock();
    if (settings_.mode == SimBoxMode::None) return;
    const bool on = (value & MODEM_CONTROL_POWER_ON) == MODEM_CONTROL_POWER_ON;
    if (on && !powered_) powerOn();
    if (!on && powered_) powerOff();
}

void SimBox::powerOn() {
    powered_ = true;
    refreshTimeOfDay();
    noise_ = 0;
    noiseAtNs_ = nowNs_;
    if (settings_.mode == SimBoxMode::Saturate) {
        nextToggleNs_ = nowNs_ + 1;
        return;
    }
    nextEchoNs_ =
        maxEchoRate_ > 0 ? nowNs_ + std::llround(random_.exponential(1 / maxEchoRate_)) : NEVER;
    scheduleNextToggle(nowNs_);
}

void SimBox::powerOff() {
    powered_ = false;
    if (ctsHigh_) {
        ctsHigh_ = false;
        status_ = static_cast<std::uint8_t>((status_ & ~MSR_CTS) | MSR_DELTA_CTS);
    }
    nextToggleNs_ = NEVER;
    nextEchoNs_ = NEVER;
    for (Echo& echo : echoes_) echo = Echo{};
    echoesActiveUntilNs_ = 0;
}

void SimBox::refreshTimeOfDay() {
    // The date read on both sides of the time, so a reading across midnight is not a day off.
    CalendarDate date = clock_.getDate();
    TimeOfDay time = clock_.getTime();
    const CalendarDate after = clock_.getDate();
    if (after.day != date.day || after.month != date.month || after.year != date.year) {
        date = after;
        time = clock_.getTime();
    }
    const std::int64_t elapsedUs = clock_.elapsedUs();
    dayOffsetS_ = secondsOfDay(time) - static_cast<double>(elapsedUs) / 1e6;
    const std::int64_t msOfDay =
        ((time.hour * 60 + time.minute) * 60 + time.second) * 1000 + time.hundredths * 10;
    truthBaseMs_ = daysFromCivil(date.year, date.month, date.day) * 86'400'000 + msOfDay -
                   floorDiv(elapsedUs, 1000);
    dayCheckedNs_ = nowNs_;
}

void SimBox::playUntil(std::int64_t timeNs) {
    if (settings_.mode == SimBoxMode::Saturate) {
        // Edges come faster than the reads: each read finds CTS changed and high.
        ctsHigh_ = true;
        status_ = static_cast<std::uint8_t>(MSR_CTS | MSR_DELTA_CTS | fixedLevels_);
        ++risingEdges_;
        nextToggleNs_ = timeNs + 1;
        return;
    }
    while (nextToggleNs_ <= timeNs) {
        const std::int64_t at = nextToggleNs_;
        toggleCts();
        scheduleNextToggle(at);
    }
}

void SimBox::jumpTo(std::int64_t timeNs) {
    if (timeNs <= nowNs_) return;
    if (!powered_) {
        nowNs_ = timeNs;
        return;
    }
    if (settings_.mode == SimBoxMode::Saturate || timeNs - nowNs_ <= LONG_GAP_NS) {
        playUntil(timeNs);
        nowNs_ = timeNs;
        return;
    }
    // A long idle gap (a dialog, a pause): CTS has changed many times; start afresh from here.
    // Echoes that would have begun in the gap are left out (arrivals have no memory).
    nowNs_ = timeNs;
    if (nextEchoNs_ < timeNs)
        nextEchoNs_ = timeNs + std::llround(random_.exponential(1 / maxEchoRate_));
    if (nextToggleNs_ <= timeNs) {
        ctsHigh_ = (random_.next() & 1) != 0;
        status_ =
            static_cast<std::uint8_t>((ctsHigh_ ? MSR_CTS : 0) | fixedLevels_ | MSR_DELTA_CTS);
        scheduleNextToggle(timeNs);
    }
}

void SimBox::toggleCts() {
    ctsHigh_ = !ctsHigh_;
    status_ = static_cast<std::uint8_t>((ctsHigh_ ? MSR_CTS : 0) | fixedLevels_ | MSR_DELTA_CTS);
    if (ctsHigh_) ++risingEdges_;
}

void SimBox::scheduleNextToggle(std::int64_t fromNs) {
    startEchoesUntil(fromNs);
    if (fromNs - noiseAtNs_ >= NOISE_STEP_NS) updateNoise(fromNs);
    const double factor = fromNs < echoesActiveUntilNs_ ? rateFactor(fromNs, noise_) : 1 + noise_;
    const double halfPeriodNs =
        meanHalfPeriodNs(factor) * random_.between(1 - TOGGLE_JITTER, 1 + TOGGLE_JITTER);
    nextToggleNs_ = fromNs + std::max<std::int64_t>(1, roundToNs(halfPeriodNs));
}

// Receiver noise: an Ornstein-Uhlenbeck step, with a sum of uniforms for the gaussian.
void SimBox::updateNoise(std::int64_t timeNs) {
    const std::int64_t stepNs = timeNs - noiseAtNs_;
    noiseAtNs_ = timeNs;
    // Windows of one length give steps of one length: their factors are worked out once.
    if (stepNs != noiseStepNs_) {
        noiseStepNs_ = stepNs;
        noiseKeep_ = std::exp(-static_cast<double>(stepNs) / NS_PER_S / NOISE_TIME_S);
        noiseFresh_ = NOISE_SPREAD * std::sqrt(std::max(0.0, 1 - noiseKeep_ * noiseKeep_));
    }
    const double gauss = random_.gaussian();
    noise_ = noise_ * noiseKeep_ + noiseFresh_ * gauss;
    noise_ = std::clamp(noise_, -NOISE_LIMIT, NOISE_LIMIT);
}

void SimBox::startEchoesUntil(std::int64_t timeNs) {
    while (nextEchoNs_ <= timeNs) {
        const std::int64_t at = nextEchoNs_;
        // Thinning: candidates come at the highest rate of the day, kept by the day's factor.
        if (!settings_.daily || random_.uniform() * (1 + DAILY_SWING) < dailyFactor(at))
            startEcho(at);
        nextEchoNs_ =
            at + std::max<std::int64_t>(1, std::llround(random_.exponential(1 / maxEchoRate_)));
    }
}

void SimBox::startEcho(std::int64_t atNs) {
    Echo echo;
    echo.startNs = atNs;
    const bool overdense = random_.uniform() < OVERDENSE_SHARE;
    const bool raising = random_.uniform() < RAISING_SHARE;
    if (overdense) {
        // Long echoes of dense trails: seconds at full strength, then a slow fade.
        echo.plateauNs = std::llround(random_.between(0.8, 5.0) * NS_PER_S);
        echo.decayNs = random_.between(0.3, 1.5) * NS_PER_S;
        echo.amplitude = raising ? random_.between(1.0, 3.0) : random_.between(-0.95, -0.6);
    } else {
        // Short echoes of thin trails: a sharp rise and an exponential decay within a second.
        echo.plateauNs = 0;
        echo.decayNs = std::min(0.04 + random_.exponential(0.15), 0.8) * NS_PER_S;
        echo.amplitude = raising ? std::exp(random_.between(std::log(0.6), std::log(3.0)))
                                 : random_.between(-0.9, -0.4);
    }
    echo.endNs = atNs + echo.plateauNs + std::llround(ECHO_DECAYS_TO_END * echo.decayNs);
    ++echoesStarted_;
    noteEchoForTruth(echo);
    // A free slot, or the one that ends first; so many echoes at once are rare.
    Echo* slot = &echoes_[0];
    for (Echo& e : echoes_) {
        if (e.endNs <= atNs) {
            slot = &e;
            break;
        }
        if (e.endNs < slot->endNs) slot = &e;
    }
    *slot = echo;
    echoesActiveUntilNs_ = std::max(echoesActiveUntilNs_, echo.endNs);
}

double SimBox::rateFactor(std::int64_t timeNs, double noise) const {
    double factor = 1 + noise;
    for (const Echo& echo : echoes_) {
        if (echo.endNs <= timeNs || echo.startNs > timeNs) continue;
        const std::int64_t age = timeNs - echo.startNs;
        const double envelope =
            age < echo.plateauNs
                ? 1.0
                : std::exp(-static_cast<double>(age - echo.plateauNs) / echo.decayNs);
        factor += echo.amplitude * envelope;
    }
    return std::clamp(factor, FACTOR_MIN, FACTOR_MAX);
}

double SimBox::dailyFactor(std::int64_t timeNs) const {
    double seconds = std::fmod(dayOffsetS_ + static_cast<double>(timeNs) / NS_PER_S, 86400.0);
    if (seconds < 0) seconds += 86400.0;
    const double hour = seconds / 3600.0;
    return 1 + DAILY_SWING * std::cos(2 * std::numbers::pi * (hour - DAILY_PEAK_HOUR) / 24);
}

}  // namespace pk7
