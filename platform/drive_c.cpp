#include "platform/drive_c.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <system_error>
#include <vector>

namespace pk7 {

namespace fs = std::filesystem;

namespace {

const char* describeIoError(int code) {
    switch (code) {
        case 2:
            return "file not found";
        case 3:
            return "path not found";
        case 4:
            return "too many open files";
        case 5:
            return "access denied";
        case 6:
            return "invalid file handle";
        case 29:
            return "write fault";
        case 30:
            return "read fault";
        case 100:
            return "disk read error";
        case 101:
            return "disk write error";
        case 106:
            return "invalid numeric format";
        default:
            return "input/output error";
    }
}

// DOS error number for a host errno.
int dosErrorOf(int hostErrno) {
    switch (hostErrno) {
        case ENOENT:
            return 2;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case EEXIST:
            return 5;
        case ENOSPC:
        case EDQUOT:
            return 101;
        default:
            return 29;
    }
}

// Changes A to Z only, whatever the locale, so the bytes of multi-byte UTF-8 letters pass
// unaltered.
char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Letters outside ASCII must match exactly, since lowerAscii leaves them as they are.
bool sameNameCaseBlind(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// Read once while the process is still single-threaded: reading the umask means setting it.
const mode_t PROCESS_UMASK = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}();

// write may take only part of the bytes or be interrupted by a signal, so it is repeated until
// nothing is left. Returns 0 on success, also for empty input, or the errno that stopped it; by
// then part of the bytes may be in the file.
int writeAllOrErrno(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

// The throwing form for drive files. It does not close `fd`; that stays with the caller.
void writeAll(int fd, std::string_view bytes, const std::string& dosPath) {
    if (int error = writeAllOrErrno(fd, bytes))
        throw IoFailure(dosErrorOf(error), dosPath, std::strerror(error));
}

std::string describeFileType(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link, not a regular file";
    if (S_ISDIR(mode)) return "a folder, not a regular file";
    if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
    return "not a regular file";
}

// Refuses a path that stands on disk as anything but a regular file (missing is fine), before
// anything opens it: opening a FIFO blocks and opening a device acts on it.
void refuseIfNotRegular(const fs::path& host, const std::string& dosPath) {
    struct stat st {};
    // lstat looks at the link itself, so a symbolic link is refused even when it leads to a
    // regular file.
    if (::lstat(host.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw IoFailure(5, dosPath, describeFileType(st.st_mode));
}

// Opens a data file: the last component is not followed, nothing blocks, and what was opened
// is checked to be a regular file. Returns the descriptor or throws the I/O failure.
int openRegularFile(const fs::path& host, int flags, const std::string& dosPath,
                    bool lookedAt = false) {
    if (!lookedAt) refuseIfNotRegular(host, dosPath);
    int fd = ::open(host.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int saved = errno;
        struct stat st {};
        // Something put there between the look and the open.
        if ((saved == ELOOP || saved == ENXIO) && ::lstat(host.c_str(), &st) == 0 &&
            !S_ISREG(st.st_mode))
            throw IoFailure(5, dosPath, describeFileType(st.st_mode));
        int code = saved == ENOENT && !fs::is_directory(host.parent_path()) ? 3 : dosErrorOf(saved);
        throw IoFailure(code, dosPath, std::strerror(saved));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const mode_t mode = st.st_mode;
        ::close(fd);
        throw IoFailure(5, dosPath, describeFileType(mode));
    }
    return fd;
}

std::string tooLargeDetail(std::size_t maxBytes) {
    return "larger than " + std::to_string(maxBytes) + " bytes, more than such a file holds";
}

}  // namespace

// Builds the whole message up front. Code 3 for D:\X with the detail "not on drive C" reads: I/O
// error 3 (path not found): D:\X [not on drive C]. The base class is initialised first, so
// `dosPath` is still intact there and is moved only afterwards.
IoFailure::IoFailure(int code, std::string dosPath, std::string detail)
    : std::runtime_error("I/O error " + std::to_string(code) + " (" + describeIoError(code) +
                         "): " + dosPath + (detail.empty() ? "" : " [" + detail + "]")),
      code_(code),
      dosPath_(std::move(dosPath)) {}

std::string ioErrorReport(const IoFailure& failure) {
    return failure.what();
}

// What a folder held when it was listed, kept up to date from the change notices: each name
// with what it is, where the listing or a notice tells.
enum class EntryKind { Unknown, Regular, Folder };

struct FolderListing {
    std::map<std::string, EntryKind> names;                // byte order
    std::map<std::string, std::set<std::string>> byLower;  // lower case -> names, byte order

    void add(const std::string& name, EntryKind kind) {
        names[name] = kind;
        byLower[lowerName(name)].insert(name);
    }
    void remove(const std::string& name) {
        if (names.erase(name) == 0) return;
        auto it = byLower.find(lowerName(name));
        if (it == byLower.end()) return;
        it->second.erase(name);
        if (it->second.empty()) byLower.erase(it);
    }
    // The exact name when it is there, else the first in byte order of those that differ only
    // in case; empty when none.
    const std::string* match(const std::string& component) const {
        auto exact = names.find(component);
        if (exact != names.end()) return &exact->first;
        auto blind = byLower.find(lowerName(component));
        return blind == byLower.end() ? nullptr : &*blind->second.begin();
    }
    static std::string lowerName(std::string name) {
        for (char& c : name) c = lowerAscii(c);
        return name;
    }
};

// Whether every change to the folder's files passes through this machine's kernel, which
// notices it: a disk of its own, not a network share whose other clients it never sees.
bool changesAreNoticed(const std::string& folder) {
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0xEF53:      // ext2, ext3, ext4
        case 0x01021994:  // tmpfs
        case 0x858458F6:  // ramfs
        case 0x9123683E:  // btrfs
        case 0x58465342:  // xfs
        case 0xF2F52010:  // f2fs
        case 0x794C7630:  // overlayfs
        case 0x2FC12FC1:  // zfs
        case 0x4D44:      // vfat, msdos
        case 0x2011BAB0:  // exfat
        case 0x7366746E:  // ntfs3
        case 0x3153464A:  // jfs
            return true;
        default:
            return false;
    }
}

struct DriveC::Lookups {
    int notices = -1;  // the inotify descriptor; -1 when there is none (every lookup asks)
    bool tried = false;
    std::map<std::string, FolderListing> folders;     // by host path
    std::map<int, std::vector<std::string>> watched;  // watch -> the host paths it stands for

    ~Lookups() {
        if (notices >= 0) ::close(notices);
    }

    bool start() {
        if (!tried) {
            tried = true;
            notices = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        }
        return notices >= 0;
    }

    // The folder and everything below it listed again when next looked up.
    void forget(const std::string& folder) {
        const std::string below = folder.ends_with('/') ? folder : folder + "/";
        for (auto it = folders.begin(); it != folders.end();) {
            if (it->first == folder || it->first.compare(0, below.size(), below) == 0) {
                it = folders.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Every notice queued so far applied to the listings: the program's own changes and those
    // made behind its back alike.
    void catchUp() {
        if (notices < 0) return;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(notices, buffer, sizeof buffer);
            if (n <= 0) return;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                apply(*event);
            }
            if (static_cast<std::size_t>(n) < sizeof buffer - sizeof(inotify_event) - NAME_MAX - 1)
                return;
        }
    }

    void apply(const inotify_event& event) {
        if (event.mask & IN_Q_OVERFLOW) {
            folders.clear();
            return;
        }
        auto paths = watched.find(event.wd);
        if (paths == watched.end()) return;
        if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
            for (const auto& path : paths->second) forget(path);
            if (event.mask & IN_IGNORED) watched.erase(paths);
            return;
        }
        if (event.len == 0) return;
        const std::string name(event.name);
        const EntryKind kind = (event.mask & IN_ISDIR) ? EntryKind::Folder : EntryKind::Unknown;
        for (const auto& path : paths->second) {
            // A folder below that changed or went: its own listing no longer stands.
            forget((fs::path(path) / name).string());
            auto listing = folders.find(path);
            if (listing == folders.end()) continue;
            if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
                listing->second.add(name, kind);
            } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
                listing->second.remove(name);
            } else if (event.mask & IN_ATTRIB) {
                // Its mode or links changed: looked at again before it is trusted.
                auto entry = listing->second.names.find(name);
                if (entry != listing->second.names.end()) entry->second = EntryKind::Unknown;
            }
        }
    }

