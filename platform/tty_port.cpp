/*
 * Turns Linux modem-line requests into UART-style status and control bits, and works out which
 * inputs changed between two status reads. Opening claims the device and yields the descriptor
 * that the other calls take; failures of those calls come back as errno values, which
 * describeDeviceError turns into text for the user. The tracker keeps the previous reading as its
 * base, so it needs a reset with the first levels and counts before its change calls mean
 * anything.
 */
#include "platform/tty_port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pk7 {

int LinuxTtyCalls::openDevice(const std::string& path, int& fd) {
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    // Only a terminal has modem lines; anything else is refused before it is used.
    if (!::isatty(fd)) {
        // The fallback keeps a refusal from returning 0, which callers take as an open device.
        const int error = errno ? errno : ENOTTY;
        ::close(fd);
        fd = -1;
        return error;
    }
    // One station a device: a second would power the box off under the first at its end. The
    // lock holds against programs that lock too; exclusive mode against any other opener
    // (the superuser excepted).
    int error = 0;
    // A lock held elsewhere becomes EBUSY, the value open gives for a terminal in exclusive mode,
    // so both cases get the same "taken by another program" hint.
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
    // With only DTR asked for, `on` holds DTR and `off` holds RTS. Setting comes before clearing,
    // so a switch from RTS to DTR has both lines high for a moment.
    const int on = ((control & MCR_DTR) ? TIOCM_DTR : 0) | ((control & MCR_RTS) ? TIOCM_RTS : 0);
    const int off = (TIOCM_DTR | TIOCM_RTS) & ~on;
    if (on && ::ioctl(fd, TIOCMBIS, &on) < 0) return errno;
    if (off && ::ioctl(fd, TIOCMBIC, &off) < 0) return errno;
    return 0;
}

// The port falls back to comparing levels on these errors; on others it gives the device up.
bool isMissingCountersError(int error) {
    return error == EINVAL || error == ENOTTY || error == ENOSYS || error == EOPNOTSUPP;
}

std::string describeDeviceError(const std::string& portName, const std::string& path, int error) {
    std::string text = portName + ": " + path + ": " + std::strerror(error);
    if (error == EACCES || error == EPERM) text += " \u2014 is the user in the dialout group?";
    if (error == EBUSY) text += " \u2014 taken by another program (another station?)";
    return text;
}

void ModemChangeTracker::reset(std::uint8_t levels, const ModemChangeCounts& counts) {
    levels_ = static_cast<std::uint8_t>(levels & MSR_LEVELS);
    counts_ = {counts.cts, counts.dsr, counts.ri, counts.dcd};
    // Changes still owed from an earlier open would otherwise swallow real ones counted on the new
    // descriptor.
    ahead_ = {};
}

// Change bits that the levels alone prove: CTS, DSR, DCD differ; RI went from high to low.
std::uint8_t ModemChangeTracker::impliedChanges(std::uint8_t levels) const {
    // Levels sit four bits above their change bits, so the shift lines them up. RI is masked out
    // below because a rise of RI is no change here.
    const std::uint8_t differ = static_cast<std::uint8_t>((levels ^ levels_) >> 4);
    const std::uint8_t riTrailing = (levels_ & MSR_RI) && !(levels & MSR_RI) ? MSR_TRAILING_RI : 0;
    return static_cast<std::uint8_t>((differ & (MSR_DELTA_CTS | MSR_DELTA_DSR | MSR_DELTA_DCD)) |
                                     riTrailing);
}

std::uint8_t ModemChangeTracker::changes(std::uint8_t levels, const ModemChangeCounts& counts) {
    const std::uint8_t implied = impliedChanges(levels);
    const std::array<std::uint32_t, 4> now = {counts.cts, counts.dsr, counts.ri, counts.dcd};
    std::uint8_t bits = 0;
    for (std::size_t line = 0; line < 4; ++line) {
        std::uint32_t counted = now[line] - counts_[line];  // the counters wrap
        // Example: CTS flips while its count stays 7, so the bit is reported and ahead_ becomes 1.
        // The next read shows 8 with the same level: the one counted change is absorbed and no bit
        // is set.
        const std::uint32_t absorbed = std::min(counted, ahead_[line]);
        ahead_[line] -= absorbed;
        counted -= absorbed;
        const auto bit = static_cast<std::uint8_t>(1u << line);
        // Tested after absorbing, so a late count for an old change cannot hide a new level change
        // seen in the same read.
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

// A pulse that is back at its old level by the next read goes unseen here, as no count tells of
// it.
std::uint8_t ModemChangeTracker::changes(std::uint8_t levels) {
    const std::uint8_t bits = impliedChanges(levels);
    levels_ = static_cast<std::uint8_t>(levels & MSR_LEVELS);
    return bits;
}

}  // namespace pk7
