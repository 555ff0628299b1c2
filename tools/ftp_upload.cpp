#include "tools/ftp_upload.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "tools/readers.h"

namespace pk7::tools {

namespace fs = std::filesystem;

namespace {

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

fs::path expandHome(std::string_view value, const fs::path& home) {
    if (value.substr(0, 2) == "~/" && !home.empty()) return home / std::string(value.substr(2));
    return fs::path(std::string(value));
}

}  // namespace

ToolConfig parseToolConfig(std::string_view text, std::string_view fileName, const fs::path& home) {
    ToolConfig config;
    const TextLines lines = splitLines(text);
    const std::string file(fileName);
    for (std::size_t i = 0; i < lines.lines.size(); ++i) {
        const int lineNumber = static_cast<int>(i + 1);
        const std::string_view line = trimBlanks(lines.lines[i]);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t space = line.find_first_of(" \t");
        const std::string_view name = line.substr(0, space);
        const std::string value(space == std::string_view::npos ? std::string_view{}
                                                                : trimBlanks(line.substr(space)));
        if (name == "code") {
            config.extras.code = value;
        } else if (name == "email") {
            config.extras.email = value;
        } else if (name == "lowpass-filter") {
            config.extras.lowpassFilter = value;
        } else if (name == "rf-preamp") {
            config.extras.rfPreamp = value;
        } else if (name == "ftp-host") {
            config.ftpHost = value;
        } else if (name == "ftp-port") {
            int port = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
            if (error != std::errc{} || end != value.data() + value.size() || port < 1 ||
                port > 65535)
                throw ToolError(file, lineNumber, shown(value) + " is not a port number");
            config.ftpPort = port;
        } else if (name == "ftp-user") {
            config.ftpUser = value;
        } else if (name == "ftp-password-file") {
            config.ftpPasswordFile = expandHome(value, home);
        } else if (name == "ftp-netrc") {
            config.ftpNetrc = expandHome(value, home);
        } else if (name == "ftp-directory") {
            config.ftpDirectory = value;
        } else if (name == "ftp-password") {
            throw ToolError(file, lineNumber,
                            "no password is kept here: name a file holding it with "
                            "ftp-password-file, or use a netrc entry");
        } else {
            throw ToolError(file, lineNumber, "unknown setting " + shown(name));
        }
    }
    return config;
}

std::optional<NetrcEntry> findNetrcEntry(std::string_view netrc, std::string_view host,
                                         std::string_view login) {
    std::vector<std::string> words;
    std::string word;
    for (char c : netrc) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);

    std::optional<NetrcEntry> fallback;
    for (std::size_t i = 0; i < words.size();) {
        bool isDefault = words[i] == "default";
        if (words[i] != "machine" && !isDefault) {
            ++i;
            continue;
        }
        std::string machine;
        if (!isDefault && i + 1 < words.size()) machine = words[i + 1];
        i += isDefault ? 1 : 2;
        NetrcEntry entry;
        while (i < words.size() && words[i] != "machine" && words[i] != "default") {
            if (i + 1 < words.size() && words[i] == "login") {
                entry.login = words[i + 1];
                i += 2;
            } else if (i + 1 < words.size() && words[i] == "password") {
                entry.password = words[i + 1];
                i += 2;
            } else {
                ++i;
            }
        }
        if (!login.empty() && !entry.login.empty() && entry.login != login) continue;
        if (!isDefault && machine == host) return entry;
        if (isDefault && !fallback) fallback = entry;
    }
    return fallback;
}

FtpAccount ftpAccountOf(const ToolConfig& config, const fs::path& home) {
    if (config.ftpHost.empty())
        throw ToolError("", 0, "no FTP server: the configuration has no ftp-host");
    FtpAccount account;
    account.host = config.ftpHost;
    account.port = config.ftpPort;
    account.user = config.ftpUser;
    account.directory = config.ftpDirectory;
    if (!config.ftpPasswordFile.empty()) {
        const TextLines lines = splitLines(readWholeFile(config.ftpPasswordFile));
        if (lines.lines.empty() || lines.lines.front().empty())
            throw ToolError(config.ftpPasswordFile.string(), 1, "no password in the first line");
        account.password = lines.lines.front();
    } else {
        const fs::path netrc = !config.ftpNetrc.empty() ? config.ftpNetrc : home / ".netrc";
        std::error_code error;
        if (netrc.empty() || !fs::exists(netrc, error)) {
            throw ToolError(netrc.string(), 0,
                            "no password for the FTP server: no such netrc file and no "
                            "ftp-password-file");
        }
        const auto entry = findNetrcEntry(readWholeFile(netrc), account.host, account.user);
        if (!entry || entry->password.empty())
            throw ToolError(netrc.string(), 0, "no entry with a password for " + account.host);
        if (account.user.empty()) account.user = entry->login;
        account.password = entry->password;
    }
    if (account.user.empty()) account.user = "anonymous";
    return account;
}

