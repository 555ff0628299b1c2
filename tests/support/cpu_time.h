// Processor and wall time as the live tests and the benchmarks measure a cost: the seconds of
// this thread or process, and the sleeps a thread ended.
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <chrono>

namespace pk7::test {

inline double secondsOf(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

inline double threadCpuSeconds() {
    return secondsOf(CLOCK_THREAD_CPUTIME_ID);
}
inline double processCpuSeconds() {
    return secondsOf(CLOCK_PROCESS_CPUTIME_ID);
}

inline double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Times this thread has given the processor up: each sleep that ends is one.
inline long threadWakeUps() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

}  // namespace pk7::test
