/*
 * Checks broker settings before they are used: an address text is split into host and port, a
 * topic root is vetted, and a password is read from a file. The three functions share no state.
 * Two of them return nothing and fill in a reason on failure, while the topic check returns the
 * reason itself, empty meaning acceptable. No host name is looked up here, so an address that
 * passes is only well formed.
 */
#include "platform/broker_address.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/private/decimal_digits.h"

namespace pk7 {

namespace {

constexpr std::string_view USAGE = "--mqtt takes HOST[:PORT], an IPv6 address as [::1]:PORT";

// Plain ASCII ranges keep the answer independent of the locale. Dots and digits let IPv4 addresses
// through the same test.
bool isHostNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

}  // namespace

std::optional<BrokerAddress> parseBrokerAddress(std::string_view text, std::string& reason) {
    BrokerAddress address;
    std::string_view portText;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        // After the bracket only the end of the text or a colon may follow. For "[::1]:1883" the
        // bracket is at 4, so the host is the 3 characters from 1 and the port text starts at 6.
        if (close == std::string_view::npos ||
            (close + 1 < text.size() && text[close + 1] != ':')) {
            reason = std::string(USAGE);
            return std::nullopt;
        }
        address.host = std::string(text.substr(1, close - 1));
        if (close + 1 < text.size()) portText = text.substr(close + 2);
        in6_addr probe{};
        if (inet_pton(AF_INET6, address.host.c_str(), &probe) != 1) {
            reason = "--mqtt: '" + address.host + "' is not an IPv6 address";
            return std::nullopt;
        }
        // Tells "[::1]:" from "[::1]": both leave the port text empty, but only the second is
        // allowed to.
        if (close + 1 < text.size() && portText.empty()) {
            reason = std::string(USAGE);
            return std::nullopt;
        }
    } else {
        const auto colon = text.find(':');
        if (colon != std::string_view::npos &&
            text.find(':', colon + 1) != std::string_view::npos) {
            reason = "--mqtt: an IPv6 address goes in brackets, [::1]:1883";
            return std::nullopt;
        }
        address.host = std::string(text.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = text.substr(colon + 1);
            if (portText.empty()) {
                reason = std::string(USAGE);
                return std::nullopt;
            }
        }
        if (address.host.empty()) {
            reason = std::string(USAGE);
            return std::nullopt;
        }
        for (char c : address.host) {
            if (!isHostNameChar(c)) {
                reason = "--mqtt: '" + address.host + "' is not a host name or address";
                return std::nullopt;
            }
        }
    }
    // Empty here means no colon was given, so the port stays 0.
    if (!portText.empty()) {
        const auto port = parsePortNumber(portText, 1);
        if (!port) {
            reason = "--mqtt takes HOST[:PORT] with PORT 1 to 65535";
            return std::nullopt;
        }
        address.port = *port;
    }
    return address;
}

std::string topicRootProblem(std::string_view topic) {
    // Must come first: front() and back() below are undefined on an empty view.
    if (topic.empty()) return "--mqtt-topic needs a topic";
    if (topic.find_first_of("+#") != std::string_view::npos)
        return "--mqtt-topic: '" + std::string(topic) + "' holds a wildcard (+ or #)";
    if (topic.find('\0') != std::string_view::npos) return "--mqtt-topic holds a NUL";
    if (topic.front() == '/' || topic.back() == '/')
        return "--mqtt-topic: '" + std::string(topic) + "' starts or ends with /";
    if (topic.size() > 1000) return "--mqtt-topic is too long";
    return {};
}

std::optional<std::string> readSecretFile(const std::filesystem::path& path, std::string& reason) {
    // A symbolic link as last component fails to open, and a FIFO does not block waiting for a
    // writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        reason = path.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    std::string text;
    // Examines the open descriptor, so the file checked is the one read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = path.string() + ": not a plain file";
    } else if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        reason = path.string() + ": group or others may read it; chmod 600 it";
    } else {
        char buffer[4096];
        for (ssize_t got; text.size() < 64 * 1024 && (got = ::read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // The reason doubles as the failure flag, so callers must pass it in empty.
    if (!reason.empty()) return std::nullopt;
    // Stopping at either character turns "abc\r\n" into "abc"; spaces are kept.
    const auto end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    if (text.empty()) {
        reason = path.string() + ": no password in the first line";
        return std::nullopt;
    }
    return text;
}

}  // namespace pk7
