/*
 * Talks HTTP over plain loopback sockets for the tests. connectLoopback makes each socket with its
 * timeouts; exchange sends a request, gathers the reply and splits it into status, headers and
 * body, and httpGet only builds the text for it. RawConnection keeps a socket open instead, for
 * tests that need a client which does not finish its request.
 */
#include "tests/support/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

namespace pk7::test {

namespace {

// 8 MiB. It is tested after each read, so a reply can pass it by up to one buffer.
constexpr std::size_t MAX_REPLY_BYTES = 8 << 20;

// Gives a connected socket that the caller must close, or -1 with nothing left open.
int connectLoopback(int port, int timeoutMs, const char* fromAddress = nullptr) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (fromAddress) {
        // The port stays 0, so the system picks the source port and several connections can share
        // one address.
        sockaddr_in from{};
        from.sin_family = AF_INET;
        if (::inet_pton(AF_INET, fromAddress, &from.sin_addr) != 1 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            ::close(fd);
            return -1;
        }
    }
    // Split into seconds and microseconds: 1500 ms is 1 and 500000. The timeouts are set before
    // connect because on Linux the send timeout bounds connecting too.
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the server into an error here; without it SIGPIPE would end the test program.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values, so a char above 127 must go through unsigned char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::string HttpReply::header(std::string_view name) const {
    // With the colon included, a name that is only the start of another header's name does not
    // match.
    const std::string wanted = lower(name) + ":";
    // The search begins at the first line end, which leaves the status line out.
    std::size_t pos = headers.find("\r\n");
    while (pos != std::string::npos && pos + 2 < headers.size()) {
        const std::size_t start = pos + 2;
        const std::size_t end = headers.find("\r\n", start);
        // On the last line end is npos; the length is then larger than what is left, and substr
        // stops at the end of the text.
        const std::string line = headers.substr(start, end - start);
        if (lower(line).starts_with(wanted)) {
            std::string value = line.substr(wanted.size());
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            return value;
        }
        pos = end;
    }
    return {};
}

// A connection that fails, or a reply without a complete head, leaves the status at 0.
HttpReply exchange(int port, std::string_view request, int timeoutMs) {
    HttpReply reply;
    const int fd = connectLoopback(port, timeoutMs);
    if (fd < 0) return reply;
    std::string received;
    if (sendAll(fd, request)) {
        char buffer[16384];
        for (;;) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            // Zero is the server closing, a negative value a timeout or an error. In both cases
            // what has arrived is still looked at below.
            if (got <= 0) break;
            received.append(buffer, static_cast<std::size_t>(got));
            if (received.size() > MAX_REPLY_BYTES) break;
            const std::size_t headEnd = received.find("\r\n\r\n");
            if (headEnd == std::string::npos) continue;
            // Stored early so that header() can look up the length while the body is still
            // arriving.
            reply.headers = received.substr(0, headEnd);
            const std::string length = reply.header("Content-Length");
            const bool head = request.starts_with("HEAD ");
            // The 4 is the blank line's "\r\n\r\n". With the head ending at 100 and a length of
            // 50, the reply is complete at 154 bytes. A HEAD reply states a length but sends no
            // body, so its head is enough. With no length given, reading goes on until the server
            // closes.
            if (!length.empty() && received.size() - headEnd - 4 >= (head ? 0 : std::stoul(length)))
                break;
        }
    }
    ::close(fd);
    const std::size_t headEnd = received.find("\r\n\r\n");
    if (!received.starts_with("HTTP/1.") || headEnd == std::string::npos) return reply;
    reply.headers = received.substr(0, headEnd);
    reply.body = received.substr(headEnd + 4);
    // "HTTP/1.1 " is 9 characters, so the number starts there, and atoi stops at the space after
    // it.
    reply.status = std::atoi(received.c_str() + 9);
    return reply;
}

HttpReply httpGet(int port, std::string_view path, std::string_view method) {
    return exchange(port, std::string(method) + " " + std::string(path) +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

RawConnection::RawConnection(int port, int timeoutMs, const char* fromAddress)
    : fd_(connectLoopback(port, timeoutMs, fromAddress)) {}

RawConnection::~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
}

// The source gives up the descriptor, so it is closed once. The vector in trickledRequests moves
// its elements when it grows and needs this.
RawConnection::RawConnection(RawConnection&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

std::size_t RawConnection::sendSome(std::string_view bytes) {
    if (fd_ < 0) return 0;
    // Does not wait: a full socket buffer gives an error, reported as 0 bytes like any other
    // failure.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return sent > 0 ? static_cast<std::size_t>(sent) : 0;
}

std::vector<RawConnection> trickledRequests(int port, int count, int timeoutMs) {
    std::vector<RawConnection> held;
    for (int i = 0; i < count; ++i) {
        held.emplace_back(port, timeoutMs, "127.0.0.2");
        // One line end finishes the request line only; the blank line that would end the headers
        // is never sent.
        held.back().sendSome("GET / HTTP/1.1\r\n");
    }
    return held;
}

}  // namespace pk7::test
