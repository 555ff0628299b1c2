// The virtual PC's speed over whole runs of the station, in simulated hours a wall-clock second:
//   - a virtual week on the simulated box, without and with the raw recording, and the box
//     alone over the same windows (the floor of the week: the rest is the program's own work);
//   - six virtual hours on devices that give no signal: an unopenable serial device (a missing
//     path, a folder), beside `none` and the simulated box with no signal;
//   - a looped 8 kHz recording replayed through `wav:`.
// The drives go in the temporary folder ($TMPDIR, else /tmp); its file system is printed. With
// PK7_KEEP_WEEK=DIR each week's drive C is copied to DIR/no-recording and DIR/recording, so two
// builds' files can be compared byte for byte.
//   pk7_bench_virtual_runs [week hours] [week]  (default 168; `week`: the week runs alone, to
//   profile)
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/station_drive.h"
#include "bench/support/virtual_station.h"
#include "core/program.h"
#include "platform/port_factory.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/support/signals.h"

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

const char* fileSystemOf(const fs::path& folder) {
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) != 0) return "unknown";
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0xEF53:
            return "ext4";
        case 0x01021994:
            return "tmpfs";
        case 0x9123683E:
            return "btrfs";
        case 0x58465342:
            return "xfs";
        default:
            return "other";
    }
}

// The simulated box alone over a week's windows of 6165 reads on the virtual clock, in wall
// seconds: the share of a virtual week that no drawing, file or sequence work can take away.
double boxAloneSeconds(double hours) {
    pk7::VirtualClock clock(pk7::toVirtualTime({2004, 2, 28, 20, 0, 0}));
    pk7::PortSpecError error;
    auto port = pk7::makePortBackend("COM1", "sim:seed=1", clock, error);
    port->writeModemControl(pk7::MODEM_CONTROL_POWER_ON);
    const pk7::VirtualTimeUs end = clock.now() + static_cast<pk7::VirtualTimeUs>(hours * 3600e6);
    std::int64_t edges = 0;
    const auto start = Steady::now();
    while (clock.now() < end) edges += port->countRisingEdges(6165);
    const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
    if (edges <= 0) std::fprintf(stderr, "the simulated box gave no edges\n");
    return seconds;
}

// The best of three runs (the machine may be shared).
double bestSeconds(const fs::path& drive, const std::string& device, bool recording, double hours) {
    double best = 1e30;
    for (int round = 0; round < 3; ++round)
        best = std::min(best, pk7::bench::runCalibratedStation(drive, device, recording, hours));
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const double week = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 168;
    const bool weekAlone = argc > 2 && std::string(argv[2]) == "week";
    const fs::path work =
        fs::temp_directory_path() / ("pk7-virtual-runs-" + std::to_string(getpid()));
    fs::create_directories(work);
    setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    std::printf("drives on %s (%s)\n", work.c_str(), fileSystemOf(work));

    for (bool recording : {false, true}) {
        const double seconds = bestSeconds(work / "drive", "sim:seed=1", recording, week);
        if (const char* keep = std::getenv("PK7_KEEP_WEEK")) {
            const fs::path copy = fs::path(keep) / (recording ? "recording" : "no-recording");
            fs::remove_all(copy);
            fs::create_directories(copy);
            fs::copy(work / "drive", copy, fs::copy_options::recursive);
        }
        std::printf(
            "virtual week, sim, %-13s %.0f simulated hours in %.2f s: %.0f simulated hours a "
            "second\n",
            recording ? "recording:" : "no recording:", week, seconds, week / seconds);
    }

    double boxSeconds = 1e30;
    for (int round = 0; round < 3; ++round)
        boxSeconds = std::min(boxSeconds, boxAloneSeconds(week));
    std::printf(
        "the simulated box alone, the week's windows: %.0f simulated hours in %.2f s: %.0f "
        "simulated hours a second\n",
        week, boxSeconds, week / boxSeconds);

    if (weekAlone) {
        fs::remove_all(work);
        return 0;
    }
    const fs::path folder = work / "a-folder";
    fs::create_directories(folder);
    const std::string devices[] = {"/nonexistent/ttyUSB9", folder.string(), "none",
                                   "sim:mode=none"};
    for (const std::string& device : devices) {
        const double seconds = bestSeconds(work / "drive", device, false, 6);
        std::printf("no signal, %-22s 6 simulated hours in %.2f s\n",
                    (device == folder.string() ? std::string("a folder") : device).c_str(),
                    seconds);
    }

    auto samples = pk7::test::silence(60, 8000);
    pk7::test::addTone(samples, 8000, 1000, 0.3, 10, 2);
    pk7::test::addNoise(samples, 0.01, 6);
    const fs::path recording = work / "take.wav";
    pk7::test::writeBytes(recording, pk7::test::wavFile(samples, 8000));
    const double hours = 6;
    const double seconds =
        bestSeconds(work / "drive", "wav:" + recording.string() + ",loop", false, hours);
    std::printf(
        "replay, an 8 kHz recording looped: %.0f simulated hours in %.2f s: %.1f "
        "simulated hours a second\n",
        hours, seconds, hours / seconds);
    fs::remove_all(work);
    return 0;
}
