/*
 * Runs the whole station program on a virtual PC in a temporary folder and turns its counts into
 * accuracy figures. WatchedPort sits between the station and the box and notes power-ups and
 * window ends; the clock's advance hook reads those notes, fixes the measured span once the
 * acquisition is under way, and ends the program by throwing PowerOff. The box is then dropped and
 * its truth file read. accuracyOf works on the finished run: it matches all of it, then tallies
 * only what falls in the measured span.
 */
#include "tests/support/truth_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "core/program.h"
#include "platform/port_factory.h"
#include "tests/support/count_bounds.h"
#include "tests/support/station.h"
#include "tests/support/test_drive.h"

namespace pk7::test {

namespace {

constexpr VirtualTimeUs US_PER_HOUR = 3'600'000'000;

// The box behind COM1, with the clock of each power-up and of each window's end noted.
class WatchedPort final : public PortBackend {
  public:
    // Owns the wrapped port but only refers to the clock, which must outlive it.
    WatchedPort(std::unique_ptr<PortBackend> inner, VirtualClock& clock)
        : inner_(std::move(inner)), clock_(clock) {}
    std::uint8_t readModemStatus() override { return inner_->readModemStatus(); }
    void writeModemControl(std::uint8_t value) override {
        inner_->writeModemControl(value);
        // All bits of the power-on mask must be set; other bits do not matter. Each such write
        // starts the window count again, so the figures describe the windows since the last one.
        if ((value & MODEM_CONTROL_POWER_ON) == MODEM_CONTROL_POWER_ON) {
            poweredAt = clock_.now();
            windowsSincePowerUp = 0;
        }
    }
    std::int64_t countRisingEdges(std::int64_t reads) override {
        // The clock is read after the inner call, so the virtual time that call takes is included
        // and the stamp is the window's end.
        const std::int64_t count = inner_->countRisingEdges(reads);
        if (windowsSincePowerUp++ == 0) firstWindowEnd = clock_.now();
        lastWindowEnd = clock_.now();
        return count;
    }
    VirtualTimeUs poweredAt = 0, firstWindowEnd = 0, lastWindowEnd = 0;
    std::int64_t windowsSincePowerUp = 0;