    // The listing of a folder, made (and watched) when missing; null when it is no folder or
    // there are no notices to keep it right.
    const FolderListing* listing(const fs::path& folder) {
        if (!start()) return nullptr;
        const std::string key = folder.string();
        auto known = folders.find(key);
        if (known != folders.end()) return &known->second;
        if (!changesAreNoticed(key)) return nullptr;
        // Watched before listed: a change between the two is applied to the listing afterwards.
        const int watch =
            ::inotify_add_watch(notices, key.c_str(),
                                IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                    IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
        if (watch < 0) return nullptr;
        auto& paths = watched[watch];
        if (std::find(paths.begin(), paths.end(), key) == paths.end()) paths.push_back(key);
        DIR* dir = ::opendir(key.c_str());
        if (!dir) return nullptr;
        FolderListing fresh;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            fresh.add(name, entry->d_type == DT_REG   ? EntryKind::Regular
                            : entry->d_type == DT_DIR ? EntryKind::Folder
                                                      : EntryKind::Unknown);
        }
        ::closedir(dir);
        folders[key] = std::move(fresh);
        catchUp();
        auto again = folders.find(key);
        return again == folders.end() ? nullptr : &again->second;
    }

    // After the program's own write: the notices it caused applied, the file known regular.
    void wroteRegular(const fs::path& host) {
        catchUp();
        auto folder = folders.find(host.parent_path().string());
        if (folder == folders.end()) return;
        auto entry = folder->second.names.find(host.filename().string());
        if (entry != folder->second.names.end()) entry->second = EntryKind::Regular;
    }

