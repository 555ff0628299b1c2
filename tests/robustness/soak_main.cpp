// pk7_soak [--days N] [--start YYYY-MM-DD] [--com1 DEVICE] [--no-recording]
// The whole station on the virtual PC for N days (default 32 from 2004-02-27, through the end
// of a leap February and the end of March's first weeks), one line a day of peak memory and open
// files, then every fault found. Exit code 0 when there is none.
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/robustness/soak.h"

int main(int argc, char** argv) {
    pk7::robustness::SoakOptions options;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--days") == 0 && hasValue) {
            options.days = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--start") == 0 && hasValue) {
            int y = 0, m = 0, d = 0;
            if (std::sscanf(argv[++i], "%d-%d-%d", &y, &m, &d) != 3) return 2;
            options.start = {y, m, d, 0, 0, 0};
        } else if (std::strcmp(argv[i], "--com1") == 0 && hasValue) {
            options.com1 = argv[++i];
        } else if (std::strcmp(argv[i], "--no-recording") == 0) {
            options.recordRaw = false;
        } else {
            std::fprintf(
                stderr,
                "usage: %s [--days N] [--start YYYY-MM-DD] [--com1 DEVICE] [--no-recording]\n",
                argv[0]);
            return 2;
        }
    }
    const auto result = pk7::robustness::runSoak(options);
    std::fputs(pk7::robustness::soakTable(result).c_str(), stdout);
    for (const auto& fault : result.faults) std::printf("FAULT %s\n", fault.c_str());
    return result.faults.empty() ? 0 : 1;
}
