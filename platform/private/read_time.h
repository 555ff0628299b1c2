// The bookkeeping between an emulated port's own time (advanced by its reads, in nanoseconds)
// and the PC's clock (in microseconds), shared by the simulated box and the recorded signal.
#pragma once

#include <cstdint>

#include "platform/services.h"

namespace pk7 {

// The clock's microsecond at or after a port time in nanoseconds (a window's end).
constexpr std::int64_t ceilUs(std::int64_t ns) {
    return ns / 1000 + (ns % 1000 > 0 ? 1 : 0);
}

// The count of a window a quit request cut short, `seen` of its `whole` span lived: its level
// at the rate seen, not a drop that would pass for an echo on the way out; at most one a read.
constexpr std::int64_t cutWindowCount(std::int64_t count, std::int64_t reads, std::int64_t seen,
                                      std::int64_t whole) {
    const auto scaled = static_cast<std::int64_t>(
        static_cast<double>(count) * static_cast<double>(whole) / static_cast<double>(seen));
    return scaled < reads ? scaled : reads;
}

class ReadTimeLedger {
  public:
    void startAt(std::int64_t portNs) { reportedNs_ = portNs; }
    // The clock time that passed outside the port's reads since the last look (pauses, input
    // polls): the port lives through it before its next read.
    std::int64_t takeTimeElsewhereNs(Clock& clock) {
        const std::int64_t clockNs = clock.elapsedUs() * 1000;
        if (clockNs <= reportedNs_) return 0;
        const std::int64_t elsewhere = clockNs - reportedNs_;
        reportedNs_ = clockNs;
        return elsewhere;
    }
    // Hands the reads' time up to portNs to the clock, in whole microseconds; the rest waits.
    void reportReads(Clock& clock, std::int64_t portNs) {
        const std::int64_t owedUs = (portNs - reportedNs_) / 1000;
        if (owedUs > 0) {
            reportedNs_ += owedUs * 1000;
            clock.spendUs(owedUs);
        }
    }

  private:
    std::int64_t reportedNs_ = 0;  // port time already reported to the clock
};

}  // namespace pk7
