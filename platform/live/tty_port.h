// A real serial port through the Linux TTY driver: only its modem lines are read and set, never
// a data byte and never its line settings. The system calls and the device's clock sit behind a
// small layer (`Calls`) that tests replace.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/ports.h"
#include "platform/private/device_options.h"
#include "platform/private/read_time.h"
#include "platform/private/reopen_schedule.h"
#include "platform/services.h"

namespace pk7 {

// The driver's cumulative counts of modem input changes (CTS, DSR, DCD any change; RI its
// trailing edges), as the UART's change bits would have shown them.
struct ModemChangeCounts {
    std::uint32_t cts = 0, dsr = 0, ri = 0, dcd = 0;
};

class ModemInterruptWaiter;

// The system calls of a serial device. Each returns 0 or an errno value.
class LinuxTtyCalls {
  public:
    LinuxTtyCalls();
    ~LinuxTtyCalls();
    LinuxTtyCalls(LinuxTtyCalls&&) noexcept;
    LinuxTtyCalls& operator=(LinuxTtyCalls&&) noexcept;

    int openDevice(const std::string& path, int& fd);  // no controlling terminal, non-blocking
    void closeDevice(int fd);
    int readLevels(int fd, std::uint8_t& levels);  // CTS, DSR, RI, DCD as status bits 4..7
    int readChangeCounts(int fd, ModemChangeCounts& counts);
    int readControl(int fd, std::uint8_t& control);  // DTR bit 0, RTS bit 1
    int writeControl(int fd, std::uint8_t control);  // DTR and RTS only; other lines untouched
    // A UART driver counts modem changes only while modem-status interrupts are on, which a
    // waiting TIOCMIWAIT turns on: a thread keeps one waiting (on RI, DSR and DCD, which a box
    // leaves alone, so it hardly ever wakes) until the device is closed.
    void keepModemInterruptsOn(int fd);
    // The monotonic clock, and a sleep on it to an absolute time.
    std::int64_t nowNs();
    void sleepUntilNs(std::int64_t deadlineNs);

  private:
    std::unique_ptr<ModemInterruptWaiter> waiter_;
};

// The two ends of a timed window on a serial device: the line levels (status bits 4..7) and the
// driver's change counters.
struct ModemSnapshot {
    std::uint8_t levels = 0;
    ModemChangeCounts counts;
};

// The rising CTS edges between two snapshots, as reads of exactly 0x11 would have seen them: none
// when DSR, RI or DCD was high at either end or changed, at most one a read of the window.
std::int64_t risingEdgesBetween(const ModemSnapshot& start, const ModemSnapshot& end,
                                std::int64_t reads);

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

// A status read slower than this cannot follow an interface box (USB serial adapters).
inline constexpr std::int64_t SLOW_STATUS_READ_NS = 50'000;

// A device path with its options: "/dev/ttyS0[,read=MICROSECONDS]".
struct TtySettings {
    std::string path;
    double readUs = 20;  // the time one status read stands for
};
std::optional<TtySettings> parseTtyDevice(std::string_view device, std::string& error);

// A window lasts its reads' time at the read time: the host sleeps through it and counts from
// the driver's counters at its two ends, reading the levels once a window (at its end). Where the
// counters do not move, the window is read line by line at the read time instead, sleeping between
// reads that return sooner.
template <class Calls>
class BasicTtyPort final : public PortBackend {
  public:
    BasicTtyPort(std::string portName, std::string path, Clock& clock, Calls calls = Calls{},
                 std::ostream& log = std::cerr, double readUs = 20)
        : portName_(std::move(portName)),
          path_(std::move(path)),
          clock_(clock),
          calls_(std::move(calls)),
          log_(log),
          readNs_(readNsOf(readUs)) {}
    ~BasicTtyPort() override {
        if (fd_ >= 0) calls_.closeDevice(fd_);
    }
    BasicTtyPort(const BasicTtyPort&) = delete;
    BasicTtyPort& operator=(const BasicTtyPort&) = delete;

    std::uint8_t readModemStatus() override {
        openIfDue();
        if (fd_ < 0) return 0;
        const std::int64_t start = calls_.nowNs();
        const std::uint8_t status = read();
        spendSince(start);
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
        const std::int64_t start = calls_.nowNs();
        const std::int64_t count = countsKept_ ? timedWindow(reads) : readWindow(reads);
        spendSince(start);
        return count;
    }

