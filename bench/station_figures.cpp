// Figures of the whole station program on the live host and on the virtual PC:
//   - processor time of the live host while the language screen waits for a key (headless and
//     windowed), measured from /proc like any observer would;
//   - the sampling windows of the running acquisition with the window open and refreshing (at
//     scale 1 and 2), and headless: the spread of window durations and the gaps between two
//     windows, the gaps that hold the scan-end work apart (the simulated box gives no echo, so no
//     other gap holds file work); the COM1 backend is wrapped by a timing port here, never in the
//     product;
//   - the peak resident memory of each of those runs;
//   - the speed of the virtual PC in simulated hours per wall-clock second.
// Each live run is a child process. Without DISPLAY the SDL offscreen driver stands in; run it
// under xvfb-run to measure a real X server.
//   pk7_bench_station_figures [scans]        (default 3 scans of 255 windows measured)
//   pk7_bench_station_figures virtual [hours [plain|recording]]   (the virtual-PC speed alone)
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/support/station_drive.h"
#include "bench/support/virtual_station.h"
#include "core/program.h"
#include "platform/host.h"
#include "platform/port_factory.h"
#include "platform/virtual/virtual_pc.h"

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int TRACE_WIDTH = 255;
constexpr int PRE_SCAN_WINDOWS = 5;
int measuredScans = 3;

using pk7::bench::crlf;

fs::path makeDrive(const fs::path& root, const std::string& settings) {
    return pk7::bench::makeStationDrive(root, settings);
}

double ticksToSeconds(long ticks) {
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// utime + stime of a process, in clock ticks.
long processorTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::vector<std::string> fields;
    std::size_t pos = close + 2;
    while (pos < text.size()) {
        std::size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        fields.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    // Fields after the name start at the state (field 3): utime is 14, stime 15.
    if (fields.size() < 13) return -1;
    return std::atol(fields[11].c_str()) + std::atol(fields[12].c_str());
}

std::vector<std::string> liveArgs(const fs::path& drive, bool windowed, int scale = 1) {
    std::vector<std::string> args{"--drive-c", drive.string(), windowed ? "--window" : "--headless",
                                  "--scale", std::to_string(scale)};
    for (int n = 1; n <= 4; ++n) {
        args.push_back("--com" + std::to_string(n));
        args.push_back("none");
    }
    return args;
}

pid_t startChild(const std::vector<std::string>& args, pk7::ProgramEntry program) {
    std::fflush(stdout);
    pid_t child = fork();
    if (child != 0) return child;
    // The farewell screen goes to the console: not into the table.
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    pk7::HostContext context;
    std::ofstream quiet("/dev/null");
    context.out = &quiet;
    context.errors = &quiet;
    pk7::runHosted(args, program, context);
    _exit(0);
}

struct Waited {
    long peakKilobytes = -1;
    bool exited = false;
};

Waited waitChild(pid_t child, double timeoutSeconds) {
    Waited waited;
    const auto deadline = Steady::now() + std::chrono::duration<double>(timeoutSeconds);
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child) break;
        if (Steady::now() > deadline) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    waited.exited = WIFEXITED(status);
    waited.peakKilobytes = usage.ru_maxrss;
    return waited;
}

// --- processor time of a waiting dialog ---

void waitingDialog(const fs::path& work, bool windowed) {
    const fs::path drive = makeDrive(work / (windowed ? "idle-window" : "idle-headless"), "*\r\n");
    const pid_t child = startChild(liveArgs(drive, windowed), pk7::runPelkorv7);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // up to the language screen
    const long before = processorTicks(child);
    const auto start = Steady::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const long after = processorTicks(child);
    const double wall = std::chrono::duration<double>(Steady::now() - start).count();
    kill(child, SIGTERM);  // reaches the program as Alt+X
    const Waited waited = waitChild(child, 10);
    const double percent = 100.0 * ticksToSeconds(after - before) / wall;
    std::printf("language screen waiting, %-9s processor %5.2f %% of one core    peak %.1f MiB\n",
                windowed ? "windowed:" : "headless:", percent, waited.peakKilobytes / 1024.0);
}

// --- sampling windows of the running acquisition ---

struct WindowTimes {
    Steady::time_point start, end;
};
std::vector<WindowTimes> windows;
std::size_t windowsWanted = 0;
int resultPipe = -1;

// COM1 as the program sees it, timing each window from outside the counting loop.
class TimingPort final : public pk7::PortBackend {
  public:
    explicit TimingPort(std::unique_ptr<pk7::PortBackend> inner) : inner_(std::move(inner)) {}
    std::uint8_t readModemStatus() override { return inner_->readModemStatus(); }
    void writeModemControl(std::uint8_t value) override { inner_->writeModemControl(value); }
    std::int64_t countRisingEdges(std::int64_t reads) override {
        const auto start = Steady::now();
        const std::int64_t count = inner_->countRisingEdges(reads);
        windows.push_back({start, Steady::now()});
        if (windows.size() >= windowsWanted) throw pk7::PowerOff{0};
        return count;
    }

  private:
    std::unique_ptr<pk7::PortBackend> inner_;
};

