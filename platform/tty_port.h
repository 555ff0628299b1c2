// A real serial port through the Linux TTY driver: only its modem lines are read and set, never
// a data byte and never its line settings. The system calls sit behind a small layer (`Calls`)
// that tests replace; the port is a template over it so the window loop has no dispatch.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <ostream>
#include <string>
#include <thread>

#include "platform/ports.h"
#include "platform/services.h"

namespace pk7 {

// The driver's cumulative counts of modem input changes (CTS, DSR, DCD any change; RI its
// trailing edges), as the UART's change bits would have shown them.
struct ModemChangeCounts {
    std::uint32_t cts = 0, dsr = 0, ri = 0, dcd = 0;
};

// The system calls of a serial device. Each returns 0 or an errno value.
class LinuxTtyCalls {
  public:
    int openDevice(const std::string& path, int& fd);  // no controlling terminal, non-blocking
    void closeDevice(int fd);
    int readLevels(int fd, std::uint8_t& levels);  // CTS, DSR, RI, DCD as status bits 4..7
    int readChangeCounts(int fd, ModemChangeCounts& counts);
    int readControl(int fd, std::uint8_t& control);  // DTR bit 0, RTS bit 1
    int writeControl(int fd, std::uint8_t control);  // DTR and RTS only; other lines untouched
};

// Whether a failed count request means the driver keeps no counters (not that it failed).
bool isMissingCountersError(int error);

// "COM1: /dev/ttyS0: Permission denied — is the user in the dialout group?", in UTF-8.
std::string describeDeviceError(const std::string& portName, const std::string& path, int error);

// The change bits (0..3) of successive status reads, from the driver's counters where it keeps
// them and from level comparison: a level change the counters do not show yet (a driver that
// counts late, or not at all) is reported at once and absorbed when the counter catches up, so
// one change is never reported twice.
class ModemChangeTracker {
  public:
    void reset(std::uint8_t levels, const ModemChangeCounts& counts);
    std::uint8_t changes(std::uint8_t levels, const ModemChangeCounts& counts);
    std::uint8_t changes(std::uint8_t levels);  // for a driver without counters

  private:
    std::uint8_t impliedChanges(std::uint8_t levels) const;
    std::uint8_t levels_ = 0;
    std::array<std::uint32_t, 4> counts_{};
    std::array<std::uint32_t, 4> ahead_{};  // changes reported from levels, not yet counted
};

template <class Calls>
class BasicTtyPort final : public PortBackend {
  public:
    BasicTtyPort(std::string portName, std::string path, Clock& clock, Calls calls = Calls{},
                 std::ostream& log = std::cerr)
        : portName_(std::move(portName)),
          path_(std::move(path)),
          clock_(clock),
          calls_(std::move(calls)),
          log_(log) {}
    ~BasicTtyPort() override {
        if (fd_ >= 0) calls_.closeDevice(fd_);
    }
    BasicTtyPort(const BasicTtyPort&) = delete;
    BasicTtyPort& operator=(const BasicTtyPort&) = delete;

    std::uint8_t readModemStatus() override {
        openIfDue();
        if (fd_ < 0) return 0;
        const auto start = std::chrono::steady_clock::now();
        const std::uint8_t status = read();
        spendSince(start, 1);
        return status;
    }

    void writeModemControl(std::uint8_t value) override {
        control_ = static_cast<std::uint8_t>(value & MODEM_CONTROL_POWER_ON);
        controlWritten_ = true;
        openIfDue();
        if (fd_ >= 0) {
            if (int error = calls_.writeControl(fd_, control_)) lose(error);
        }
    }

    std::int64_t countRisingEdges(std::int64_t reads) override {
        if (reads <= 0) return 0;
        openIfDue();
        if (fd_ < 0) return idleWindow(reads);
        const auto start = std::chrono::steady_clock::now();
        const std::int64_t count = countExactEdges(*this, reads);
        spendSince(start, reads);
        return count;
    }

