#include "platform/drive_c.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameNameCaseBlind(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

void writeAll(int fd, std::string_view bytes, const std::string& dosPath) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw IoFailure(dosErrorOf(errno), dosPath, std::strerror(errno));
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace

IoFailure::IoFailure(int code, std::string dosPath, std::string detail)
    : std::runtime_error("I/O error " + std::to_string(code) + " (" + describeIoError(code) +
                         "): " + dosPath + (detail.empty() ? "" : " [" + detail + "]")),
      code_(code),
      dosPath_(std::move(dosPath)) {}

std::string ioErrorReport(const IoFailure& failure) {
    return failure.what();
}

DriveC::DriveC(fs::path root) : root_(std::move(root)) {}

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
    // A path written as it stands on disk, the usual case, takes one look instead of one a
    // component.
    fs::path host = root_;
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
    std::error_code ec;
    return fs::exists(resolve(dosPath), ec);
}

bool DriveC::isDirectory(std::string_view dosPath) const {
    std::error_code ec;
    return fs::is_directory(resolve(dosPath), ec);
}

std::string DriveC::readFile(std::string_view dosPath) const {
    fs::path host = resolve(dosPath);
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int code = errno == ENOENT && !fs::is_directory(host.parent_path()) ? 3 : dosErrorOf(errno);
        throw IoFailure(code, std::string(dosPath), std::strerror(errno));
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int saved = errno;
            ::close(fd);
            throw IoFailure(saved == EISDIR ? 5 : 30, std::string(dosPath), std::strerror(saved));
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

bool DriveC::injectedFailureDue() {
    return failCountdown_ > 0 && --failCountdown_ == 0;
}

void DriveC::checkInjectedFailure(std::string_view dosPath) {
    if (injectedFailureDue()) throw IoFailure(29, std::string(dosPath), "injected failure");
}

void DriveC::writeFile(std::string_view dosPath, std::string_view bytes) {
    const std::string dos(dosPath);
    fs::path host = resolve(dosPath);
    if (!fs::is_directory(host.parent_path())) throw IoFailure(3, dos, "folder missing");
    fs::path temporary = host.parent_path() / ("." + host.filename().string() + ".tmp");
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw IoFailure(dosErrorOf(errno), dos, std::strerror(errno));
    try {
        // An injected failure strikes half-way through, as a full disk would.
        if (injectedFailureDue()) {
            writeAll(fd, bytes.substr(0, bytes.size() / 2), dos);
            throw IoFailure(29, dos, "injected failure");
        }
        writeAll(fd, bytes, dos);
        if (durable_ && ::fsync(fd) != 0)
            throw IoFailure(dosErrorOf(errno), dos, std::strerror(errno));
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    if (::close(fd) != 0) {
        ::unlink(temporary.c_str());
        throw IoFailure(dosErrorOf(errno), dos, std::strerror(errno));
    }
    if (::rename(temporary.c_str(), host.c_str()) != 0) {
        int saved = errno;
        ::unlink(temporary.c_str());
        throw IoFailure(dosErrorOf(saved), dos, std::strerror(saved));
    }
    // The rename is durable once the folder itself is flushed.
    int dir =
        durable_ ? ::open(host.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void DriveC::appendFile(std::string_view dosPath, std::string_view bytes) {
    const std::string dos(dosPath);
    fs::path host = resolve(dosPath);
    if (!fs::is_directory(host.parent_path())) throw IoFailure(3, dos, "folder missing");
    int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) throw IoFailure(dosErrorOf(errno), dos, std::strerror(errno));
    try {
        checkInjectedFailure(dosPath);
        writeAll(fd, bytes, dos);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) throw IoFailure(dosErrorOf(errno), dos, std::strerror(errno));
}

std::uint64_t DriveC::fileSize(std::string_view dosPath) const {
    std::error_code ec;
    auto size = fs::file_size(resolve(dosPath), ec);
    if (ec) throw IoFailure(2, std::string(dosPath), ec.message());
    return size;
}

void DriveC::makeDirectory(std::string_view dosPath) {
    fs::path host = resolve(dosPath);
    if (::mkdir(host.c_str(), 0755) != 0) {
        int code = errno == ENOENT ? 3 : dosErrorOf(errno);
        throw IoFailure(code, std::string(dosPath), std::strerror(errno));
    }
}

DriveC::OpenFile DriveC::openForAppend(std::string_view dosPath, bool truncate) {
    const std::string dos(dosPath);
    fs::path host = resolve(dosPath);
    if (!fs::is_directory(host.parent_path())) throw IoFailure(3, dos, "folder missing");
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND);
    int fd = ::open(host.c_str(), flags, 0644);
    if (fd < 0) throw IoFailure(dosErrorOf(errno), dos, std::strerror(errno));
    OpenFile file;
    file.fd_ = fd;
    file.dosPath_ = dos;
    file.drive_ = this;
    return file;
}

DriveC::OpenFile::OpenFile(OpenFile&& other) noexcept
    : fd_(other.fd_), dosPath_(std::move(other.dosPath_)), drive_(other.drive_) {
    other.fd_ = -1;
}

DriveC::OpenFile& DriveC::OpenFile::operator=(OpenFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        dosPath_ = std::move(other.dosPath_);
        drive_ = other.drive_;
        other.fd_ = -1;
    }
    return *this;
}

DriveC::OpenFile::~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
}

void DriveC::OpenFile::writeByte(std::uint8_t byte) {
    if (fd_ < 0) throw IoFailure(6, dosPath_, "file not open");
    if (drive_) drive_->checkInjectedFailure(dosPath_);
    char c = static_cast<char>(byte);
    writeAll(fd_, std::string_view(&c, 1), dosPath_);
}

void DriveC::OpenFile::close() {
    if (fd_ < 0) return;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw IoFailure(dosErrorOf(errno), dosPath_, std::strerror(errno));
}

}  // namespace pk7
