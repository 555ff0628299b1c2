// What the field list costs the pages: the processor time of one /status.json and one
// /metrics written from it for a status with every figure known, and of one publish of the
// record on the board (the program thread's share, the screen not asked for).
//
//   pk7_bench_web_fields [ITERATIONS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/station_board.h"
#include "web/station_pages.h"

namespace {

using Clock = std::chrono::steady_clock;

pk7::StationStatus fullStatus() {
    pk7::StationStatus s;
    s.state = pk7::StationState::Acquiring;
    s.stationTime = 1073311387;
    s.uptimeSeconds = 187.5;
    s.referenceLevel = 130;
    s.highThresholdMargin = 20;
    s.lowThresholdMargin = 25;
    s.samplingWindowReads = 6600;
    s.scanTimeSeconds = 33;
    s.hourCount = 9;
    s.echoesCounted = 17;
    s.windowsSampled = 4321;
    s.lastFileWrite = 1073311800;
    for (std::size_t h = 0; h < s.hourlyCounts.size(); ++h) s.hourlyCounts[h] = 10 + h;
    for (std::size_t m = 0; m < s.tenMinuteCounts.size(); ++m) s.tenMinuteCounts[m] = m % 7;
    s.observerCode = "LYON-1";
    s.observerName = "Ann Observer";
    s.city = "Lyon";
    s.latitudeDegrees = 45.76;
    s.longitudeDegrees = 4.84;
    return s;
}

// Microseconds of one call of `work`, over `iterations` calls.
template <typename Work>
double usEach(int iterations, Work work) {
    std::size_t sink = 0;
    const auto start = Clock::now();
    for (int i = 0; i < iterations; ++i) sink += work(i);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (sink == 0) std::fprintf(stderr, "nothing written\n");
    return us / iterations;
}

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 20000;
    pk7::StationStatus status = fullStatus();
    const pk7::ProcessFigures process{2.5, 1073311200.37, 12345678, 9, 1073311500};
    const double jsonUs = usEach(iterations, [&](int i) {
        status.windowsSampled = i;
        return pk7::statusJson(status).size();
    });
    const double metricsUs = usEach(iterations, [&](int i) {
        status.windowsSampled = i;
        return pk7::metricsText(status, process).size();
    });
    pk7::StationBoard board;
    pk7::Graphics screen;
    board.publish(0, screen);  // the first copies the screen; later ones are not asked for it
    const double publishUs = usEach(iterations, [&](int i) {
        pk7::statusDraft(board).windowsSampled = i;
        board.publish(i, screen);
        return std::size_t{1};
    });
    std::printf("/status.json written from the field list: %.2f us each (%zu bytes)\n", jsonUs,
                pk7::statusJson(status).size());
    std::printf("/metrics written from the field list: %.2f us each (%zu bytes)\n", metricsUs,
                pk7::metricsText(status, process).size());
    std::printf("publish of the status record (no screen): %.3f us each\n", publishUs);
    return 0;
}