    // One status read. A lost device reads as nothing connected.
    std::uint8_t read() {
        if (fd_ < 0) return 0;
        std::uint8_t levels = 0;
        if (int error = calls_.readLevels(fd_, levels)) [[unlikely]] {
            lose(error);
            return 0;
        }
        if (!countsKept_) return static_cast<std::uint8_t>(levels | tracker_.changes(levels));
        ModemChangeCounts counts;
        if (!readCounters(counts)) [[unlikely]] {
            if (fd_ < 0) return 0;
            return static_cast<std::uint8_t>(levels | tracker_.changes(levels));
        }
        return static_cast<std::uint8_t>(levels | tracker_.changes(levels, counts));
    }

    bool isOpen() const { return fd_ >= 0; }
    // Windows are counted from the driver's counters (not read line by line).
    bool countsKept() const { return countsKept_; }
    std::int64_t readNs() const { return readNs_; }
    Calls& calls() { return calls_; }

    // Windows whose CTS counter stood still are looked at more closely, the first few after
    // each opening: a run of this many reads at the read time.
    static constexpr int PROBE_WINDOWS = 5;
    static constexpr int PROBE_READS = 100;
    // Status reads timed at the opening; the fastest one is taken.
    static constexpr int SPEED_PROBES = 5;

  private:
    void openIfDue() {
        if (fd_ >= 0) return;
        if (!reopen_.attemptDue(clock_.elapsedUs())) return;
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
        opened();
    }

    // A device just opened: its counters kept going, and whether it can follow a box at all.
    void opened() {
        if (countsKept_) {
            calls_.keepModemInterruptsOn(fd_);
        } else {
            fallBack("the driver keeps no modem change counters");
        }
        probesLeft_ = PROBE_WINDOWS;
        if (speedSaid_) return;
        std::int64_t fastest = INT64_MAX;
        for (int i = 0; i < SPEED_PROBES; ++i) {
            std::uint8_t levels = 0;
            const std::int64_t start = calls_.nowNs();
            if (calls_.readLevels(fd_, levels)) return;  // the next use finds the fault
            fastest = std::min(fastest, calls_.nowNs() - start);
        }
        if (fastest <= SLOW_STATUS_READ_NS) return;
        speedSaid_ = true;
        log_ << portName_ << ": " << path_ << ": a status read takes " << fastest / 1000
             << " us: this device cannot follow an interface box (a USB serial adapter reports"
             << " its lines at most once a USB frame); connect the receiver to the sound input"
             << " instead (audio)" << std::endl;
    }

    void fallBack(const char* why) {
        countsKept_ = false;
        anchored_ = false;
        if (fallbackSaid_) return;
        fallbackSaid_ = true;
        log_ << portName_ << ": " << path_ << ": " << why << "; reading the lines one by one every "
             << static_cast<double>(readNs_) / 1000 << " us instead" << std::endl;
    }

    void lose(int error) {
        calls_.closeDevice(fd_);
        fd_ = -1;
        anchored_ = false;
        reopen_.lostAt(clock_.elapsedUs());
        log_ << describeDeviceError(portName_, path_, error)
             << " (reading no signal until it returns)" << std::endl;
        reported_ = true;
    }

    // The driver's change counters; false (the device lost, or read line by line from now on)
    // when it has none to give.
    bool readCounters(ModemChangeCounts& counts) {
        int error = calls_.readChangeCounts(fd_, counts);
        if (error == 0) return true;
        if (isMissingCountersError(error)) {
            fallBack("the driver keeps no modem change counters");
        } else {
            lose(error);
        }
        return false;
    }

    // The levels, then the counters: a change between the two shows in the counters.
    bool snapshot(ModemSnapshot& out) {
        if (int error = calls_.readLevels(fd_, out.levels)) {
            lose(error);
            return false;
        }
        if (!readCounters(out.counts)) return false;
        anchor_ = out;
        anchored_ = true;
        return true;
    }

    // A window's start: the counters alone, the levels from the last snapshot and the changes
    // counted since (a status read costs a VM trap or a bus transfer; the counters are memory).
    // DSR, RI or DCD that moved are read again: RI's counter counts only its falls.
    bool startSnapshot(ModemSnapshot& out) {
        if (!anchored_) return snapshot(out);
        if (!readCounters(out.counts)) return false;
        if (out.counts.dsr != anchor_.counts.dsr || out.counts.ri != anchor_.counts.ri ||
            out.counts.dcd != anchor_.counts.dcd)
            return snapshot(out);
        const bool ctsFlipped = ((out.counts.cts - anchor_.counts.cts) & 1u) != 0;  // wraps
        out.levels = static_cast<std::uint8_t>(anchor_.levels ^ (ctsFlipped ? MSR_CTS : 0));
        return true;
    }