    // The entry of a host path in its folder's listing; null when the folder is not listed.
    const FolderListing* parentListing(const fs::path& host) const {
        auto known = folders.find(host.parent_path().string());
        return known == folders.end() ? nullptr : &known->second;
    }
};

DriveC::DriveC(fs::path root) : root_(std::move(root)), lookups_(std::make_unique<Lookups>()) {}

DriveC::~DriveC() {
    // A file may outlive its drive (a station's record kept past its PC): it forgets the drive.
    for (OpenFile* file : openFiles_) file->drive_ = nullptr;
}

DriveC::DriveC(const DriveC& other)
    : root_(other.root_),
      lookups_(std::make_unique<Lookups>()),
      failCountdown_(other.failCountdown_),
      durable_(other.durable_),
      writesDone_(other.writesDone_) {}

DriveC& DriveC::operator=(const DriveC& other) {
    if (this != &other) {
        root_ = other.root_;
        lookups_ = std::make_unique<Lookups>();
        failCountdown_ = other.failCountdown_;
        durable_ = other.durable_;
        writesDone_ = other.writesDone_;
    }
    return *this;
}

DriveC::ListedEntry DriveC::entryOf(const fs::path& host) const {
    const FolderListing* folder = lookups_->parentListing(host);
    if (!folder) return ListedEntry::NotListed;
    auto entry = folder->names.find(host.filename().string());
    if (entry == folder->names.end()) return ListedEntry::Missing;
    return entry->second == EntryKind::Regular ? ListedEntry::Regular : ListedEntry::Other;
}

fs::path DriveC::resolve(std::string_view dosPath) const {
    std::string path(dosPath);
    // Drive letter: only c: (any case).
    if (path.size() >= 2 && path[1] == ':') {
        if (lowerAscii(path[0]) != 'c') throw IoFailure(3, path, "not on drive C");
        path.erase(0, 2);
    } else if (!path.empty() && path[0] == '/') {
        throw IoFailure(3, path, "a host path, not a DOS path");
    }
    std::vector<std::string> components;
    std::string current;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!current.empty()) components.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) components.push_back(current);
    for (const auto& component : components)
        if (component == ".." || component.find('\0') != std::string::npos)
            throw IoFailure(3, std::string(dosPath), "outside drive C");
    lookups_->catchUp();
    fs::path host = root_;
    if (lookups_->start()) {
        // From the listings: a folder is listed the first time a path goes through it. One
        // that cannot be listed (missing, not a folder, no watch left) is looked up on disk.
        bool listed = true;
        for (const auto& component : components) {
            if (component == ".") continue;
            const FolderListing* folder = lookups_->listing(host);
            if (!folder) {
                listed = false;
                break;
            }
            const std::string* name = folder->match(component);
            if (!name) {
                host /= component;
                for (const auto& rest : components)
                    if (&rest > &component && rest != ".") host /= rest;
                return host;
            }
            host /= *name;
        }
        if (listed) return host;
        host = root_;
    }
    // A path written as it stands on disk, the usual case, takes one look instead of one a
    // component.
    {
        fs::path exact = root_;
        for (const auto& component : components)
            if (component != ".") exact /= component;
        std::error_code ec;
        if (fs::exists(fs::symlink_status(exact, ec))) return exact;
    }
    for (const auto& component : components) {
        if (component == ".") continue;
        std::error_code ec;
        fs::path exact = host / component;
        if (fs::exists(fs::symlink_status(exact, ec))) {
            host = exact;
            continue;
        }
        // Of several names that differ only in case, the first in byte order, whatever order
        // the folder lists them in.
        std::string match;
        if (fs::is_directory(host, ec)) {
            for (const auto& entry : fs::directory_iterator(host, ec)) {
                std::string name = entry.path().filename().string();
                if (sameNameCaseBlind(name, component) && (match.empty() || name < match))
                    match = std::move(name);
            }
        }
        host = match.empty() ? exact : host / match;
    }
    return host;
}

