// Where a message broker listens (--mqtt HOST[:PORT]) and the topic root a station publishes
// under (--mqtt-topic); pure.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pk7 {

struct BrokerAddress {
    std::string host;  // a name, an IPv4 address, or IPv6 without the brackets
    int port = 0;      // 0: the protocol's default (1883, 8883 with TLS)
    bool operator==(const BrokerAddress&) const = default;
};

// "HOST", "HOST:PORT", "[IPV6]" or "[IPV6]:PORT", PORT 1-65535. Nothing, with the reason,
// when malformed.
std::optional<BrokerAddress> parseBrokerAddress(std::string_view text, std::string& reason);

// A topic to publish under: not empty, no wildcard ("+", "#"), no NUL, no "/" at either end.
// Empty when acceptable, else the reason.
std::string topicRootProblem(std::string_view topic);

// The first line of a file holding a secret (a password): refused, with the reason, when the
// file is not a regular file, group or others may read it, or its first line is empty.
std::optional<std::string> readSecretFile(const std::filesystem::path& path, std::string& reason);

}  // namespace pk7
