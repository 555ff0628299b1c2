// A station on the virtual PC held against its box's truth: the station set up as the port
// dialog leaves it (calibration, then the timed scan), run for some virtual hours with
// `sim:...,truth=FILE`, every count noted with the clock, and the figures of the match.
// Shared by the accuracy benchmark and the tests of the count bounds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/truth.h"

namespace pk7::test {

struct TruthRunSetup {
    std::string sim = "sim:seed=1";  // the box, without its truth key
    int highThreshold = 70;
    int lowThreshold = 70;
    double measuredHours = 72;  // whole hours measured, after the lead-in
    CivilDateTime start{2004, 1, 30, 22, 10, 0};
};

struct TruthRun {
    TruthFile truth;
    std::vector<VirtualTimeUs> counts;  // the clock at each count
    bool acquired = false;              // false: the calibration failed, nothing was measured
    VirtualTimeUs acquisitionFrom = 0;  // the last power-up of the box: the acquisition began
    VirtualTimeUs measuredFrom = 0;     // the first whole hour after that
    VirtualTimeUs measuredTo = 0;
    double pointUs = 0;  // mean time from one acquisition window's end to the next
    int delayPoints = 10;
};

TruthRun runStationAgainstTruth(const TruthRunSetup& setup);

struct AccuracyFigures {
    std::int64_t made = 0, counted = 0, falseCounts = 0;
    std::array<std::int64_t, DURATION_CLASSES> madeByClass{}, countedByClass{};
    double hours = 0;
    std::int64_t hoursWithinBounds = 0, hoursMeasured = 0;
    std::int64_t worstHourMade = 0, worstHourCounted = 0;  // the hour farthest from its truth
    double meanHourRelativeError = 0;  // |counted - made| / made over hours with echoes
    // Over hours with at least 10 echoes made: the lowest share counted; over all hours, the
    // most counts above the echoes made.
    double lowestHourShare = 1;
    std::int64_t mostHourExcess = 0;
    std::int64_t missed() const { return made - counted; }
    double falsePerHour() const { return hours > 0 ? static_cast<double>(falseCounts) / hours : 0; }
    double shareCounted(DurationClass c) const;
};

// Echoes that began and counts that fell in [measuredFrom, measuredTo).
AccuracyFigures accuracyOf(const TruthRun& run);

}  // namespace pk7::test
