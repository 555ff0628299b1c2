// Sleeping on the monotonic clock (the one std::chrono::steady_clock reads) to an absolute time,
// so that a run of sleeps keeps its pace however late each wake-up is.
#pragma once

#include <time.h>

#include <cerrno>
#include <cstdint>

namespace pk7 {

inline std::int64_t monotonicNowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// One sleep to `deadlineNs`; returns early (false) when a signal interrupted it.
inline bool sleepToMonotonicNs(std::int64_t deadlineNs) {
    if (deadlineNs <= 0) return true;
    timespec until{};
    until.tv_sec = static_cast<time_t>(deadlineNs / 1'000'000'000);
    until.tv_nsec = static_cast<long>(deadlineNs % 1'000'000'000);
    for (;;) {
        const int error = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
        if (error == 0) return true;
        if (error == EINTR) return false;
        if (monotonicNowNs() >= deadlineNs) return true;  // cannot happen with a valid time
    }
}

}  // namespace pk7
