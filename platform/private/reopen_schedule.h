// When a device that cannot be opened is tried again, for every port device that opens one (a
// serial device, a sound input): at once the first time, then at most once a second of the
// PC's clock; a device lost while in use waits a whole second before the next try.
#pragma once

#include <cstdint>

namespace pk7 {

class ReopenSchedule {
  public:
    static constexpr std::int64_t RETRY_US = 1'000'000;

    // Whether an opening is due at `nowUs` (the clock's elapsed time); one that is due is taken
    // as tried from then.
    bool attemptDue(std::int64_t nowUs) {
        if (tried_ && nowUs - lastTryUs_ < RETRY_US) return false;
        tried_ = true;
        lastTryUs_ = nowUs;
        return true;
    }
    // The open device was lost at `nowUs`.
    void lostAt(std::int64_t nowUs) {
        tried_ = true;
        lastTryUs_ = nowUs;
    }

  private:
    bool tried_ = false;
    std::int64_t lastTryUs_ = 0;
};

}  // namespace pk7
