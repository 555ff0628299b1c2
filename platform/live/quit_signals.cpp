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

extern "C" void countQuitSignal(int) {
    const int savedErrno = errno;
    quitSignals.fetch_add(1, std::memory_order_relaxed);
    const int fd = bellFd.load(std::memory_order_relaxed);
    const std::uint64_t one = 1;
    if (fd >= 0) (void)!::write(fd, &one, sizeof one);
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

void wakeSleeper() {
    const int fd = bell();
    const std::uint64_t one = 1;
    if (fd >= 0) (void)!::write(fd, &one, sizeof one);
}

bool waitReadableOrQuit(int fd, std::int64_t deadlineNs) {
    const int bellfd = bell();
    // Without a bell a quit taken by another thread is seen at the next slice.
    constexpr std::int64_t NO_BELL_SLICE_NS = 50'000'000;
    for (;;) {
        const std::int64_t now = monotonicNowNs();
        if (now >= deadlineNs) return false;
        std::int64_t restNs = deadlineNs - now;
        if (bellfd < 0 && restNs > NO_BELL_SLICE_NS) restNs = NO_BELL_SLICE_NS;
        const timespec rest{static_cast<time_t>(restNs / 1'000'000'000),
                            static_cast<long>(restNs % 1'000'000'000)};
        pollfd fds[2] = {{fd, POLLIN, 0}, {bellfd, POLLIN, 0}};
        const bool forever = deadlineNs == QUIT_ONLY_NS && bellfd >= 0;
        const int ready = ::ppoll(fds, bellfd >= 0 ? 2 : 1, forever ? nullptr : &rest, nullptr);
        if (ready < 0) return errno != EINTR;  // any other failure: the read reports it
        if (ready == 0) {
            if (bellfd < 0) return false;
            continue;
        }
        if (bellfd >= 0 && fds[1].revents != 0) {
            drainBell(bellfd);
            return false;
        }
        return true;
    }
}

bool sleepUntilQuitOrNs(std::int64_t deadlineNs) {
    const int fd = bell();
    if (fd < 0) {
        // No bell (no descriptor was left): a signal taken by another thread wakes nobody, so
        // look again every FALLBACK_SLICE_NS as before there was one.
        constexpr std::int64_t FALLBACK_SLICE_NS = 50'000'000;
        const std::int64_t now = monotonicNowNs();
        if (now >= deadlineNs) return true;
        const std::int64_t until =
            deadlineNs - now > FALLBACK_SLICE_NS ? now + FALLBACK_SLICE_NS : deadlineNs;
        return sleepToMonotonicNs(until) && until == deadlineNs;
    }
    for (;;) {
        const std::int64_t now = monotonicNowNs();
        if (now >= deadlineNs) return true;
        timespec rest{};
        const std::int64_t restNs = deadlineNs - now;
        rest.tv_sec = static_cast<time_t>(restNs / 1'000'000'000);
        rest.tv_nsec = static_cast<long>(restNs % 1'000'000'000);
        pollfd waiting{fd, POLLIN, 0};
        const int ready =
            ::ppoll(&waiting, 1, deadlineNs == QUIT_ONLY_NS ? nullptr : &rest, nullptr);
        if (ready > 0) {
            drainBell(fd);
            return false;
        }
        if (ready < 0 && errno == EINTR) return false;  // the signal landed on this thread
        if (ready < 0)
            return sleepToMonotonicNs(deadlineNs == QUIT_ONLY_NS ? now + 1'000'000'000
                                                                 : deadlineNs) &&
                   deadlineNs != QUIT_ONLY_NS;
    }
}

}  // namespace pk7
