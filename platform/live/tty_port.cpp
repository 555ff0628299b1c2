/*
 * Reaches a serial device's modem lines through Linux ioctls and turns the results into UART-style
 * level bits, edge counts and change bits. openDevice gives the caller a locked descriptor, which
 * the other calls take as an argument. keepModemInterruptsOn starts a thread that waits on that
 * descriptor, and closeDevice ends the thread before it closes the device. The edge count and the
 * change tracker make no system calls: they compare values read earlier, with unsigned differences
 * so that a counter may wrap.
 */
#include "platform/live/tty_port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/private/device_options.h"
#include "platform/private/quiet_thread.h"
#include "platform/private/steady_sleep.h"

namespace pk7 {

namespace {

// Interrupts the waiting thread's TIOCMIWAIT when the device closes; a signal nobody else uses.
constexpr int WAKE_SIGNAL = SIGURG;

// SIGURG is ignored by default, and an ignored signal would not interrupt the ioctl, so an empty
// handler is needed. It is installed once a process, and a disposition that is already set is left
// alone.
void installWakeHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (sigaction(WAKE_SIGNAL, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the wait must return
        sigaction(WAKE_SIGNAL, &action, nullptr);
    });
}

}  // namespace

// Keeps one TIOCMIWAIT pending on a borrowed descriptor, which must stay open until the destructor
// has joined the thread.
class ModemInterruptWaiter {
  public:
    // The thread starts in the body, not the initialiser list: thread_ is declared before the
    // flags, so run() could otherwise touch them before they are initialised.
    explicit ModemInterruptWaiter(int fd) : fd_(fd) {
        installWakeHandler();
        // The thread takes no signal but its wake-up (unblocked in run): quit signals keep going
        // to the program.
        thread_ = startThreadWithSignalsBlocked([this] { run(); });
        // The counters move once the wait has begun; give the thread the moment it needs.
        while (!waiting_.load()) sleepToMonotonicNs(monotonicNowNs() + 200'000);
        // waiting_ goes up just before the ioctl is entered, so seeing it set does not yet mean
        // that the wait has begun.
        sleepToMonotonicNs(monotonicNowNs() + 2'000'000);
    }
    ~ModemInterruptWaiter() {
        stop_.store(true);
        // One signal is not enough: if it lands after run() has checked stop_ but before the ioctl
        // blocks, it is lost. It is therefore repeated each millisecond until the thread says it
        // is done.
        while (!done_.load()) {
            pthread_kill(thread_.native_handle(), WAKE_SIGNAL);
            sleepToMonotonicNs(monotonicNowNs() + 1'000'000);
        }
        thread_.join();
    }
    ModemInterruptWaiter(const ModemInterruptWaiter&) = delete;
    ModemInterruptWaiter& operator=(const ModemInterruptWaiter&) = delete;

  private:
    void run() {
        sigset_t wake;
        sigemptyset(&wake);
        sigaddset(&wake, WAKE_SIGNAL);
        pthread_sigmask(SIG_UNBLOCK, &wake, nullptr);
        waiting_.store(true);
        // A driver without the wait (a pty) refuses it at once and the thread ends.
        while (!stop_.load()) {
            // A line change or the wake-up signal leads back to the stop_ check; any other error
            // ends the loop.
            if (::ioctl(fd_, TIOCMIWAIT, TIOCM_RNG | TIOCM_DSR | TIOCM_CD) < 0 && errno != EINTR)
                break;
        }
        done_.store(true);
    }

    int fd_;
    std::thread thread_;
    std::atomic<bool> waiting_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
};

// These are defined here because the header only declares ModemInterruptWaiter, and unique_ptr
// needs the complete type to delete it.
LinuxTtyCalls::LinuxTtyCalls() = default;
LinuxTtyCalls::~LinuxTtyCalls() = default;
LinuxTtyCalls::LinuxTtyCalls(LinuxTtyCalls&&) noexcept = default;
LinuxTtyCalls& LinuxTtyCalls::operator=(LinuxTtyCalls&&) noexcept = default;

void LinuxTtyCalls::keepModemInterruptsOn(int fd) {
    // The old thread is joined first; the assignment alone would build the new waiter while the
    // old one still ran.
    waiter_.reset();
    waiter_ = std::make_unique<ModemInterruptWaiter>(fd);
}

std::int64_t LinuxTtyCalls::nowNs() {
    return monotonicNowNs();
}

void LinuxTtyCalls::sleepUntilNs(std::int64_t deadlineNs) {
    // The deadline is absolute, so going round again after an early return does not lengthen the
    // sleep.
    while (!sleepToMonotonicNs(deadlineNs)) {
    }
}

int LinuxTtyCalls::openDevice(const std::string& path, int& fd) {
    // Without O_NONBLOCK the open could block until the line shows a carrier.
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    // Only a terminal has modem lines; anything else is refused before it is used.
    if (!::isatty(fd)) {
        // Saved before the close, which may change errno.
        const int error = errno ? errno : ENOTTY;
        ::close(fd);
        fd = -1;
        return error;
    }
    // One station a device: a second would power the box off under the first at its end. The
    // lock holds against programs that lock too; exclusive mode against any other opener
    // (the superuser excepted).
    int error = 0;
    // EWOULDBLOCK becomes EBUSY, the value for which describeDeviceError adds its hint about
    // another program.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) error = errno == EWOULDBLOCK ? EBUSY : errno;
    if (!error && ::ioctl(fd, TIOCEXCL) != 0) error = errno;
    if (error) {
        ::close(fd);
        fd = -1;
        return error;
    }
    return 0;
}

void LinuxTtyCalls::closeDevice(int fd) {
    // The waiter goes before the descriptor: its thread would otherwise call ioctl on a closed
    // number, or on one reused by another file.
    waiter_.reset();
    if (fd < 0) return;
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

int LinuxTtyCalls::readLevels(int fd, std::uint8_t& levels) {
    int lines = 0;
    if (::ioctl(fd, TIOCMGET, &lines) < 0) return errno;
    levels = static_cast<std::uint8_t>(
        ((lines & TIOCM_CTS) ? MSR_CTS : 0) | ((lines & TIOCM_DSR) ? MSR_DSR : 0) |
        ((lines & TIOCM_RNG) ? MSR_RI : 0) | ((lines & TIOCM_CAR) ? MSR_DCD : 0));
    return 0;
}

int LinuxTtyCalls::readChangeCounts(int fd, ModemChangeCounts& counts) {
    serial_icounter_struct icount{};
    if (::ioctl(fd, TIOCGICOUNT, &icount) < 0) return errno;
    counts.cts = static_cast<std::uint32_t>(icount.cts);
    counts.dsr = static_cast<std::uint32_t>(icount.dsr);
    counts.ri = static_cast<std::uint32_t>(icount.rng);
    counts.dcd = static_cast<std::uint32_t>(icount.dcd);
    return 0;
}

int LinuxTtyCalls::readControl(int fd, std::uint8_t& control) {
    int lines = 0;
    if (::ioctl(fd, TIOCMGET, &lines) < 0) return errno;
    control = static_cast<std::uint8_t>(((lines & TIOCM_DTR) ? MCR_DTR : 0) |
                                        ((lines & TIOCM_RTS) ? MCR_RTS : 0));
    return 0;
}

int LinuxTtyCalls::writeControl(int fd, std::uint8_t control) {
    const int on = ((control & MCR_DTR) ? TIOCM_DTR : 0) | ((control & MCR_RTS) ? TIOCM_RTS : 0);
    // Of the two lines, those not raised are lowered: DTR alone in control gives on = DTR and off
    // = RTS. Raising and lowering are separate calls, so a failure of the second leaves the first
    // in effect.
    const int off = (TIOCM_DTR | TIOCM_RTS) & ~on;
    if (on && ::ioctl(fd, TIOCMBIS, &on) < 0) return errno;
    if (off && ::ioctl(fd, TIOCMBIC, &off) < 0) return errno;
    return 0;
}

// For these errors the port falls back to reading levels; others count as a lost device.
bool isMissingCountersError(int error) {
    return error == EINVAL || error == ENOTTY || error == ENOSYS || error == EOPNOTSUPP;
}

std::string describeDeviceError(const std::string& portName, const std::string& path, int error) {
    std::string text = portName + ": " + path + ": " + std::strerror(error);
    if (error == EACCES || error == EPERM) text += " \u2014 is the user in the dialout group?";
    if (error == EBUSY) text += " \u2014 taken by another program (another station?)";
    return text;
}

std::int64_t risingEdgesBetween(const ModemSnapshot& start, const ModemSnapshot& end,
                                std::int64_t reads) {
    constexpr std::uint8_t OTHER_LINES = MSR_DSR | MSR_RI | MSR_DCD;
    if (reads <= 0 || ((start.levels | end.levels) & OTHER_LINES)) return 0;
    // Equal levels at both ends do not rule out a pulse in between; the counters show it.
    if (end.counts.dsr != start.counts.dsr || end.counts.ri != start.counts.ri ||
        end.counts.dcd != start.counts.dcd)
        return 0;
    const std::int64_t changes = end.counts.cts - start.counts.cts;  // the counters wrap
    // Edges alternate, so the starting level decides who gets the odd one: 5 changes from high
    // hold 2 rises, from low 3.
    const std::int64_t rising = (start.levels & MSR_CTS) ? changes / 2 : (changes + 1) / 2;
    return std::min(rising, reads);
}

namespace {

bool isTtyOption(std::string_view item) {
    return item.starts_with("read=");
}

}  // namespace

std::optional<TtySettings> parseTtyDevice(std::string_view device, std::string& error) {
    error.clear();
    const NamedOptions split = splitTrailingOptions(device, &isTtyOption);
    TtySettings settings;
    settings.path = std::string(split.name);
    if (settings.path.empty()) {
        error = "no device path given";
        return std::nullopt;
    }
    if (split.options.size() > 1) {
        error = settings.path + ": 'read' given twice";
        return std::nullopt;
    }
    // substr(5) drops "read=", so "read=20" passes on "20"; without the option readUs keeps its
    // default.
    if (!split.options.empty() &&
        !parseReadTimeUs(split.options.front().substr(5), settings.readUs, error)) {
        error = settings.path + ": " + error;
        return std::nullopt;
    }
    return settings;
}

// Sets a new baseline: changes before it are not reported later, and changes still owed by the old
// counts are forgotten.
void ModemChangeTracker::reset(std::uint8_t levels, const ModemChangeCounts& counts) {
    levels_ = static_cast<std::uint8_t>(levels & MSR_LEVELS);
    counts_ = {counts.cts, counts.dsr, counts.ri, counts.dcd};
    ahead_ = {};
}

// Change bits that the levels alone prove: CTS, DSR, DCD differ; RI went from high to low.
std::uint8_t ModemChangeTracker::impliedChanges(std::uint8_t levels) const {
    // The shift puts level bits 4..7 onto change bits 0..3: 0x10 to 0x20 gives 0x03, CTS and DSR.
    // RI's bit is masked out below, since only its fall counts.
    const std::uint8_t differ = static_cast<std::uint8_t>((levels ^ levels_) >> 4);
    const std::uint8_t riTrailing = (levels_ & MSR_RI) && !(levels & MSR_RI) ? MSR_TRAILING_RI : 0;
    return static_cast<std::uint8_t>((differ & (MSR_DELTA_CTS | MSR_DELTA_DSR | MSR_DELTA_DCD)) |
                                     riTrailing);
}

// Example: CTS flips while its counter stands still, so the bit is reported and ahead_ becomes 1.
// At the next call the counter has risen by 1; that is absorbed, and with the level unchanged no
// bit is set.
std::uint8_t ModemChangeTracker::changes(std::uint8_t levels, const ModemChangeCounts& counts) {
    const std::uint8_t implied = impliedChanges(levels);
    const std::array<std::uint32_t, 4> now = {counts.cts, counts.dsr, counts.ri, counts.dcd};
    std::uint8_t bits = 0;
    for (std::size_t line = 0; line < 4; ++line) {
        std::uint32_t counted = now[line] - counts_[line];  // the counters wrap
        const std::uint32_t absorbed = std::min(counted, ahead_[line]);
        ahead_[line] -= absorbed;
        counted -= absorbed;
        // The array order CTS, DSR, RI, DCD must match change bits 0..3, as the index is the bit
        // number.
        const auto bit = static_cast<std::uint8_t>(1u << line);
        if (counted == 0 && (implied & bit)) {
            ++ahead_[line];
            counted = 1;
        }
        if (counted) bits |= bit;
    }
    counts_ = now;
    levels_ = static_cast<std::uint8_t>(levels & MSR_LEVELS);
    return bits;
}

// Leaves counts_ and ahead_ as they are; a pulse that begins and ends between two calls goes
// unseen, except that RI's fall needs a high reading first.
std::uint8_t ModemChangeTracker::changes(std::uint8_t levels) {
    const std::uint8_t bits = impliedChanges(levels);
    levels_ = static_cast<std::uint8_t>(levels & MSR_LEVELS);
    return bits;
}

}  // namespace pk7