namespace {

class Socket {
  public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Socket& operator=(Socket&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    ~Socket() { close(); }
    int fd() const { return fd_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

// One session with the server; every failure is a ToolError naming the server.
class FtpSession {
  public:
    explicit FtpSession(const FtpAccount& account)
        : account_(account), where_("ftp://" + account.host + ":" + std::to_string(account.port)) {}

    void run(const std::vector<UploadFile>& files) {
        control_ = connectTo(account_.host, account_.port);
        expect(readReply(), 2, "the server's greeting");
        // The password is sent but never repeated in a message.
        int code = command("USER " + account_.user);
        if (code / 100 == 3) code = command("PASS " + account_.password, "PASS ****");
        if (code / 100 != 2) fail("the login was refused: " + lastReply_);
        expect(command("TYPE I"), 2, "binary mode");
        if (!account_.directory.empty())
            expect(command("CWD " + account_.directory), 2, "the folder " + account_.directory);
        for (const UploadFile& file : files) send(file);
        command("QUIT");
    }

  private:
    [[noreturn]] void fail(const std::string& what) const { throw ToolError(where_, 0, what); }

    void setTimeouts(int fd) const {
        timeval limit{};
        limit.tv_sec = static_cast<time_t>(account_.timeout.count());
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }

    Socket connectTo(const std::string& host, int port) const {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const std::string service = std::to_string(port);
        if (const int error = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
            error != 0)
            fail(std::string("cannot find the server: ") + gai_strerror(error));
        std::string why = "no address";
        Socket connected;
        for (addrinfo* address = found; address; address = address->ai_next) {
            Socket socket(::socket(address->ai_family, address->ai_socktype, address->ai_protocol));
            if (socket.fd() < 0) continue;
            setTimeouts(socket.fd());
            if (::connect(socket.fd(), address->ai_addr, address->ai_addrlen) == 0) {
                connected = std::move(socket);
                break;
            }
            why = std::strerror(errno);
        }
        freeaddrinfo(found);
        if (connected.fd() < 0) fail("cannot connect: " + why);
        return connected;
    }

    void sendAll(int fd, std::string_view bytes, const char* what) const {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent <= 0) fail(std::string("cannot send ") + what + ": " + std::strerror(errno));
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    }

    std::string readLine() {
        while (true) {
            const std::size_t end = buffer_.find("\r\n");
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return line;
            }
            if (buffer_.size() > 65536) fail("a reply line without end");
            char chunk[4096];
            const ssize_t got = ::recv(control_.fd(), chunk, sizeof chunk, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got == 0) fail("the server closed the connection");
            if (got < 0)
                fail(std::string("no reply: ") + (errno == EAGAIN || errno == EWOULDBLOCK
                                                      ? "timed out"
                                                      : std::strerror(errno)));
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    // A reply's code; a reply of several lines ends with the line "CODE text".
    int readReply() {
        std::string line = readLine();
        if (line.size() < 3 || line.find_first_not_of("0123456789") < 3)
            fail("not an FTP reply: " + shown(line.substr(0, 80)));
        const std::string code = line.substr(0, 3);
        if (line.size() > 3 && line[3] == '-') {
            do {
                line = readLine();
            } while (!(line.size() >= 4 && line.compare(0, 3, code) == 0 && line[3] == ' '));
        }
        lastReply_ = line;
        return std::stoi(code);
    }

    int command(const std::string& text, std::string_view shownAs = {}) {
        sentAs_ = shownAs.empty() ? text : std::string(shownAs);
        sendAll(control_.fd(), text + "\r\n", "a command");
        return readReply();
    }

    void expect(int code, int wantedClass, const std::string& what) const {
        if (code / 100 != wantedClass) fail(what + ": " + sentAs_ + " gave " + shown(lastReply_));
    }

    // "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)": the port. The data connection goes to
    // the control connection's host, whatever address the reply names.
    int passivePort() {
        expect(command("PASV"), 2, "passive mode");
        const std::size_t open = lastReply_.find('(');
        const std::size_t close = lastReply_.find(')', open == std::string::npos ? 0 : open);
        if (open == std::string::npos || close == std::string::npos)
            fail("passive mode: " + shown(lastReply_));
        int numbers[6] = {};
        std::string_view fields = std::string_view(lastReply_).substr(open + 1, close - open - 1);
        for (int k = 0; k < 6; ++k) {
            const std::size_t comma = fields.find(',');
            const std::string_view field = fields.substr(0, comma);
            auto [end, error] =
                std::from_chars(field.data(), field.data() + field.size(), numbers[k]);
            if (error != std::errc{} || end != field.data() + field.size() || numbers[k] < 0 ||
                numbers[k] > 255 || (comma == std::string_view::npos && k < 5))
                fail("passive mode: " + shown(lastReply_));
            if (comma != std::string_view::npos) fields.remove_prefix(comma + 1);
        }
        return numbers[4] * 256 + numbers[5];
    }

    void send(const UploadFile& file) {
        const std::string partName = file.remoteName + ".part";
        const int port = passivePort();
        Socket data = connectTo(account_.host, port);
        const int code = command("STOR " + partName);
        if (code != 125 && code != 150) expect(code, 1, "sending " + file.remoteName);
        sendAll(data.fd(), file.bytes, file.remoteName.c_str());
        ::shutdown(data.fd(), SHUT_WR);
        data.close();
        expect(readReply(), 2, "sending " + file.remoteName);
        expect(command("RNFR " + partName), 3, "putting " + file.remoteName + " in place");
        expect(command("RNTO " + file.remoteName), 2, "putting " + file.remoteName + " in place");
    }

    const FtpAccount& account_;
    std::string where_;
    Socket control_;
    std::string buffer_;
    std::string lastReply_;
    std::string sentAs_;
};

}  // namespace

void ftpUpload(const FtpAccount& account, const std::vector<UploadFile>& files) {
    FtpSession(account).run(files);
}

}  // namespace pk7::tools
