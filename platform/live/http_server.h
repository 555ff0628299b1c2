// The station's read-only web server (--http): /screen.png and the pages provided on the
// station board, served on a thread of its own. It never calls into the program: it reads only
// what the program published.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/http_endpoint.h"
#include "platform/station_board.h"

namespace pk7 {

class HttpServer {
  public:
    // What one client may hold of the server; beyond them it is refused, not waited for.
    struct Limits {
        unsigned connections = 32;             // at once, all clients together
        unsigned connectionsPerAddress = 4;    // at once from one address (a browser uses 2 or 3)
        unsigned idleTimeoutSeconds = 10;      // a connection that neither sends nor reads
        unsigned requestSeconds = 5;           // to send a whole request line and headers, from
                                               // the connection or the end of the last answer
        std::size_t requestBytes = 32 * 1024;  // request line and headers together
    };

    // Nothing, with the reason, when the address cannot be listened on.
    static std::unique_ptr<HttpServer> start(const HttpEndpoint& endpoint,
                                             const StationBoard& board, std::string& error);
    static std::unique_ptr<HttpServer> start(const HttpEndpoint& endpoint,
                                             const StationBoard& board, const Limits& limits,
                                             std::string& error);
    ~HttpServer();  // closes every connection and stops the thread; does not wait for clients
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int port() const;  // the port listened on (the chosen one for port 0)
    // "http://127.0.0.1:8080/", "http://[::1]:8080/"
    std::string url() const;

    struct Impl;

  private:
    explicit HttpServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace pk7
