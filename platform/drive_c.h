// Drive C of the emulated PC: a host folder in which DOS paths ("c:\pelkorv7\PK7.CFG") are
// resolved component by component, case-blind against what exists. Nothing resolves outside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pk7 {

// A failed file operation: the I/O error number (DOS numbering: 2 file not found, 3 path not
// found, 5 access denied, 29 write fault, 30 read fault, 100 disk read error, 101 disk write
// error, 106 invalid numeric format) and the DOS path. The program ends with this report.
class IoFailure : public std::runtime_error {
  public:
    IoFailure(int code, std::string dosPath, std::string detail = {});
    int code() const { return code_; }
    const std::string& dosPath() const { return dosPath_; }

  private:
    int code_;
    std::string dosPath_;
};

// The text of the I/O error report, e.g. "I/O error 2 (file not found): c:\pelkorv7\PK7.CFG".
std::string ioErrorReport(const IoFailure& failure);

class DriveC {
  public:
    explicit DriveC(std::filesystem::path root);
    const std::filesystem::path& root() const { return root_; }

    // The host path of a DOS path; components that exist are matched case-blind, the rest keep
    // the case given. Throws IoFailure (3) for "..", other drives, host paths ("/etc") or
    // anything else outside drive C.
    std::filesystem::path resolve(std::string_view dosPath) const;
    bool exists(std::string_view dosPath) const;
    bool isDirectory(std::string_view dosPath) const;

    // The whole file; IoFailure 2 when missing, 3 when its folder is missing.
    std::string readFile(std::string_view dosPath) const;
    // Replaces the file atomically (temporary file beside it, flush, rename): a power cut leaves
    // the old or the new content. The folder must exist (IoFailure 3 otherwise).
    void writeFile(std::string_view dosPath, std::string_view bytes);
    // Appends bytes to the file, creating it when missing.
    void appendFile(std::string_view dosPath, std::string_view bytes);
    std::uint64_t fileSize(std::string_view dosPath) const;
    void makeDirectory(std::string_view dosPath);

    // A file kept open for single-byte writes (the raw recording): each write goes to the
    // operating system at once.
    class OpenFile {
      public:
        OpenFile() = default;
        OpenFile(OpenFile&& other) noexcept;
        OpenFile& operator=(OpenFile&& other) noexcept;
        ~OpenFile();
        bool isOpen() const { return fd_ >= 0; }
        void writeByte(std::uint8_t byte);
        void close();

      private:
        friend class DriveC;
        int fd_ = -1;
        std::string dosPath_;
        DriveC* drive_ = nullptr;
    };
    OpenFile openForAppend(std::string_view dosPath, bool truncate);

    // Test hook: the n-th write operation from now on (1 = the next) fails with a write fault,
    // as a full disk or a pulled cable would; 0 switches it off.
    void failWriteAfter(int operations) { failCountdown_ = operations; }
    // Flush each rewrite to the disk before renaming it into place (survives a power cut); the
    // virtual PC turns it off for speed, which still survives the process being killed.
    void setDurable(bool durable) { durable_ = durable; }

  private:
    friend class OpenFile;
    bool injectedFailureDue();
    void checkInjectedFailure(std::string_view dosPath);

    std::filesystem::path root_;
    int failCountdown_ = 0;
    bool durable_ = true;
};

}  // namespace pk7
