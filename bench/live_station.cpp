// The live station's running cost: the whole program on the live host, headless (and windowed
// for the simulated box), from a station that has never been calibrated and from one in steady
// acquisition, for a minute per device: the share of one core it uses (processor time of all
// its threads from /proc), its wake-ups a second
// (context switches of all its threads) and a sampling window (voluntary switches of all its
// threads over the windows sampled meanwhile; one is the floor: a window is one sleep), and the
// window its calibration found, in how many windows, against the virtual PC's calibration on the
// same box.
//   pk7_bench_live_station [seconds [DEVICE...]]
//     (default 60 s each: sim, a looping wav: recording, a pseudo-terminal, /dev/ttyS0, each
//      from scratch and in steady acquisition, and sim windowed;
//      window:DEVICE runs windowed, calibrate:DEVICE on until the calibration has ended;
//      DEVICE "tone" is the looping recording, "pty" the pseudo-terminal; "floor" the floor
//      alone: a process that only sleeps through the windows, one wait each)
// Without DISPLAY the windowed run uses the SDL offscreen driver; run it under xvfb-run for X.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <numbers>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bench/support/station_drive.h"
#include "bench/support/virtual_station.h"
#include "core/program.h"
#include "platform/host.h"
#include "platform/live/quit_signals.h"
#include "platform/port_factory.h"
#include "platform/virtual/virtual_pc.h"

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

using pk7::bench::crlf;

// A station on COM1 with the window given; 0: never calibrated, the program calibrates first.
fs::path makeDrive(const fs::path& root, const char* window = "     0") {
    return pk7::bench::makeStationDrive(root, crlf({"COM1", window, "70", "70", "NO FILE", "0",
                                                    " 0.0000000000E+00", "0", "GB", "0"}));
}

// The window the settings hold (their second line).
long calibratedWindow(const fs::path& drive) {
    std::ifstream in(drive / "pelkorv7" / "PK7.CFG", std::ios::binary);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    return std::atol(line.c_str());
}