  private:
    std::unique_ptr<PortBackend> inner_;
    VirtualClock& clock_;
};

std::string stationSettings(const TruthRunSetup& setup) {
    // As the port dialog leaves a new station: COM1, no window yet, the thresholds, no scan time.
    return crlfLines({"COM1", "     0", std::to_string(setup.highThreshold),
                      std::to_string(setup.lowThreshold), "NO FILE", "0", " 0.0000000000E+00", "0",
                      "GB", "0"});
}

}  // namespace

TruthRun runStationAgainstTruth(const TruthRunSetup& setup) {
    // Declared before the PC, so it is destroyed after it and the folder outlasts the machine that
    // uses it.
    TestDrive drive;
    drive.write("pelkorv7/PK7.CFG", stationSettings(setup));
    drive.write("pelkorv7/OBSERVER.CFG", observerFile("Ann", "Observer"));
    drive.write("pelkorv7/sauve", "");
    const std::filesystem::path truthPath = drive.host("truth.txt");

    TruthRun run;
    VirtualPc pc(drive.root(), setup.start);
    PortSpecError error;
    // The truth key is added to the box's settings here, so the file lands in the temporary drive.
    // When no box can be made, the run returned has acquired false and no counts.
    auto box = makePortBackend("COM1", setup.sim + ",truth=" + truthPath.string(), pc.clock, error);
    if (!box) {
        std::fprintf(stderr, "%s: %s\n", setup.sim.c_str(), error.message.c_str());
        return run;
    }
    auto watched = std::make_unique<WatchedPort>(std::move(box), pc.clock);
    // The port table takes ownership, so this reference is good only until port 0 is given another
    // backend below.
    WatchedPort& port = *watched;
    pc.ports.attach(0, std::move(watched));

    // The lead-in (calibration, the timed scan) runs to the first whole hour after the
    // acquisition began, the measured hours from there.
    const VirtualTimeUs start = pc.clock.now();
    // The end is unknown until the acquisition is recognised; the hook then replaces this value.
    VirtualTimeUs limit = VirtualClock::NO_WAKE;
    bool fixed = false;
    pc.clock.onAdvance = [&](VirtualTimeUs now) {
        // The acquisition's windows began once two scans followed the last power-up.
        if (!fixed && port.windowsSincePowerUp > 600) {
            // Set once, so a later power-up does not move the measured span.
            fixed = true;
            run.acquisitionFrom = port.poweredAt;
            run.measuredFrom = hourStartOf(port.poweredAt) + 2 * US_PER_HOUR;
            run.measuredTo =
                run.measuredFrom +
                static_cast<VirtualTimeUs>(setup.measuredHours * static_cast<double>(US_PER_HOUR));
            // A little past the end, so an echo made just before it has its dead time to count.
            limit = run.measuredTo + 10'000'000;
        }
        // A station that has not begun its acquisition within three hours never will (the
        // calibration failed): the run ends there, with nothing measured.
        if (!fixed && now > start + 3 * US_PER_HOUR) throw PowerOff{3};
        // The exception leaves the station from wherever it was advancing the clock and is caught
        // around runPelkorv7.
        if (now > limit) throw PowerOff{3};
    };
    try {
        runPelkorv7(pc.machine, [&] { run.counts.push_back(pc.clock.now()); });
    } catch (const PowerOff&) {
    }
    // Noted again because a run that ended before the span was fixed has not stored its last
    // power-up yet.
    run.acquisitionFrom = port.poweredAt;
    run.acquired = fixed;
    // N window ends have N - 1 gaps between them: 601 ends give 600 points. With fewer than two
    // windows there is no gap, and pointUs stays 0.
    if (port.windowsSincePowerUp > 1)
        run.pointUs = static_cast<double>(port.lastWindowEnd - port.firstWindowEnd) /
                      static_cast<double>(port.windowsSincePowerUp - 1);
    // This must come after the last use of `port`, which it destroys, and before the truth file is
    // read.
    pc.ports.attach(0, std::make_unique<NoPort>(pc.clock));  // the box closes its truth file
    run.truth = readTruthFile(truthPath);
    return run;
}

double AccuracyFigures::shareCounted(DurationClass c) const {
    // A class with no echoes gives 0, the same as one whose echoes were all missed; madeByClass
    // tells them apart.
    const auto i = static_cast<std::size_t>(c);
    return madeByClass[i] > 0
               ? static_cast<double>(countedByClass[i]) / static_cast<double>(madeByClass[i])
               : 0;
}

AccuracyFigures accuracyOf(const TruthRun& run) {
    AccuracyFigures out;
    // The whole run is matched, not just the span, so an echo made just before the span can still
    // claim its count inside it, which would otherwise look false.
    const MatchResult match =
        matchCounts(run.truth.echoes, run.counts, {.pointUs = run.pointUs, .delayPoints = 10});
    const auto inSpan = [&](VirtualTimeUs t) {
        return t >= run.measuredFrom && t < run.measuredTo;
    };
    std::map<VirtualTimeUs, std::pair<std::int64_t, std::int64_t>> hours;  // made, counted
    // Every hour gets an entry first, so hours with neither echo nor count are judged too.
    for (VirtualTimeUs h = run.measuredFrom; h < run.measuredTo; h += US_PER_HOUR) hours[h] = {};
    for (std::size_t i = 0; i < run.truth.echoes.size(); ++i) {
        const TruthEcho& echo = run.truth.echoes[i];
        if (!inSpan(echo.startUs)) continue;
        const auto c = static_cast<std::size_t>(durationClassOf(echo.durationMs));
        ++out.made;
        ++out.madeByClass[c];
        ++hours[hourStartOf(echo.startUs)].first;
        if (match.counted[i]) {
            ++out.counted;
            ++out.countedByClass[c];
        }
    }
    // Counts go to the hour they fell in, not their echo's: an echo at 13:59:59.9 counted at
    // 14:00:00.5 is made in one hour and counted in the next.
    for (VirtualTimeUs count : run.counts)
        if (inSpan(count)) ++hours[hourStartOf(count)].second;
    for (VirtualTimeUs count : match.falseCounts)
        if (inSpan(count)) ++out.falseCounts;
    out.hours = static_cast<double>(run.measuredTo - run.measuredFrom) / 3.6e9;

    double relativeSum = 0;
    int relativeHours = 0;
    double worst = -1;
    for (const auto& [hour, figures] : hours) {
        const auto [made, counted] = figures;
        ++out.hoursMeasured;
        if (hourCountWithinBounds(made, counted)) ++out.hoursWithinBounds;
        const double distance = std::abs(static_cast<double>(counted - made));
        out.mostHourExcess = std::max(out.mostHourExcess, counted - made);
        if (made >= 10)
            out.lowestHourShare = std::min(
                out.lowestHourShare, static_cast<double>(counted) / static_cast<double>(made));
        // Hours without echoes have no ratio and are left out of the mean. With 12 counted of 30
        // in one hour and 10 of 10 in another, the errors are 0.6 and 0, the mean 0.3.
        if (made > 0) {
            relativeSum += distance / static_cast<double>(made);
            ++relativeHours;
        }
        // Starting from -1 lets even a perfect hour be taken; on a tie the earliest hour stays.
        if (distance > worst) {
            worst = distance;
            out.worstHourMade = made;
            out.worstHourCounted = counted;
        }
    }
    out.meanHourRelativeError = relativeHours > 0 ? relativeSum / relativeHours : 0;
    return out;
}

}  // namespace pk7::test
