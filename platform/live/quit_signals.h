// SIGINT, SIGTERM and SIGHUP as requests to quit: the handler counts them and rings a bell the
// sleeping program thread waits on, and the input services turn each one into a key the program
// understands (Alt+X on the keyboard).
#pragma once

#include <cstdint>
#include <limits>

namespace pk7 {

// Installs the handlers (once per process) and ignores SIGPIPE, so a closed output pipe cannot
// kill the program before its files are written. A blocking call the signal interrupts is not
// restarted: it fails with EINTR.
void installQuitSignalHandlers();
// How many quit signals have arrived since the process started.
std::uint64_t quitSignalCount();

// A deadline that never comes: only a signal ends the sleep.
inline constexpr std::int64_t QUIT_ONLY_NS = std::numeric_limits<std::int64_t>::max();
// The monotonic deadline `ms` milliseconds from now; QUIT_ONLY_NS when `ms` is negative (wait
// for ever).
std::int64_t deadlineAfterMs(int ms);

// One sleep to the monotonic `deadlineNs`, which a quit signal ends at once on whichever thread
// it lands. True when the deadline came; false when a quit signal (or another signal) woke it.
// One thread waits at a time: the wake-up is taken by the thread that sees it.
bool sleepUntilQuitOrNs(std::int64_t deadlineNs);

// Rings the bell without a quit: the sleep in progress (or else the next one) ends early, and its
// caller looks again at what it waits for. Safe from any thread.
void wakeSleeper();

// Waits until `fd` can be read (or has failed or ended), the monotonic `deadlineNs` comes or the
// bell rings (a quit signal, wakeSleeper). True only when `fd` is ready.
bool waitReadableOrQuit(int fd, std::int64_t deadlineNs);

// Sleeps to `deadlineNs`, looking at `stop` before and at every wake-up, so each window or pause
// is one wake-up. False when `stop` ended it.
template <class Stop>
bool sleepUnlessStopped(std::int64_t deadlineNs, Stop stop) {
    for (;;) {
        if (stop()) return false;
        if (sleepUntilQuitOrNs(deadlineNs)) return true;
    }
}

// Hands out each quit signal once to one reader.
class QuitSignalReader {
  public:
    QuitSignalReader() : seen_(quitSignalCount()) {}
    bool take() {
        if (quitSignalCount() == seen_) return false;
        ++seen_;
        return true;
    }
    // A signal not taken yet.
    bool pending() const { return quitSignalCount() != seen_; }

  private:
    std::uint64_t seen_;
};

}  // namespace pk7