double ms(Steady::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void reportWindows() {
    // The pre-scan, then a first scan that follows the start-up; measured from the next one.
    const std::size_t first = PRE_SCAN_WINDOWS + TRACE_WIDTH;
    std::vector<double> durations, gaps, scanEndGaps;
    for (std::size_t i = first; i < windows.size(); ++i) {
        durations.push_back(ms(windows[i].end - windows[i].start));
        if (i + 1 >= windows.size()) break;
        const double gap = ms(windows[i + 1].start - windows[i].end);
        const bool scanEnd = (i - PRE_SCAN_WINDOWS) % TRACE_WIDTH == TRACE_WIDTH - 1;
        (scanEnd ? scanEndGaps : gaps).push_back(gap);
    }
    std::sort(durations.begin(), durations.end());
    std::sort(gaps.begin(), gaps.end());
    auto at = [](const std::vector<double>& v, double q) {
        return v.empty() ? 0.0 : v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))];
    };
    char text[512];
    std::snprintf(
        text, sizeof text,
        "%zu windows: duration %.3f..%.3f ms (median %.3f); gap between windows median "
        "%.3f ms, 99%% %.3f ms, longest %.3f ms; longest scan-end gap %.3f ms\n",
        durations.size(), durations.front(), durations.back(), at(durations, 0.5), at(gaps, 0.5),
        at(gaps, 0.99), gaps.empty() ? 0.0 : gaps.back(),
        scanEndGaps.empty() ? 0.0 : *std::max_element(scanEndGaps.begin(), scanEndGaps.end()));
    (void)!write(resultPipe, text, std::strlen(text));
}

int timedStation(pk7::Machine& pc) {
    pk7::PortSpecError error;
    auto box = pk7::makePortBackend("COM1", "sim:seed=1,echoes=0", *pc.clock, error);
    pc.ports->attach(0, std::make_unique<TimingPort>(std::move(box)));
    windows.reserve(windowsWanted);
    try {
        return pk7::runPelkorv7(pc);
    } catch (const pk7::PowerOff&) {
        reportWindows();
        throw;
    }
}

void samplingWindows(const fs::path& work, bool windowed, int scale = 1) {
    // 1000 reads of 20 us: 20 ms windows, about 5 s a scan; saving only at the hour change.
    const std::string label = !windowed ? "headless:" : "windowed x" + std::to_string(scale) + ":";
    const fs::path drive = makeDrive(work / (windowed ? "windows-window" : "windows-headless"),
                                     crlf({"COM1", "  1000", "70", "70", "NO FILE", "5",
                                           " 1.9531250000E-02", "10", "GB", "60"}));
    windowsWanted = PRE_SCAN_WINDOWS + TRACE_WIDTH * (1 + measuredScans);
    int fds[2];
    if (pipe(fds) != 0) return;
    resultPipe = fds[1];
    const pid_t child = startChild(liveArgs(drive, windowed, scale), timedStation);
    close(fds[1]);
    const Waited waited = waitChild(child, 30.0 + 6.0 * measuredScans);
    char text[1024] = {};
    const ssize_t n = read(fds[0], text, sizeof text - 1);
    close(fds[0]);
    std::printf("acquisition, %-12s %s", label.c_str(),
                n > 0 ? text : "no figures (the run failed)\n");
    std::printf("acquisition, %-12s peak %.1f MiB\n", label.c_str(), waited.peakKilobytes / 1024.0);
}

// --- speed of the virtual PC ---

void virtualSpeed(const fs::path& work, bool recording, double hours) {
    const double wall = pk7::bench::runCalibratedStation(
        work / (recording ? "virtual-raw" : "virtual"), "sim:seed=1", recording, hours);
    std::printf(
        "virtual PC, %-14s %.0f simulated hours in %.2f s: %.2f simulated hours a second "
        "(%.0f times real time)\n",
        recording ? "recording:" : "no recording:", hours, wall, hours / wall, hours * 3600 / wall);
}

}  // namespace

int main(int argc, char** argv) {
    // "virtual [HOURS [plain|recording]]" runs the virtual-PC speed alone (for profiling).
    const bool virtualOnly = argc > 1 && std::string_view(argv[1]) == "virtual";
    if (argc > 1 && !virtualOnly) measuredScans = std::max(1, std::atoi(argv[1]));
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("SDL_VIDEODRIVER"))
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const fs::path work = fs::temp_directory_path() / ("pk7-figures-" + std::to_string(getpid()));
    fs::create_directories(work);
    setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    std::printf("display: %s\n",
                std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "none (SDL offscreen driver)");
    if (virtualOnly) {
        const double hours = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 6;
        const std::string_view only = argc > 3 ? argv[3] : "";
        for (bool recording : {false, true})
            if (only.empty() || only == (recording ? "recording" : "plain"))
                virtualSpeed(work, recording, hours);
        fs::remove_all(work);
        return 0;
    }
    for (bool windowed : {false, true}) waitingDialog(work, windowed);
    samplingWindows(work, false);
    for (int scale : {1, 2}) samplingWindows(work, true, scale);
    for (bool recording : {false, true}) virtualSpeed(work, recording, 6);
    fs::remove_all(work);
    return 0;
}
