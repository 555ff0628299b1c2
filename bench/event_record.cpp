// The event record's figures: what following and storing the echoes costs the live station
// (processor time of the record's own calls, per hour of scans, as a share of one core), the
// database's size after a month, and the time pk7-events takes for the statistics of a year.
//   pk7_bench_event_record [--busy-year]
//     (--busy-year: the year at 300 echoes an hour too, about 2.6 million events, a few
//      hundred MB on disk for a minute)
// The station's own sampling is left out on purpose: the record's calls are timed alone,
// on the virtual PC's clock, against a real database file on this machine's disk.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/event_steps.h"
#include "files/event_record.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/support/cpu_time.h"

namespace fs = std::filesystem;
using namespace pk7;

namespace {

constexpr int POINTS_PER_SCAN = 255;
constexpr double SCAN_SECONDS = 33;  // the usual station's scan
constexpr double POINT_SECONDS = SCAN_SECONDS / 256;

using test::processCpuSeconds;

// Echo lengths in points as a night gives them: mostly one to three points, some longer, a
// few of many seconds.
int echoPoints(std::mt19937& random) {
    const double pick = std::uniform_real_distribution<double>(0, 1)(random);
    if (pick < 0.7) return 1 + static_cast<int>(random() % 3);
    if (pick < 0.95) return 4 + static_cast<int>(random() % 13);
    return 16 + static_cast<int>(random() % 45);
}

struct Figures {
    double cpuSecondsPerHour = 0;
    double worstScanEndMs = 0;      // processor time of the slowest scan end (its commit)
    double worstScanEndWallMs = 0;  // and the longest one on the wall clock (a checkpoint's flush)
    double meanScanEndWallMs = 0;
    std::uintmax_t bytes = 0;
    std::int64_t events = 0;
};

// `hours` of scans with `echoesPerHour` echoes through the station's own event log, on the
// virtual PC at `root`: the record's calls timed, the file's size at the end.
Figures runHours(const fs::path& root, double hours, int echoesPerHour) {
    fs::remove_all(root);
    fs::create_directories(root / "pelkorv7" / "datas");
    VirtualPc pc(root, {2004, 1, 1, 0, 0, 0});
    pc.machine.drive->setDurable(true);
    auto state = std::make_unique<AppState>();
    AppState& app = *state;
    app.referenceLevel = 130;
    app.highThreshold = 70;
    app.lowThreshold = 70;
    app.samplingCount = 6255;
    app.pointPeriod = POINT_SECONDS;
    app.delayPoints = 10;
    app.dayFiles.dayKey = "01012004";
    std::mt19937 random(29);
    const double echoChance = echoesPerHour * SCAN_SECONDS / 3600.0 / POINTS_PER_SCAN;

    Figures figures;
    double spent = 0;
    // Closed before the file is measured: the closing connection folds the WAL into it.
    auto owned = std::make_unique<EventLog>(true, nullptr);
    EventLog& log = *owned;
    int echoLeft = 0;
    double wallTotalMs = 0;
    const long scans = static_cast<long>(hours * 3600 / SCAN_SECONDS);
    for (long scan = 0; scan < scans; ++scan) {
        double started = processCpuSeconds();
        log.scanStarts(pc.machine);
        spent += processCpuSeconds() - started;
        for (int point = 0; point < POINTS_PER_SCAN; ++point) {
            pc.clock.spendUs(static_cast<std::int64_t>(POINT_SECONDS * 1e6));
            app.tracePos = static_cast<std::int16_t>(point);
            if (echoLeft == 0 && app.deadTimeLeft == 0 &&
                std::uniform_real_distribution<double>(0, 1)(random) < echoChance)
                echoLeft = echoPoints(random);
            app.currentLevel = static_cast<std::int16_t>(echoLeft > 0 ? 250 : 128);
            const EchoOutcome echo = detectEcho(EchoParts::of(app));
            if (echo.newEcho) {
                ++app.hourCount;
                ++figures.events;
            }
            app.deadTimeLeft = echo.deadTimeLeft;
            if (echoLeft > 0) --echoLeft;
            started = processCpuSeconds();
            log.notePoint(app, echo);
            spent += processCpuSeconds() - started;
        }
        const TimeOfDay now = pc.clock.getTime();
        if (now.hour != app.currentHour) {
            app.currentHour = static_cast<std::int16_t>(now.hour);
            app.hourCount = 0;
        }
        started = processCpuSeconds();
        const auto wallStarted = std::chrono::steady_clock::now();
        log.scanSampled(pc.machine);
        log.scanEnded(pc.machine, app);
        const double scanEnd = processCpuSeconds() - started;
        spent += scanEnd;
        figures.worstScanEndMs = std::max(figures.worstScanEndMs, scanEnd * 1e3);
        figures.worstScanEndWallMs =
            std::max(figures.worstScanEndWallMs, std::chrono::duration<double, std::milli>(
                                                     std::chrono::steady_clock::now() - wallStarted)
                                                     .count());
        wallTotalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                 wallStarted)
                           .count();
    }
    log.flush(pc.machine);
    owned.reset();
    figures.cpuSecondsPerHour = spent / hours;
    figures.meanScanEndWallMs = wallTotalMs / static_cast<double>(scans);
    for (const char* name : {"EVENTS.DB", "EVENTS.DB-wal"}) {
        std::error_code ec;
        const auto size = fs::file_size(root / "pelkorv7" / "datas" / "EVENTS" / name, ec);
        if (!ec) figures.bytes += size;
    }
    return figures;
}

