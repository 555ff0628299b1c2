// Drive C of the emulated PC: a host folder in which DOS paths ("c:\pelkorv7\PK7.CFG") are
// resolved component by component, case-blind against what exists. Nothing resolves outside it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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
    ~DriveC();
    // A copy starts with no folder listings of its own.
    DriveC(const DriveC& other);
    DriveC& operator=(const DriveC& other);
    const std::filesystem::path& root() const { return root_; }

    // The host path of a DOS path; components that exist are matched case-blind, the rest keep
    // the case given. Throws IoFailure (3) for "..", other drives, host paths ("/etc") or
    // anything else outside drive C.
    std::filesystem::path resolve(std::string_view dosPath) const;
    bool exists(std::string_view dosPath) const;
    bool isDirectory(std::string_view dosPath) const;

    // Data files are regular files and nothing else: a symbolic link, FIFO, device or folder
    // where one should be is IoFailure 5, found without blocking and without following the link
    // (a folder of drive C that is itself a link is followed, as the observer set it up).

    // The whole file; IoFailure 2 when missing, 3 when its folder is missing, 30 when it holds
    // more than `maxBytes`.
    std::string readFile(std::string_view dosPath, std::size_t maxBytes = READ_LIMIT_BYTES) const;
    static constexpr std::size_t READ_LIMIT_BYTES = 1 << 20;
    // Replaces the file atomically (a uniquely named temporary beside it, flush, rename): a
    // power cut leaves the old or the new content. The folder must exist (IoFailure 3 otherwise).
    void writeFile(std::string_view dosPath, std::string_view bytes);
    // Appends bytes to the file, creating it when missing.
    void appendFile(std::string_view dosPath, std::string_view bytes);
    std::uint64_t fileSize(std::string_view dosPath) const;
    // Whole-file writes and appends that succeeded so far (an onlooker's "last write" mark).
    std::uint64_t writesDone() const { return writesDone_; }
    void makeDirectory(std::string_view dosPath);

    // A file kept open for single-byte writes (the raw recording): the bytes are kept until
    // flush() or close() hands them to the operating system in one write, so a caller decides
    // what a reader (or a power cut) may see. Bytes not flushed when the file is destroyed are
    // still written.
    class OpenFile {
      public:
        OpenFile() = default;
        OpenFile(OpenFile&& other) noexcept;
        OpenFile& operator=(OpenFile&& other) noexcept;
        ~OpenFile();
        bool isOpen() const { return fd_ >= 0; }
        void writeByte(std::uint8_t byte);
        std::size_t pendingBytes() const { return pending_.size(); }
        void flush();
        void close();

      private:
        friend class DriveC;
        void writePendingQuietly() noexcept;
        int fd_ = -1;
        std::string dosPath_;
        DriveC* drive_ = nullptr;
        std::string pending_;
    };
    OpenFile openForAppend(std::string_view dosPath, bool truncate);
    // Every open file's kept bytes written now (a script's screenshot: the files stand as they
    // would with every byte written at once).
    void flushOpenFiles();

    // Test hook: the n-th write operation from now on (1 = the next) fails with a write fault,
    // as a full disk or a pulled cable would; 0 switches it off.
    void failWriteAfter(int operations) { failCountdown_ = operations; }
    // Flush each rewrite to the disk before renaming it into place (survives a power cut); the
    // virtual PC turns it off for speed, which still survives the process being killed: there a
    // small file that grows within its disk block is rewritten in place, in one write a kill
    // cannot split, instead of through a temporary and a rename.
    void setDurable(bool durable) { durable_ = durable; }

    // Folder listings are kept and kept right by the kernel's change notices (inotify), so a
    // path is matched case-blind without a system call a component; a folder changed behind the
    // program's back is seen at the next lookup. Without notices (or on a network share, whose
    // other clients' changes are not noticed here) every lookup asks the disk.
    struct Lookups;

  private:
    friend class OpenFile;
    bool injectedFailureDue();
    void checkInjectedFailure(std::string_view dosPath);
    // What the listings know of a path, without a system call: its folder not listed, or the
    // path missing from it, a regular file there, or something else there (not known regular).
    enum class ListedEntry { NotListed, Missing, Regular, Other };
    ListedEntry entryOf(const std::filesystem::path& host) const;
    // Opens a data file to write, created when missing, its folder there; `flags` add O_APPEND
    // or O_TRUNC. Returns the descriptor or throws the I/O failure.
    int openToWrite(const std::filesystem::path& host, const std::string& dosPath, int flags);
    bool rewriteInPlace(const std::filesystem::path& host, std::string_view bytes,
                        const std::string& dosPath);

    std::filesystem::path root_;
    mutable std::unique_ptr<Lookups> lookups_;
    std::vector<OpenFile*> openFiles_;
    int failCountdown_ = 0;
    bool durable_ = true;
    std::uint64_t writesDone_ = 0;
};

// Writes a whole file in place of `target`: the bytes go to a temporary beside it, created
// under a fresh name with O_EXCL (nothing planted there is followed), then renamed over the
// target, which a reader sees old or new and never half-written. Each step returns 0 or errno.
class FileReplacement {
  public:
    // `permissions` before the umask, as open() takes them.
    FileReplacement(std::filesystem::path target, mode_t permissions);
    ~FileReplacement();  // a replacement not committed leaves nothing behind
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    int error() const { return error_; }  // why the temporary could not be created
    int write(std::string_view bytes);
    // Flushes (when durable), closes and renames; durable also flushes the folder.
    int commit(bool durable);

  private:
    std::filesystem::path target_;
    std::string temporary_;
    int fd_ = -1;
    int error_ = 0;
};

// Whether a file name is one of FileReplacement's temporaries.
bool isReplacementTemporary(std::string_view name);

// FileReplacement in one call: 0 or the errno of the step that failed.
int replaceFile(const std::filesystem::path& target, std::string_view bytes, mode_t permissions,
                bool durable);

// The file whose lock claims drive C for one program at a time.
inline constexpr const char* DRIVE_LOCK_FILE = "c:\\pelkorv7\\PK7.LCK";

// One program's claim on drive C for as long as it lives: an exclusive flock on the lock file,
// which holds the owner's process id. The kernel drops it when the process ends, however.
class DriveLock {
  public:
    enum class Outcome { Held, NoStation, InUse, Failed };
    DriveLock() = default;
    DriveLock(DriveLock&& other) noexcept;
    DriveLock& operator=(DriveLock&& other) noexcept;
    ~DriveLock();
    bool held() const { return fd_ >= 0; }

    // Takes the lock without waiting. NoStation (no lock taken, nothing said) when drive C has
    // no station folder yet; InUse and Failed come with the text that says why. Once held,
    // nothing else of ours writes there: the temporaries of rewrites that a crash cut short are
    // removed from the station's folders.
    static DriveLock take(const DriveC& drive, Outcome& outcome, std::string& message);

  private:
    void release();
    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace pk7
