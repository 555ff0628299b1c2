// The file work done inside the acquisition loop: one raw sample byte per point, the hourly
// file rewritten and the histogram redrawn at every echo (save interval 0), and the work of an
// hour change (the monthly report from the month's day files, the histogram reloaded).
// Rewrites are timed both durable (flushed to the disk, as the live host does) and not.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/day_steps.h"
#include "files/day_files.h"
#include "files/hourly_file.h"
#include "files/monthly_report.h"
#include "files/raw_recording.h"
#include "platform/virtual/virtual_pc.h"

namespace {

namespace fs = std::filesystem;

// A station's drive C in a temporary folder with a month of day files and an observer file.
struct Station {
    fs::path root;
    std::unique_ptr<pk7::VirtualPc> pc;
    pk7::AppState app;

    explicit Station(bool durable) {
        std::random_device device;
        root = fs::temp_directory_path() / ("pk7-bench-" + std::to_string(device()));
        for (const char* dir : {"sta", "sht", "rmob", "raw", "ndx"})
            fs::create_directories(root / "pelkorv7" / "datas" / dir);
        write("pelkorv7/sauve", "");
        std::string observer;
        for (int line = 1; line <= 40; ++line) observer += "value " + std::to_string(line) + "\r\n";
        write("pelkorv7/OBSERVER.CFG", observer);
        for (int day = 1; day <= 30; ++day) {
            std::string counts;
            for (int h = 0; h < 24; ++h)
                counts += std::to_string(h) + ";" + std::to_string(10 + h) + "\r\n";
            write("pelkorv7/datas/sta/" + pk7::twoDigits(day) + "092004.sta", counts);
        }
        pc = std::make_unique<pk7::VirtualPc>(root, pk7::CivilDateTime{2004, 9, 30, 14, 20, 0});
        app.language = "GB";
        pk7::prepareDayFiles(pc->machine, app);
        pc->drive.setDurable(durable);
    }
    ~Station() {
        pc.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void write(const std::string& relative, const std::string& bytes) {
        std::ofstream(root / relative, std::ios::binary) << bytes;
    }
};

// A sample of a scan, the scan's bytes written once every 255 of them, as the scan end does.
void rawSample(benchmark::State& state) {
    Station station(false);
    station.app.recordRaw = true;
    pk7::openRawFiles(station.pc->drive, station.app.dayFiles, station.app);
    std::uint8_t level = 0;
    for (auto _ : state) {
        pk7::writeRawSample(station.app, level);
        if (++level == 255) {
            pk7::flushRawSamples(station.app);
            level = 0;
        }
    }
    pk7::closeRawFile(station.app);
}
BENCHMARK(rawSample);

void echoWithSaveIntervalZero(benchmark::State& state) {
    Station station(state.range(0) != 0);
    auto& app = station.app;
    app.hourlyCounts.fill(30);
    for (auto _ : state) {
        ++app.hourCount;
        app.hourlyCounts[static_cast<std::size_t>(app.currentHour)] = app.hourCount;
        pk7::writeHourlyFile(station.pc->drive, app.dayFiles, app);
        pk7::showHourlyHistogram(station.pc->machine.gfx, app);
    }
}
BENCHMARK(echoWithSaveIntervalZero)
    ->ArgName("durable")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

void histogramRedraw(benchmark::State& state) {
    Station station(false);
    station.app.hourlyCounts.fill(120);
    for (auto _ : state) pk7::showHourlyHistogram(station.pc->machine.gfx, station.app);
}
BENCHMARK(histogramRedraw)->Unit(benchmark::kMicrosecond);

void hourChangeFileWork(benchmark::State& state) {
    Station station(state.range(0) != 0);
    for (auto _ : state) {
        pk7::writeMonthlyReport(station.pc->drive, station.app.dayFiles, station.app.observer,
                                station.pc->machine.getDate());
        pk7::reloadHourlyHistogram(station.pc->machine.gfx,
                                   pk7::CountFiles(*station.pc->machine.drive, station.app));
    }
}
BENCHMARK(hourChangeFileWork)->ArgName("durable")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
