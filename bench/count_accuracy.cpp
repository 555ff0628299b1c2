// How many of the box's echoes the station counts: the station on the virtual PC, set up as
// the port dialog leaves it, for HOURS virtual hours a condition (after its calibration and a
// lead-in), each count matched with the echoes the simulated box wrote to its truth file (a
// count within the point of an echo's start or the dead time after it). Prints, per
// condition: echoes made, counted, missed, false counts an hour, the share counted by duration,
// and the hours whose count lies within the default station's bounds.
//   pk7_bench_count_accuracy [HOURS] [--lines]   (default 72 hours; --lines: a line a condition
//                                                 instead of the README's table)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/count_bounds.h"
#include "tests/support/truth_run.h"

namespace {

struct Condition {
    const char* name;
    const char* sim;
    int high, low;
};

constexpr Condition CONDITIONS[] = {
    {"default box", "sim:seed=1", 70, 70},
    {"echoes=0", "sim:seed=1,echoes=0", 70, 70},
    {"echoes=300", "sim:seed=1,echoes=300", 70, 70},
    {"tone=300", "sim:seed=1,tone=300", 70, 70},
    {"tone=5000", "sim:seed=1,tone=5000", 70, 70},
    // The same tone read by a faster bus: 4 us a status read instead of 20.
    {"tone=5000, read=4", "sim:seed=1,tone=5000,read=4", 70, 70},
    {"daily=off", "sim:seed=1,daily=off", 70, 70},
    {"thresholds 40/40", "sim:seed=1", 40, 40},
    {"thresholds 100/100", "sim:seed=1", 100, 100},
};

std::string percent(const pk7::test::AccuracyFigures& f, pk7::test::DurationClass c) {
    const auto i = static_cast<std::size_t>(c);
    if (f.madeByClass[i] == 0) return "-";
    char text[48];
    std::snprintf(text, sizeof text, "%.0f %% of %lld", 100 * f.shareCounted(c),
                  static_cast<long long>(f.madeByClass[i]));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    using pk7::test::DurationClass;
    double hours = 72;
    bool asLines = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--lines") {
            asLines = true;
        } else {
            hours = std::max(1.0, std::atof(argv[i]));
        }
    }
    if (!asLines) {
        std::printf(
            "| condition | hours | made | counted | missed | false counts an hour | under 0.5 s | "
            "0.5-2 s | over 2 s | hours within the bounds | mean error of an hour | hours: lowest "
            "share, most extra | scan |\n");
        std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    }
    for (const Condition& c : CONDITIONS) {
        const auto started = std::chrono::steady_clock::now();
        const pk7::test::TruthRun run = pk7::test::runStationAgainstTruth(
            {.sim = c.sim, .highThreshold = c.high, .lowThreshold = c.low, .measuredHours = hours});
        if (!run.acquired) {
            std::printf(asLines ? "%s: the calibration failed (interface error): nothing counted\n"
                                : "| %s | the calibration failed (interface error): nothing "
                                  "counted |\n",
                        c.name);
            continue;
        }
        const pk7::test::AccuracyFigures f = pk7::test::accuracyOf(run);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (asLines) {
            std::printf(
                "%s: %.0f h, %lld echoes made, %lld counted, %lld missed, %.2f false counts an "
                "hour; counted under 0.5 s %s, 0.5-2 s %s, over 2 s %s; %lld of %lld hours "
                "within the bounds (run in %.1f s)\n",
                c.name, f.hours, static_cast<long long>(f.made), static_cast<long long>(f.counted),
                static_cast<long long>(f.missed()), f.falsePerHour(),
                percent(f, DurationClass::Short).c_str(), percent(f, DurationClass::Medium).c_str(),
                percent(f, DurationClass::Long).c_str(),
                static_cast<long long>(f.hoursWithinBounds),
                static_cast<long long>(f.hoursMeasured), wall);
            std::fflush(stdout);
            continue;
        }
        std::printf(
            "| %s | %.0f | %lld | %lld | %lld | %.2f | %s | %s | %s | %lld of %lld | %.0f %% | "
            "%.0f %%, %+lld | %.1f s (run in %.1f s) |\n",
            c.name, f.hours, static_cast<long long>(f.made), static_cast<long long>(f.counted),
            static_cast<long long>(f.missed()), f.falsePerHour(),
            percent(f, DurationClass::Short).c_str(), percent(f, DurationClass::Medium).c_str(),
            percent(f, DurationClass::Long).c_str(), static_cast<long long>(f.hoursWithinBounds),
            static_cast<long long>(f.hoursMeasured), 100 * f.meanHourRelativeError,
            100 * f.lowestHourShare, static_cast<long long>(f.mostHourExcess),
            run.pointUs * 255 / 1e6, wall);
        std::fflush(stdout);
    }
    return 0;
}
