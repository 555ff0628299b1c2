#include "platform/live/quit_signals.h"

#include <signal.h>

#include <atomic>

namespace pk7 {

namespace {

std::atomic<std::uint64_t> quitSignals{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

extern "C" void countQuitSignal(int) {
    quitSignals.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void installQuitSignalHandlers() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = countQuitSignal;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: a call blocked when a quit arrives (a stopped terminal, a device open)
        // returns EINTR instead of holding the shutdown back.
        action.sa_flags = 0;
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, nullptr);
        return true;
    }();
    (void)installed;
}

std::uint64_t quitSignalCount() {
    return quitSignals.load(std::memory_order_relaxed);
}

}  // namespace pk7