    std::int64_t timedWindow(std::int64_t reads) {
        ModemSnapshot start, end;
        if (!startSnapshot(start)) return fd_ >= 0 ? readWindow(reads) : 0;
        const std::int64_t startNs = calls_.nowNs(), windowNs = reads * readNs_;
        sleepUntil(startNs + windowNs);
        if (!snapshot(end)) return 0;
        tracker_.reset(end.levels, end.counts);
        std::int64_t edges = risingEdgesBetween(start, end, reads);
        const std::int64_t sleptNs = calls_.nowNs() - startNs;
        if (sleptNs > 0 && sleptNs < windowNs)
            edges = cutWindowCount(edges, reads, sleptNs, windowNs);
        if (end.counts.cts == start.counts.cts && probesLeft_ > 0) {
            --probesLeft_;
            if (countersStandStill()) fallBack("the modem change counters do not move");
        }
        return edges;
    }

    // Whether CTS changes in a short run of reads while its counter does not. The counters are
    // read before the first level and after the last, so a change a level shows is counted.
    bool countersStandStill() {
        ModemSnapshot before;
        if (!snapshot(before)) return false;
        const std::int64_t start = calls_.nowNs();
        std::uint8_t previous = before.levels;
        bool moved = false;
        for (int i = 1; i <= PROBE_READS && !moved; ++i) {
            sleepUntil(start + i * readNs_);
            std::uint8_t levels = 0;
            if (int error = calls_.readLevels(fd_, levels)) {
                lose(error);
                return false;
            }
            moved = ((levels ^ previous) & MSR_CTS) != 0;
            previous = levels;
        }
        ModemSnapshot after;
        if (!moved || !snapshot(after)) return false;
        tracker_.reset(after.levels, after.counts);
        return after.counts.cts == before.counts.cts;
    }

    // The fallback: one status read a read time, sleeping to each read's time when ahead.
    std::int64_t readWindow(std::int64_t reads) {
        const std::int64_t start = calls_.nowNs();
        std::int64_t count = 0;
        for (std::int64_t i = 0; i < reads && fd_ >= 0; ++i) {
            const std::int64_t due = start + i * readNs_;
            if (calls_.nowNs() < due) sleepUntil(due);
            if (read() == RISING_EDGE_STATUS) ++count;
        }
        if (fd_ >= 0) sleepUntil(start + reads * readNs_);
        return count;
    }

    // Live, through the clock (a quit request ends the sleep); on the virtual PC a real device
    // still takes its real time, which spendSince then hands to the virtual clock.
    void sleepUntil(std::int64_t deviceNs) {
        if (clock_.isVirtual()) {
            calls_.sleepUntilNs(deviceNs);
            return;
        }
        const std::int64_t restNs = deviceNs - calls_.nowNs();
        if (restNs > 0) clock_.waitUntilUs(clock_.elapsedUs() + ceilUs(restNs));
    }

    void spendSince(std::int64_t startNs) { spend(calls_.nowNs() - startNs); }
    void spend(std::int64_t ns) {
        spentNs_ += ns;
        clock_.spendUs(spentNs_ / 1000);
        spentNs_ %= 1000;
    }

    // A window on a missing device lasts as long as its reads stand for, so the acquisition
    // keeps its pace instead of spinning; on the virtual PC that is virtual time alone, as a box
    // with no signal would take, so a run neither waits on the wall clock nor crawls through
    // windows of no time.
    std::int64_t idleWindow(std::int64_t reads) {
        if (clock_.isVirtual()) {
            spend(reads * readNs_);
            return 0;
        }
        const std::int64_t start = calls_.nowNs();
        sleepUntil(start + reads * readNs_);
        spendSince(start);
        return 0;
    }

    std::string portName_;
    std::string path_;
    Clock& clock_;
    Calls calls_;
    std::ostream& log_;
    std::int64_t readNs_;
    int fd_ = -1;
    ReopenSchedule reopen_;
    bool reported_ = false;  // the reason the device is missing has been said
    bool countsKept_ = false;
    bool fallbackSaid_ = false;
    bool speedSaid_ = false;
    int probesLeft_ = 0;
    std::uint8_t control_ = 0;
    bool controlWritten_ = false;
    std::int64_t spentNs_ = 0;  // below a microsecond, not reported to the clock yet
    ModemChangeTracker tracker_;
    // The last levels read with the counters after them, while the counters are trusted.
    ModemSnapshot anchor_;
    bool anchored_ = false;
};

using TtyPort = BasicTtyPort<LinuxTtyCalls>;

}  // namespace pk7