bool DriveC::exists(std::string_view dosPath) const {
    const fs::path host = resolve(dosPath);
    const ListedEntry entry = entryOf(host);
    if (entry == ListedEntry::Regular) return true;
    if (entry == ListedEntry::Missing) return false;
    std::error_code ec;
    return fs::exists(host, ec);
}

bool DriveC::isDirectory(std::string_view dosPath) const {
    const fs::path host = resolve(dosPath);
    const ListedEntry entry = entryOf(host);
    if (entry == ListedEntry::Regular || entry == ListedEntry::Missing) return false;
    std::error_code ec;
    return fs::is_directory(host, ec);
}

std::string DriveC::readFile(std::string_view dosPath, std::size_t maxBytes) const {
    const std::string dos(dosPath);
    const fs::path host = resolve(dosPath);
    const int fd = openRegularFile(host, O_RDONLY, dos, entryOf(host) == ListedEntry::Regular);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        throw IoFailure(30, dos, tooLargeDetail(maxBytes));
    }
    std::string content;
    char buffer[65536];
    // Bounded even while the file grows under the read.
    while (content.size() <= maxBytes) {
        const std::size_t want = std::min(sizeof buffer, maxBytes + 1 - content.size());
        ssize_t n = ::read(fd, buffer, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            int saved = errno;
            ::close(fd);
            throw IoFailure(saved == EISDIR ? 5 : 30, dos, std::strerror(saved));
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (content.size() > maxBytes) throw IoFailure(30, dos, tooLargeDetail(maxBytes));
    return content;
}

// Each call counts one step: a countdown of 3 makes the third call true. It then rests at 0, which
// means off, so the failure strikes once.
bool DriveC::injectedFailureDue() {
    return failCountdown_ > 0 && --failCountdown_ == 0;
}

void DriveC::checkInjectedFailure(std::string_view dosPath) {
    if (injectedFailureDue()) throw IoFailure(29, std::string(dosPath), "injected failure");
}

void DriveC::writeFile(std::string_view dosPath, std::string_view bytes) {
    const std::string dos(dosPath);
    fs::path host = resolve(dosPath);
    const ListedEntry entry = entryOf(host);
    if (entry == ListedEntry::NotListed && !fs::is_directory(host.parent_path()))
        throw IoFailure(3, dos, "folder missing");
    const bool regular = entry == ListedEntry::Regular;
    if (!regular && entry != ListedEntry::Missing) refuseIfNotRegular(host, dos);
    const bool failNow = injectedFailureDue();
    if (!durable_ && !failNow && regular && rewriteInPlace(host, bytes, dos)) {
        ++writesDone_;
        return;
    }
    FileReplacement replacement(host, 0644);
    if (int error = replacement.error())
        throw IoFailure(dosErrorOf(error), dos, std::strerror(error));
    // An injected failure strikes half-way through, as a full disk would.
    if (failNow) {
        replacement.write(bytes.substr(0, bytes.size() / 2));
        throw IoFailure(29, dos, "injected failure");
    }
    if (int error = replacement.write(bytes))
        throw IoFailure(dosErrorOf(error), dos, std::strerror(error));
    if (int error = replacement.commit(durable_))
        throw IoFailure(dosErrorOf(error), dos, std::strerror(error));
    lookups_->wroteRegular(host);
    ++writesDone_;
}

// Only where a kill cannot leave half of it and a full disk cannot strike: the file is ours
// alone (one link, the permissions a rewrite gives), the new bytes are at least the old ones and
// fit the disk block the file already has and one memory page, which one write fills or leaves.
bool DriveC::rewriteInPlace(const fs::path& host, std::string_view bytes,
                            const std::string& dosPath) {
    static const long PAGE = ::sysconf(_SC_PAGESIZE);
    const int fd = ::open(host.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool fits = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                      (st.st_mode & 07777) == (0644 & ~PROCESS_UMASK) &&
                      static_cast<std::uint64_t>(st.st_size) <= bytes.size() &&
                      bytes.size() <= static_cast<std::uint64_t>(st.st_blocks) * 512 &&
                      static_cast<long>(bytes.size()) <= PAGE;
    // A file size limit would cut the write short, half old and half new.
    rlimit sizeLimit{};
    if (!fits || ::getrlimit(RLIMIT_FSIZE, &sizeLimit) != 0 ||
        (sizeLimit.rlim_cur != RLIM_INFINITY && bytes.size() > sizeLimit.rlim_cur)) {
        ::close(fd);
        return false;
    }
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), 0);
    const int error = n < 0 ? errno : (static_cast<std::size_t>(n) != bytes.size() ? EIO : 0);
    ::close(fd);
    if (error) throw IoFailure(dosErrorOf(error), dosPath, std::strerror(error));
    return true;
}