// A 1000 Hz tone, 10 s of it, to loop.
void writeToneWav(const fs::path& path) {
    constexpr int RATE = 48000;
    std::vector<std::int16_t> samples(RATE * 10);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(
            12000 * std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(i) / RATE));
    auto u32 = [](std::ofstream& out, std::uint32_t v) {
        out.write(reinterpret_cast<char*>(&v), 4);
    };
    auto u16 = [](std::ofstream& out, std::uint16_t v) {
        out.write(reinterpret_cast<char*>(&v), 2);
    };
    std::ofstream out(path, std::ios::binary);
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
    out << "RIFF";
    u32(out, 36 + bytes);
    out << "WAVEfmt ";
    u32(out, 16);
    u16(out, 1);
    u16(out, 1);
    u32(out, RATE);
    u32(out, RATE * 2);
    u16(out, 2);
    u16(out, 16);
    out << "data";
    u32(out, bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

// The windows COM1 was asked for, counted from outside; handed to the parent at the end.
struct WindowLog {
    long windows = 0;
    long lastChange = 0;  // the window at which the length last changed: the calibration's end
    std::int64_t reads = -1;
};
WindowLog windowLog;
std::string comDevice;
int resultPipe = -1;
// The windows sampled so far, shared with the parent so it can count them over its span.
std::atomic<long>* sharedWindows = nullptr;

class CountingPort final : public pk7::PortBackend {
  public:
    explicit CountingPort(std::unique_ptr<pk7::PortBackend> inner) : inner_(std::move(inner)) {}
    std::uint8_t readModemStatus() override { return inner_->readModemStatus(); }
    void writeModemControl(std::uint8_t value) override { inner_->writeModemControl(value); }
    std::int64_t countRisingEdges(std::int64_t reads) override {
        ++windowLog.windows;
        if (sharedWindows) sharedWindows->fetch_add(1, std::memory_order_relaxed);
        if (reads != windowLog.reads) {
            windowLog.reads = reads;
            windowLog.lastChange = windowLog.windows;
        }
        return inner_->countRisingEdges(reads);
    }

  private:
    std::unique_ptr<pk7::PortBackend> inner_;
};

int countedStation(pk7::Machine& pc) {
    pk7::PortSpecError error;
    auto port = pk7::makePortBackend("COM1", comDevice, *pc.clock, error);
    if (!port) return 2;
    pc.ports->attach(0, std::make_unique<CountingPort>(std::move(port)));
    const int code = pk7::runPelkorv7(pc);
    char text[128];
    const int n =
        std::snprintf(text, sizeof text, "%ld %ld\n", windowLog.windows, windowLog.lastChange);
    (void)!write(resultPipe, text, static_cast<std::size_t>(n));
    return code;
}

struct ProcessTimes {
    long ticks = 0;
    long switches = 0;
    long voluntary = 0;
    long windows = 0;
    long long runNs = 0;                            // of the threads alive at the reading
    std::map<std::string, long> voluntaryByThread;  // "name (tid)": its voluntary switches
};

// utime + stime of the process, and the context switches of all its threads.
ProcessTimes processTimes(pid_t pid) {
    ProcessTimes t;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::vector<std::string> fields;
        std::size_t pos = close + 2;
        while (pos < text.size()) {
            std::size_t end = text.find(' ', pos);
            if (end == std::string::npos) end = text.size();
            fields.push_back(text.substr(pos, end - pos));
            pos = end + 1;
        }
        if (fields.size() >= 13)
            t.ticks = std::atol(fields[11].c_str()) + std::atol(fields[12].c_str());
    }
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        // The processor time of the thread in nanoseconds: ticks are too coarse for a station
        // that sleeps.
        std::ifstream schedstat(task.path() / "schedstat");
        long long runNs = 0;
        if (schedstat >> runNs) t.runNs += runNs;
        std::ifstream status(task.path() / "status");
        std::string line, name;
        while (std::getline(status, line)) {
            if (line.starts_with("Name:")) name = line.substr(line.find_first_not_of(" \t", 5));
            const bool voluntary = line.starts_with("voluntary_ctxt_switches:");
            if (voluntary || line.starts_with("nonvoluntary_ctxt_switches:")) {
                const long n = std::atol(line.c_str() + line.find(':') + 1);
                t.switches += n;
                if (voluntary) {
                    t.voluntary += n;
                    t.voluntaryByThread[name + " (" + task.path().filename().string() + ")"] = n;
                }
            }
        }
    }
    if (sharedWindows) t.windows = sharedWindows->load(std::memory_order_relaxed);
    return t;
}