// A year of events written straight into a record (as a year of scan ends would leave it).
std::int64_t writeYear(const fs::path& file, int echoesPerHour) {
    fs::remove(file);
    std::string error;
    auto record = EventRecord::open(file, error);
    if (!record) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    std::mt19937 random(30);
    const std::int64_t start = civilTimeMs(2004, 1, 1, 0, 0, 0, 0);
    const std::int64_t total = static_cast<std::int64_t>(echoesPerHour) * 24 * 366;
    std::vector<EchoEvent> batch;
    for (std::int64_t i = 0; i < total; ++i) {
        EchoEvent event;
        event.timeMs = start + i * 3'600'000 / echoesPerHour;
        event.durationPoints = echoPoints(random);
        event.durationSeconds = event.durationPoints * POINT_SECONDS;
        event.pointSeconds = POINT_SECONDS;
        event.peak = 100;
        event.referenceLevel = 130;
        event.highThreshold = event.lowThreshold = 70;
        event.windowReads = 6255;
        event.countDay = isoTimeText(event.timeMs).substr(0, 10);
        event.countHour = static_cast<std::int32_t>(event.timeMs / 3'600'000 % 24);
        event.hourCount = i % echoesPerHour + 1;
        event.complete = true;
        event.snapshotBefore = 16;
        event.snapshot.assign(static_cast<std::size_t>(32 + event.durationPoints), 130);
        batch.push_back(std::move(event));
        if (batch.size() == 20000 || i + 1 == total) {
            if (!record->store(batch, error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                std::exit(1);
            }
            batch.clear();
        }
    }
    return total;
}

void statsOfAYear(const fs::path& folder, int echoesPerHour) {
    const fs::path file = folder / "year.db";
    const std::int64_t events = writeYear(file, echoesPerHour);
    std::error_code ec;
    const double megabytes = static_cast<double>(fs::file_size(file, ec)) / 1e6;
    const std::string command =
        std::string(PK7_EVENTS_PROGRAM) + " --db '" + file.string() + "' stats > /dev/null";
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto started = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "pk7-events stats failed\n");
            std::exit(1);
        }
        best = std::min(
            best,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    std::printf(
        "pk7-events stats over a year at %d echoes/h (%lld events, %.0f MB): %.2f s "
        "(best of 3, the whole program)\n",
        echoesPerHour, static_cast<long long>(events), megabytes, best);
    fs::remove(file);
}

}  // namespace

int main(int argc, char** argv) {
    const bool busyYear = argc > 1 && std::string(argv[1]) == "--busy-year";
    const fs::path folder =
        fs::temp_directory_path() / ("pk7_bench_events_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    for (int rate : {30, 300}) {
        const Figures day = runHours(folder / "day", 24, rate);
        std::printf(
            "record at %d echoes/h: %.4f %% of one core (%.3f s of processor an hour, "
            "the record's own calls over 24 h of 33 s scans); scan end: slowest %.2f ms of "
            "processor, on the wall clock %.2f ms on average and %.1f ms at most\n",
            rate, 100 * day.cpuSecondsPerHour / 3600, day.cpuSecondsPerHour, day.worstScanEndMs,
            day.meanScanEndWallMs, day.worstScanEndWallMs);
    }
    for (int rate : {30, 300}) {
        const Figures month = runHours(folder / "month", 24 * 31, rate);
        std::printf(
            "database after a month (31 days) at %d echoes/h: %.1f MB, %lld events "
            "(%.0f bytes an event)\n",
            rate, static_cast<double>(month.bytes) / 1e6, static_cast<long long>(month.events),
            static_cast<double>(month.bytes) / static_cast<double>(month.events));
    }
    statsOfAYear(folder, 30);
    if (busyYear) statsOfAYear(folder, 300);
    fs::remove_all(folder);
    return 0;
}
