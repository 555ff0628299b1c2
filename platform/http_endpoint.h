// Where the station's web server listens (--http [ADDR:]PORT); pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pk7 {

struct HttpEndpoint {
    std::string address = "127.0.0.1";  // an IPv4 address, or IPv6 without the brackets
    int port = 0;                       // 0: any free port
    bool operator==(const HttpEndpoint&) const = default;
};

// "[ADDR:]PORT": PORT 0-65535; ADDR an IPv4 address or a bracketed IPv6 one ("[::1]:8080");
// without ADDR only this machine can connect. Nothing, with the reason, when malformed.
std::optional<HttpEndpoint> parseHttpEndpoint(std::string_view text, std::string& reason);

}  // namespace pk7