void liveRun(const fs::path& work, const std::string& device, const std::string& label,
             bool windowed, double seconds, bool untilCalibrated = false, bool calibrated = false) {
    static int runs = 0;
    const fs::path drive =
        makeDrive(work / ("live" + std::to_string(++runs)), calibrated ? "  6600" : "     0");
    int fds[2];
    if (pipe(fds) != 0) return;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        resultPipe = fds[1];
        comDevice = device;
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        pk7::HostContext context;
        std::ofstream quiet("/dev/null");
        context.out = &quiet;
        context.errors = &quiet;
        const std::vector<std::string> args{"--drive-c", drive.string(),
                                            windowed ? "--window" : "--headless", "--com1", device};
        pk7::runHosted(args, countedStation, context);
        _exit(0);
    }
    close(fds[1]);
    // The start-up; from a calibrated window, the first scan too (its reference level is not
    // known yet, so every window is an echo and rewrites the hour's file): steady acquisition.
    std::this_thread::sleep_for(std::chrono::milliseconds(calibrated ? 45'000 : 300));
    const ProcessTimes before = processTimes(child);
    const auto start = Steady::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const ProcessTimes after = processTimes(child);
    const double wall = std::chrono::duration<double>(Steady::now() - start).count();
    // The calibration from scratch takes minutes of real windows; at most a quarter of an hour.
    for (int i = 0; untilCalibrated && i < 9000 && calibratedWindow(drive) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double untilNow = std::chrono::duration<double>(Steady::now() - start).count();
    const auto stopAt = Steady::now();
    kill(child, SIGTERM);
    int status = 0;
    for (int i = 0; i < 10'000 && waitpid(child, &status, WNOHANG) != child; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double stopS = std::chrono::duration<double>(Steady::now() - stopAt).count();
    if (kill(child, 0) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    char text[128] = {};
    const ssize_t n = read(fds[0], text, sizeof text - 1);
    close(fds[0]);
    long windows = 0, calibrationWindows = 0;
    if (n > 0) std::sscanf(text, "%ld %ld", &windows, &calibrationWindows);
    // Nanoseconds on the processor where the kernel keeps them (ticks are too coarse for a
    // station that sleeps), else ticks.
    const double cpu = after.runNs > 0
                           ? static_cast<double>(after.runNs - before.runNs) / 1e9 / wall
                           : static_cast<double>(after.ticks - before.ticks) /
                                 static_cast<double>(sysconf(_SC_CLK_TCK)) / wall;
    const long spanWindows = after.windows - before.windows;
    const double perWindow = spanWindows > 0
                                 ? static_cast<double>(after.voluntary - before.voluntary) /
                                       static_cast<double>(spanWindows)
                                 : 0;
    // The thread that woke most over the span, when it is not the program's own.
    std::string busiest;
    long busiestWakeUps = 0;
    const std::string programThread = " (" + std::to_string(child) + ")";
    for (const auto& [thread, count] : after.voluntaryByThread) {
        const auto was = before.voluntaryByThread.find(thread);
        const long woke = count - (was == before.voluntaryByThread.end() ? 0 : was->second);
        if (woke > busiestWakeUps && !thread.ends_with(programThread)) {
            busiest = thread;
            busiestWakeUps = woke;
        }
    }
    const std::string others =
        busiest.empty()
            ? std::string()
            : "; other threads' busiest: " + busiest + " " +
                  std::to_string(busiestWakeUps / std::max(wall, 1.0)).substr(0, 5) + " a second";
    std::printf(
        "live %-9s %-28s %5.0f s: %7.4f %% of one core, %6.0f wake-ups/s, %.2f a window (floor "
        "1, %ld windows), SIGTERM to exit %.3f s; calibrated window %ld after %ld windows (%ld "
        "windows in all, %.0f s)%s\n",
        windowed ? "windowed" : "headless", label.c_str(), wall, 100 * cpu,
        static_cast<double>(after.switches - before.switches) / wall, perWindow, spanWindows, stopS,
        calibratedWindow(drive), calibrationWindows, windows, untilNow, others.c_str());
}

// The physical floor beside the station: a process that only sleeps through windows of the
// calibrated length (6600 reads of 20 us), one wait each, as the live clock does.
void floorRun(double seconds) {
    constexpr std::int64_t WINDOW_NS = 6600 * 20'000;
    const pid_t child = fork();
    if (child == 0) {
        // steady_clock reads the monotonic clock the sleep takes its deadline on.
        for (std::int64_t end = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    Steady::now().time_since_epoch())
                                    .count();
             ;) {
            end += WINDOW_NS;
            pk7::sleepUntilQuitOrNs(end);
            if (sharedWindows) sharedWindows->fetch_add(1, std::memory_order_relaxed);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const ProcessTimes before = processTimes(child);
    const auto start = Steady::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const ProcessTimes after = processTimes(child);
    const double wall = std::chrono::duration<double>(Steady::now() - start).count();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const long windows = std::max(1L, after.windows - before.windows);
    std::printf(
        "floor     %-28s %5.0f s: %7.4f %% of one core, %6.0f wake-ups/s, %.2f a window (%ld "
        "windows)\n",
        "one sleep a 132 ms window", wall,
        100 * static_cast<double>(after.runNs - before.runNs) / 1e9 / wall,
        static_cast<double>(after.switches - before.switches) / wall,
        static_cast<double>(after.voluntary - before.voluntary) / static_cast<double>(windows),
        windows);
}

// The virtual PC's calibration of the same box from scratch: the window and the windows it took.
void virtualCalibration(const fs::path& work, const std::string& device) {
    const fs::path drive = makeDrive(work / "virtual");
    pk7::VirtualPc pc(drive, {2004, 2, 28, 20, 0, 0});
    pk7::PortSpecError error;
    comDevice = device;
    pc.ports.attach(
        0, std::make_unique<CountingPort>(pk7::makePortBackend("COM1", device, pc.clock, error)));
    windowLog = {};
    pk7::bench::runStationFor(pc, 10.0 / 60);  // ten virtual minutes
    std::printf("virtual   %-28s calibrated window %ld after %ld windows\n", device.c_str(),
                calibratedWindow(drive), windowLog.lastChange);
}

}  // namespace

int main(int argc, char** argv) {
    void* shared = mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared != MAP_FAILED) sharedWindows = new (shared) std::atomic<long>(0);
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 60;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("SDL_VIDEODRIVER"))
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const fs::path work = fs::temp_directory_path() / ("pk7-live-" + std::to_string(getpid()));
    fs::create_directories(work);
    setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    const fs::path wav = work / "tone.wav";
    writeToneWav(wav);

    // A pseudo-terminal stands for a serial device without modem lines.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    const std::string pty = master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0
                                ? std::string(ptsname(master))
                                : std::string("/dev/null");
    struct Run {
        std::string device, label;
        bool windowed = false;
        bool untilCalibrated = false;
        bool calibrated = false;
    };
    std::vector<Run> runs;
    if (argc > 2) {
        // "window:DEVICE" runs it windowed, "calibrate:DEVICE" until its calibration ends,
        // "acquire:DEVICE" from a window of 6600 reads already calibrated, measured after the
        // first scan (the acquisition alone);
        // "window:acquire:DEVICE" both.
        for (int i = 2; i < argc; ++i) {
            std::string device = argv[i];
            if (device == "floor") {
                floorRun(seconds);
                continue;
            }
            Run run;
            for (bool more = true; more;) {
                more = false;
                for (auto [prefix, flag] : {std::pair{"window:", &run.windowed},
                                            {"calibrate:", &run.untilCalibrated},
                                            {"acquire:", &run.calibrated}})
                    if (device.starts_with(prefix)) {
                        *flag = more = true;
                        device = device.substr(std::string_view(prefix).size());
                    }
            }
            // "tone" and "pty" stand for the looping recording and the pseudo-terminal made here.
            if (device == "tone") device = "wav:" + wav.string() + ",loop";
            if (device == "pty") device = pty;
            run.device = device;
            run.label = (run.calibrated ? "acquisition, " : "") + device;
            runs.push_back(run);
        }
    } else {
        runs = {{"sim", "sim"},
                {"sim", "sim", true},
                {"sim", "acquisition, sim", false, false, true},
                {"sim", "acquisition, sim", true, false, true},
                {"wav:" + wav.string() + ",loop", "wav: 1 kHz tone, looping"},
                {"wav:" + wav.string() + ",loop", "acquisition, wav: tone", false, false, true},
                {pty, "a pseudo-terminal"},
                {pty, "acquisition, a pseudo-terminal", false, false, true},
                {"/dev/ttyS0", "/dev/ttyS0"},
                {"/dev/ttyS0", "acquisition, /dev/ttyS0", false, false, true}};
    }
    if (argc <= 2) floorRun(seconds);
    for (const Run& run : runs)
        liveRun(work, run.device, run.label, run.windowed, seconds, run.untilCalibrated,
                run.calibrated);
    if (argc <= 2 || (!runs.empty() && runs.front().untilCalibrated))
        virtualCalibration(work, argc <= 2 ? std::string("sim") : runs.front().device);
    if (master >= 0) close(master);
    fs::remove_all(work);
    return 0;
}
