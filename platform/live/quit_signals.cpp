#include "platform/live/quit_signals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/private/steady_sleep.h"

namespace pk7 {

namespace {

std::atomic<std::uint64_t> quitSignals{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

// An eventfd: the handler writes to it from any thread, and the sleeper's ppoll wakes. A signal
// handler cannot notify a condition variable; ppoll on the fd needs no signal mask in any thread.
std::atomic<int> bellFd{-1};

int openBell() {
    return ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

void ringBell(int fd) {
    const std::uint64_t one = 1;
    if (fd >= 0) (void)!::write(fd, &one, sizeof one);
}

extern "C" void countQuitSignal(int) {
    const int savedErrno = errno;
    quitSignals.fetch_add(1, std::memory_order_relaxed);
    ringBell(bellFd.load(std::memory_order_relaxed));
    errno = savedErrno;
}

// A forked child gets a bell of its own: sharing one, the parent could take the child's wake-up.
extern "C" void renewBellAfterFork() {
    const int old = bellFd.exchange(-1);
    if (old >= 0) ::close(old);
    bellFd.store(openBell());
}

// Made once, before the handlers that ring it; a clock may sleep on it before they exist.
int bell() {
    static const bool made = [] {
        bellFd.store(openBell());
        pthread_atfork(nullptr, nullptr, renewBellAfterFork);
        return true;
    }();
    (void)made;
    return bellFd.load(std::memory_order_relaxed);
}

void drainBell(int fd) {
    std::uint64_t rings = 0;
    (void)!::read(fd, &rings, sizeof rings);
}

// Without a bell a quit taken by another thread wakes nobody: the waits look again each slice.
constexpr std::int64_t NO_BELL_SLICE_NS = 50'000'000;

enum class Wake { TimedOut, Ready, Bell, Interrupted, Failed };

// One ppoll of `fd` (-1: none) and the bell, from `nowNs` to the monotonic `deadlineNs`
// (QUIT_ONLY_NS: no timeout; without a bell, a slice at most). The bell is emptied when it rang.
Wake pollUntil(int fd, std::int64_t deadlineNs, std::int64_t nowNs) {
    const int bellfd = bell();
    std::int64_t restNs = deadlineNs - nowNs;
    if (bellfd < 0 && restNs > NO_BELL_SLICE_NS) restNs = NO_BELL_SLICE_NS;
    const timespec rest{static_cast<time_t>(restNs / 1'000'000'000),
                        static_cast<long>(restNs % 1'000'000'000)};
    pollfd fds[2] = {{fd, POLLIN, 0}, {bellfd, POLLIN, 0}};
    const bool forever = deadlineNs == QUIT_ONLY_NS && bellfd >= 0;
    const int ready = ::ppoll(fds, bellfd >= 0 ? 2 : 1, forever ? nullptr : &rest, nullptr);
    if (ready < 0) return errno == EINTR ? Wake::Interrupted : Wake::Failed;
    if (ready == 0) return Wake::TimedOut;
    if (bellfd >= 0 && fds[1].revents != 0) {
        drainBell(bellfd);
        return Wake::Bell;
    }
    return Wake::Ready;
}

}  // namespace

void installQuitSignalHandlers() {
    static const bool installed = [] {
        bell();
        struct sigaction action {};
        action.sa_handler = countQuitSignal;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: a call blocked when a quit arrives (a stopped terminal, a device open)
        // returns EINTR instead of holding the shutdown back.
        action.sa_flags = 0;
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
#if defined(__SANITIZE_THREAD__)
        // The thread sanitizer sets up a thread's signal records at its first blocking call,
        // and a signal that lands meanwhile is lost: that first call is made now, before any
        // quit is awaited.
        pollfd none{-1, 0, 0};
        const timespec now{};
        ::ppoll(&none, 1, &now, nullptr);
#endif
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

std::int64_t deadlineAfterMs(int ms) {
    return ms < 0 ? QUIT_ONLY_NS : monotonicNowNs() + std::int64_t{ms} * 1'000'000;
}

void wakeSleeper() {
    ringBell(bell());
}

bool waitReadableOrQuit(int fd, std::int64_t deadlineNs) {
    for (;;) {
        const std::int64_t now = monotonicNowNs();
        if (now >= deadlineNs) return false;
        switch (pollUntil(fd, deadlineNs, now)) {
            case Wake::Ready:
            case Wake::Failed:  // the read reports it
                return true;
            case Wake::Bell:
            case Wake::Interrupted:
                return false;
            case Wake::TimedOut:
                // Without a bell, the caller looks at its quits after each slice.
                if (bell() < 0) return false;
                break;
        }
    }
}

bool sleepUntilQuitOrNs(std::int64_t deadlineNs) {
    if (bell() < 0) {
        // No bell (no descriptor was left): a signal taken by another thread wakes nobody, so
        // look again every slice as before there was one.
        const std::int64_t now = monotonicNowNs();
        if (now >= deadlineNs) return true;
        const std::int64_t until =
            deadlineNs - now > NO_BELL_SLICE_NS ? now + NO_BELL_SLICE_NS : deadlineNs;
        return sleepToMonotonicNs(until) && until == deadlineNs;
    }
    for (;;) {
        const std::int64_t now = monotonicNowNs();
        if (now >= deadlineNs) return true;
        switch (pollUntil(-1, deadlineNs, now)) {
            case Wake::Bell:
            case Wake::Interrupted:  // the signal landed on this thread
                return false;
            case Wake::Failed:
                return sleepToMonotonicNs(deadlineNs == QUIT_ONLY_NS ? now + 1'000'000'000
                                                                     : deadlineNs) &&
                       deadlineNs != QUIT_ONLY_NS;
            case Wake::TimedOut:
            case Wake::Ready:
                break;
        }
    }
}

}  // namespace pk7
