/*
 * Splits the value of --http into address and port and checks both by their form alone, without
 * opening a socket. Addresses must be numeric, as inet_pton looks up no host names.
 */
#include "platform/http_endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "platform/private/decimal_digits.h"

namespace pk7 {

std::optional<HttpEndpoint> parseHttpEndpoint(std::string_view text, std::string& reason) {
    HttpEndpoint endpoint;
    std::string_view portText = text;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        // The bounds test comes before the read of the character after ']'. "[::1]:8080" has ']'
        // at 4, so the address is "::1" and the port text starts at 6.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            reason = "--http takes [ADDR:]PORT, an IPv6 address as [::1]:PORT";
            return std::nullopt;
        }
        endpoint.address = std::string(text.substr(1, close - 1));
        portText = text.substr(close + 2);
        in6_addr probe{};
        if (inet_pton(AF_INET6, endpoint.address.c_str(), &probe) != 1) {
            reason = "--http: '" + endpoint.address + "' is not an IPv6 address";
            return std::nullopt;
        }
    } else if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
        // An empty address, as in ":8080", fails the check below; only text without a colon keeps
        // the default address.
        endpoint.address = std::string(text.substr(0, colon));
        portText = text.substr(colon + 1);
        in_addr probe{};
        if (inet_pton(AF_INET, endpoint.address.c_str(), &probe) != 1) {
            reason = "--http: '" + endpoint.address +
                     "' is not an IPv4 address (an IPv6 one goes in brackets)";
            return std::nullopt;
        }
    }
    const auto port = parsePortNumber(portText, 0);
    if (!port) {
        reason = "--http takes [ADDR:]PORT with PORT 0 to 65535";
        return std::nullopt;
    }
    endpoint.port = *port;
    return endpoint;
}

}  // namespace pk7