void DriveC::appendFile(std::string_view dosPath, std::string_view bytes) {
    const std::string dos(dosPath);
    int fd = openToWrite(resolve(dosPath), dos, O_APPEND);
    try {
        checkInjectedFailure(dosPath);
        writeAll(fd, bytes, dos);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) throw IoFailure(dosErrorOf(errno), dos, std::strerror(errno));
}

int DriveC::openToWrite(const fs::path& host, const std::string& dosPath, int flags) {
    const ListedEntry entry = entryOf(host);
    if (entry == ListedEntry::NotListed && !fs::is_directory(host.parent_path()))
        throw IoFailure(3, dosPath, "folder missing");
    const int fd = openRegularFile(host, O_WRONLY | O_CREAT | flags, dosPath,
                                   entry == ListedEntry::Regular || entry == ListedEntry::Missing);
    // Opening a file already there sends no notice; creating one does.
    if (entry != ListedEntry::Regular) lookups_->wroteRegular(host);
    return fd;
}

// Takes the size without opening the file. A link is refused with 5, and any failure of the look
// itself is reported as 2.
std::uint64_t DriveC::fileSize(std::string_view dosPath) const {
    struct stat st {};
    if (::lstat(resolve(dosPath).c_str(), &st) != 0)
        throw IoFailure(2, std::string(dosPath), std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw IoFailure(5, std::string(dosPath), describeFileType(st.st_mode));
    return static_cast<std::uint64_t>(st.st_size);
}

void DriveC::makeDirectory(std::string_view dosPath) {
    fs::path host = resolve(dosPath);
    if (::mkdir(host.c_str(), 0755) != 0) {
        // From mkdir, ENOENT means that the parent folder is missing, hence 3 and not 2. A name
        // already taken gives EEXIST and so 5.
        int code = errno == ENOENT ? 3 : dosErrorOf(errno);
        throw IoFailure(code, std::string(dosPath), std::strerror(errno));
    }
}

DriveC::OpenFile DriveC::openForAppend(std::string_view dosPath, bool truncate) {
    const std::string dos(dosPath);
    const int fd = openToWrite(resolve(dosPath), dos, truncate ? O_TRUNC : O_APPEND);
    OpenFile file;
    file.fd_ = fd;
    file.dosPath_ = dos;
    file.drive_ = this;
    openFiles_.push_back(&file);
    return file;
}

void DriveC::flushOpenFiles() {
    for (OpenFile* file : openFiles_) file->flush();
}

namespace {

void replaceEntry(std::vector<DriveC::OpenFile*>& files, DriveC::OpenFile* from,
                  DriveC::OpenFile* to) {
    auto it = std::find(files.begin(), files.end(), from);
    if (it == files.end()) return;
    if (to) {
        *it = to;
    } else {
        files.erase(it);
    }
}

}  // namespace

DriveC::OpenFile::OpenFile(OpenFile&& other) noexcept
    : fd_(other.fd_),
      dosPath_(std::move(other.dosPath_)),
      drive_(other.drive_),
      pending_(std::move(other.pending_)) {
    if (drive_) replaceEntry(drive_->openFiles_, &other, this);
    other.fd_ = -1;
    other.drive_ = nullptr;
    other.pending_.clear();
}

DriveC::OpenFile& DriveC::OpenFile::operator=(OpenFile&& other) noexcept {
    if (this != &other) {
        writePendingQuietly();
        if (fd_ >= 0) ::close(fd_);
        if (drive_) replaceEntry(drive_->openFiles_, this, nullptr);
        fd_ = other.fd_;
        dosPath_ = std::move(other.dosPath_);
        drive_ = other.drive_;
        pending_ = std::move(other.pending_);
        if (drive_) replaceEntry(drive_->openFiles_, &other, this);
        other.fd_ = -1;
        other.drive_ = nullptr;
        other.pending_.clear();
    }
    return *this;
}

DriveC::OpenFile::~OpenFile() {
    writePendingQuietly();
    if (fd_ >= 0) ::close(fd_);
    if (drive_) replaceEntry(drive_->openFiles_, this, nullptr);
}

void DriveC::OpenFile::writePendingQuietly() noexcept {
    if (fd_ >= 0 && !pending_.empty()) (void)writeAllOrErrno(fd_, pending_);
    pending_.clear();
}

void DriveC::OpenFile::writeByte(std::uint8_t byte) {
    if (fd_ < 0) throw IoFailure(6, dosPath_, "file not open");
    if (drive_ && drive_->injectedFailureDue()) {
        // The bytes before the failing one reach the file, as they would one write at a time.
        writePendingQuietly();
        throw IoFailure(29, dosPath_, "injected failure");
    }
    pending_.push_back(static_cast<char>(byte));
}

void DriveC::OpenFile::flush() {
    if (fd_ < 0 || pending_.empty()) return;
    const int error = writeAllOrErrno(fd_, pending_);
    pending_.clear();
    if (error) throw IoFailure(dosErrorOf(error), dosPath_, std::strerror(error));
}

void DriveC::OpenFile::close() {
    if (fd_ < 0) return;
    try {
        flush();
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw IoFailure(dosErrorOf(errno), dosPath_, std::strerror(errno));
}

// Makes the temporary in the target's own folder, because rename works only within one file
// system. Nothing is thrown: a failure is kept in error_, fd_ stays -1, and write and commit
// return that error.
FileReplacement::FileReplacement(fs::path target, mode_t permissions) : target_(std::move(target)) {
    // The name keeps the ".NAME" prefix and ".tmp" end by which a left-over one is recognised.
    temporary_ =
        (target_.parent_path() / ("." + target_.filename().string() + ".XXXXXX.tmp")).string();
    // The 4 is the length of ".tmp", the part after the XXXXXX. mkostemps writes the unique
    // characters into temporary_ itself, so the string then holds the real name.
    fd_ = ::mkostemps(temporary_.data(), 4, O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    // mkostemps makes the file private; a replacement gets the permissions the file would have.
    if (::fchmod(fd_, permissions & ~PROCESS_UMASK) != 0) {
        // Saved before the clean-up calls, which may change errno.
        error_ = errno;
        ::close(fd_);
        fd_ = -1;
        ::unlink(temporary_.c_str());
    }
}

// An open descriptor means that commit did not get as far as closing it, so the temporary is
// discarded. After a commit fd_ is -1 and nothing is removed.
FileReplacement::~FileReplacement() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(temporary_.c_str());
}

// May be called several times; the bytes follow one another. After a commit there is no descriptor
// left and the answer is EBADF.
int FileReplacement::write(std::string_view bytes) {
    if (fd_ < 0) return error_ ? error_ : EBADF;
    return writeAllOrErrno(fd_, bytes);
}

int FileReplacement::commit(bool durable) {
    if (fd_ < 0) return error_ ? error_ : EBADF;
    // The content is flushed before the rename. The other way round, a crash could leave the
    // target's name on data that had not reached the disk.
    if (durable && ::fsync(fd_) != 0) return errno;  // the destructor removes the temporary
    const int fd = fd_;
    // From here the destructor no longer cleans up, so a failed close or rename has to remove the
    // temporary below.
    fd_ = -1;
    int error = ::close(fd) != 0 ? errno : 0;
    if (!error && ::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(temporary_.c_str());
        return error;
    }
    // The rename is durable once the folder itself is flushed.
    const int dir =
        durable ? ::open(target_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    // By now the new file is in place, so a folder that cannot be opened or flushed does not turn
    // the result into an error.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

// Recognises the names FileReplacement makes. The shortest is 13 characters, such as
// .A.abc123.tmp: two dots, one character of name, six unique ones and ".tmp".
bool isReplacementTemporary(std::string_view name) {
    constexpr std::string_view END = ".tmp";
    constexpr std::size_t UNIQUE = 6;  // the XXXXXX
    if (name.size() < 2 + 1 + UNIQUE + END.size() || name[0] != '.' ||
        name.substr(name.size() - END.size()) != END)
        return false;
    // Index of the first unique character: 13 - 4 - 6 = 3 in the shortest name, with the
    // separating dot at 2.
    const std::size_t unique = name.size() - END.size() - UNIQUE;
    if (name[unique - 1] != '.') return false;
    for (std::size_t i = unique; i < unique + UNIQUE; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Does a whole replacement in one call and returns 0 or an errno. On an early return the
// destructor removes the temporary.
int replaceFile(const fs::path& target, std::string_view bytes, mode_t permissions, bool durable) {
    FileReplacement replacement(target, permissions);
    if (int error = replacement.error()) return error;
    if (int error = replacement.write(bytes)) return error;
    return replacement.commit(durable);
}

DriveLock::DriveLock(DriveLock&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

DriveLock& DriveLock::operator=(DriveLock&& other) noexcept {
    if (this != &other) {
        // The lock held so far is given up before the other one is taken over.
        release();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

DriveLock::~DriveLock() {
    release();
}

void DriveLock::release() {
    // Makes a second call, or one on an empty or moved-from lock, do nothing.
    if (fd_ < 0) return;
    // Removed while still held: whoever opened it meanwhile sees it gone and opens afresh.
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

namespace {

// The station's folder and the folders below it, two levels down (DATAS and its folders);
// folder links are followed as everywhere on drive C, but a temporary must be a plain file.
void removeReplacementTemporaries(const fs::path& folder, int depth) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode) && isReplacementTemporary(name)) {
            ::unlink(entry.path().c_str());
        } else if (depth > 0 && fs::is_directory(entry.path(), ec)) {
            removeReplacementTemporaries(entry.path(), depth - 1);
        }
    }
}

// The owner's process id as its lock file holds it, 0 when it cannot be read.
long lockOwnerOf(int fd) {
    // Zero-filled and read one byte short of its size, so the text is terminated for strtol, which
    // stops at the line end: "1234\r\n" gives 1234.
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return pid > 0 ? pid : 0;
}

}  // namespace

// Tries to become the one holder of the drive without waiting. Only Outcome::Held comes with a
// lock that owns a descriptor; the other outcomes return an empty one. `message` is filled for
// InUse and Failed, and stays empty for NoStation, where the folder of the lock file does not
// exist.
DriveLock DriveLock::take(const DriveC& drive, Outcome& outcome, std::string& message) {
    message.clear();
    const fs::path path = drive.resolve(DRIVE_LOCK_FILE);
    std::error_code ec;
    if (!fs::is_directory(path.parent_path(), ec)) {
        outcome = Outcome::NoStation;
        return {};
    }
    const std::string where = "drive C (" + drive.root().string() + ")";
    auto failed = [&](const std::string& why) {
        outcome = Outcome::Failed;
        message = "cannot lock " + where + ": " + std::string(DRIVE_LOCK_FILE) + ": " + why;
        return DriveLock{};
    };
    // A holder that ends removes the file; a descriptor taken before that must not count.
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return failed(describeFileType(st.st_mode));
        // O_TRUNC is left out on purpose of the locking order: the file may belong to a running
        // holder, whose process id must stay readable until the lock is ours.
        const int fd =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0) return failed(std::strerror(errno));
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return failed(describeFileType(st.st_mode));
        }
        // The kernel drops a flock when its holder's descriptors are closed, also after a crash. A
        // lock file left on disk therefore does not block anyone by merely existing.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EINTR) {
                ::close(fd);
                continue;
            }
            if (error != EWOULDBLOCK) {
                ::close(fd);
                return failed(std::strerror(error));
            }
            const long owner = lockOwnerOf(fd);
            ::close(fd);
            outcome = Outcome::InUse;
            message = where + " is in use by another Pelkorv7 (pid " +
                      (owner > 0 ? std::to_string(owner) : std::string("unknown")) + ")";
            return {};
        }
        struct stat now {};
        // Between the open and the flock the previous holder may have removed the file. The lock
        // would then be on a file without a name, and the next process would create and lock a new
        // one. Device and inode show whether the path still leads to the locked file; if not, the
        // attempt starts again.
        if (::stat(path.c_str(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
            ::close(fd);
            continue;
        }
        const std::string pid = std::to_string(::getpid()) + "\r\n";
        // Emptied first, so that a shorter id leaves no digits of a longer one behind: 678 written
        // over 12345 would otherwise keep part of the old text.
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
            const int error = errno;
            ::close(fd);
            return failed(std::strerror(error));
        }
        DriveLock lock;
        lock.fd_ = fd;
        lock.path_ = path;
        outcome = Outcome::Held;
        // Done only with the lock held, so that the temporaries of another holder still at work
        // are not deleted.
        removeReplacementTemporaries(path.parent_path(), 2);
        return lock;
    }
    // Reached after 100 attempts that were interrupted or found the file replaced, so the loop
    // cannot run for ever.
    return failed("it keeps being replaced");
}

}  // namespace pk7