    // One status read: the window loop's read. A lost device reads as nothing connected.
    std::uint8_t read() {
        if (fd_ < 0) return 0;
        std::uint8_t levels = 0;
        if (int error = calls_.readLevels(fd_, levels)) [[unlikely]] {
            lose(error);
            return 0;
        }
        if (!countsKept_) return static_cast<std::uint8_t>(levels | tracker_.changes(levels));
        ModemChangeCounts counts;
        if (int error = calls_.readChangeCounts(fd_, counts)) [[unlikely]] {
            if (!isMissingCountersError(error)) {
                lose(error);
                return 0;
            }
            countsKept_ = false;
            return static_cast<std::uint8_t>(levels | tracker_.changes(levels));
        }
        return static_cast<std::uint8_t>(levels | tracker_.changes(levels, counts));
    }

    bool isOpen() const { return fd_ >= 0; }
    bool countsKept() const { return countsKept_; }
    Calls& calls() { return calls_; }

    // At most one open attempt per this much emulated time while the device is missing.
    static constexpr std::int64_t RETRY_US = 1'000'000;

  private:
    void openIfDue() {
        if (fd_ >= 0) return;
        const std::int64_t now = clock_.elapsedUs();
        if (attempted_ && now - lastAttemptUs_ < RETRY_US) return;
        attempted_ = true;
        lastAttemptUs_ = now;
        int fd = -1;
        int error = calls_.openDevice(path_, fd);
        std::uint8_t levels = 0;
        ModemChangeCounts counts;
        if (!error) {
            error = calls_.readLevels(fd, levels);
            if (!error) {
                const int countError = calls_.readChangeCounts(fd, counts);
                countsKept_ = countError == 0;
                if (countError && !isMissingCountersError(countError)) error = countError;
            }
            if (!error && controlWritten_) error = calls_.writeControl(fd, control_);
            if (error) calls_.closeDevice(fd);
        }
        if (error) {
            if (!reported_) log_ << describeDeviceError(portName_, path_, error) << std::endl;
            reported_ = true;
            return;
        }
        fd_ = fd;
        tracker_.reset(levels, counts);
        if (reported_) log_ << portName_ << ": " << path_ << ": open again" << std::endl;
        reported_ = false;
    }

    void lose(int error) {
        calls_.closeDevice(fd_);
        fd_ = -1;
        lastAttemptUs_ = clock_.elapsedUs();
        log_ << describeDeviceError(portName_, path_, error)
             << " (reading no signal until it returns)" << std::endl;
        reported_ = true;
    }

    void spendSince(std::chrono::steady_clock::time_point start, std::int64_t reads) {
        const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count();
        if (fd_ >= 0 && reads >= 100) readNs_ = ns / reads;
        spentNs_ += ns;
        clock_.spendUs(spentNs_ / 1000);
        spentNs_ %= 1000;
    }

    // A window on a device lost while running lasts as long as its windows did, so the
    // acquisition keeps its pace instead of spinning. A device never opened reads instantly,
    // like a port with nothing behind it.
    std::int64_t idleWindow(std::int64_t reads) {
        const std::int64_t us = reads * readNs_ / 1000;
        if (us <= 0) return 0;
        if (clock_.isVirtual()) {
            clock_.spendUs(us);
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(us));
            clock_.spendUs(us);
        }
        return 0;
    }

    std::string portName_;
    std::string path_;
    Clock& clock_;
    Calls calls_;
    std::ostream& log_;
    int fd_ = -1;
    bool attempted_ = false;
    std::int64_t lastAttemptUs_ = 0;
    bool reported_ = false;  // the reason the device is missing has been said
    bool countsKept_ = false;
    std::uint8_t control_ = 0;
    bool controlWritten_ = false;
    std::int64_t readNs_ = 0;   // what one read took on the device, 0 until measured
    std::int64_t spentNs_ = 0;  // below a microsecond, not reported to the clock yet
    ModemChangeTracker tracker_;
};

using TtyPort = BasicTtyPort<LinuxTtyCalls>;

}  // namespace pk7
