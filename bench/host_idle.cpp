// Processor time of a dialog that waits by polling the keyboard and the mouse, on the headless
// live host, against the same loop with a (pretend) port read between polls.
//   pk7_bench_host_idle [seconds]
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double seconds = 2;
double idleCpu = 0;
long idlePolls = 0, busyPolls = 0;

int waitingDialog(pk7::Machine& pc) {
    double start = cpuSeconds();
    std::int64_t end = pc.clock->elapsedUs() + static_cast<std::int64_t>(seconds * 1e6);
    while (pc.clock->elapsedUs() < end) {
        pc.keyPressed();
        pc.mouse->read();
        ++idlePolls;
    }
    idleCpu = cpuSeconds() - start;
    // The acquisition's pattern: port work, then the polls of one pass.
    end = pc.clock->elapsedUs() + static_cast<std::int64_t>(seconds * 1e6);
    while (pc.clock->elapsedUs() < end) {
        pc.clock->spendUs(20'000);
        pc.mouse->read();
        pc.keyPressed();
        ++busyPolls;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) seconds = std::atof(argv[1]);
    namespace fs = std::filesystem;
    fs::path drive = fs::temp_directory_path() / "pk7-bench-idle";
    fs::create_directories(drive);
    std::vector<std::string> args{"--headless", "--drive-c", drive.string()};
    for (int n = 1; n <= 4; ++n) {
        args.push_back("--com" + std::to_string(n));
        args.push_back("none");
    }
    pk7::HostContext context;
    pk7::runHosted(args, waitingDialog, context);
    std::printf("waiting dialog: %.0f%% of a core over %.1f s (%ld poll pairs)\n",
                100 * idleCpu / seconds, seconds, idlePolls);
    std::printf("polls with port work between them: %.2f us a pass (%ld passes), no yield\n",
                seconds * 1e6 / static_cast<double>(busyPolls), busyPolls);
    fs::remove_all(drive);
    return 0;
}
