#include "platform/live/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "platform/png.h"
#include "platform/private/quiet_thread.h"

namespace pk7 {

namespace {

// A colon is enough to tell the families apart, as no IPv4 address has one. This does not validate
// the address; inet_pton does that in start.
bool isIpv6(const std::string& address) {
    return address.find(':') != std::string::npos;
}

// Cuts off a connection whose request line and headers have not come whole by their deadline:
// the library's own timeout counts from the last byte, so a byte every few seconds would hold a
// place for ever. Its thread sleeps until the next deadline, and for good while none is set.
class RequestDeadlines {
  public:
    using Steady = std::chrono::steady_clock;

    explicit RequestDeadlines(std::chrono::seconds allowed) : allowed_(allowed) {
        // Quit signals go to the program's threads, not to this one.
        thread_ = startThreadWithSignalsBlocked([this] { run(); });
    }
    ~RequestDeadlines() {
        {
            std::lock_guard hold(lock_);
            stopping_ = true;
        }
        changed_.notify_one();
        thread_.join();
        for (auto& [connection, entry] : entries_) ::close(entry.socket);
    }
    RequestDeadlines(const RequestDeadlines&) = delete;
    RequestDeadlines& operator=(const RequestDeadlines&) = delete;

    // A new connection: its own descriptor of the socket, so a shutdown can never reach
    // another socket that took the library's number after a close.
    void opened(const void* connection, int socket) {
        const int own = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
        if (own < 0) return;
        std::lock_guard hold(lock_);
        entries_[connection] = {own, Steady::now() + allowed_, true};
        changed_.notify_one();
    }
    // The request came whole: the answer is the idle timeout's business.
    void requestIn(const void* connection) {
        std::lock_guard hold(lock_);
        if (auto found = entries_.find(connection); found != entries_.end())
            found->second.armed = false;
    }
    // The answer went out; a kept-alive connection has the same time for its next request.
    void answered(const void* connection) {
        std::lock_guard hold(lock_);
        if (auto found = entries_.find(connection); found != entries_.end()) {
            found->second.deadline = Steady::now() + allowed_;
            found->second.armed = true;
            changed_.notify_one();
        }
    }
    void closed(const void* connection) {
        std::lock_guard hold(lock_);
        if (auto found = entries_.find(connection); found != entries_.end()) {
            ::close(found->second.socket);
            entries_.erase(found);
        }
    }

  private:
    struct Entry {
        int socket;
        Steady::time_point deadline;
        bool armed;
    };

    void run() {
        std::unique_lock hold(lock_);
        while (!stopping_) {
            const Steady::time_point now = Steady::now();
            std::optional<Steady::time_point> next;
            for (auto& [connection, entry] : entries_) {
                if (!entry.armed) continue;
                if (entry.deadline <= now) {
                    // The library sees the end of the stream and closes the connection itself.
                    ::shutdown(entry.socket, SHUT_RDWR);
                    entry.armed = false;
                } else if (!next || entry.deadline < *next) {
                    next = entry.deadline;
                }
            }
            if (next) {
                changed_.wait_until(hold, *next);
            } else {
                changed_.wait(hold);
            }
        }
    }

    const std::chrono::seconds allowed_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::unordered_map<const void*, Entry> entries_;  // under lock_
    bool stopping_ = false;                           // under lock_
    std::thread thread_;
};

}  // namespace

struct HttpServer::Impl {
    const StationBoard& board;
    HttpEndpoint endpoint;
    MHD_Daemon* daemon = nullptr;
    int boundPort = 0;

    // The picture is encoded once for each copy of the screen, whatever the number of readers.
    std::mutex pngLock;
    std::uint64_t pngGeneration = 0;  // the board's screen generation it was encoded from
    std::string png;

    RequestDeadlines deadlines;

    Impl(const StationBoard& stationBoard, const Limits& limits)
        : board(stationBoard), deadlines(std::chrono::seconds(limits.requestSeconds)) {}

    // The screen as the program published it at most one publication ago, encoded once a copy.
    std::string screenPng() {
        std::lock_guard hold(pngLock);
        constexpr auto WAIT_FOR_COPY =
            std::chrono::milliseconds(2 * StationBoard::PUBLISH_INTERVAL_US / 1000);
        if (auto screen = board.readScreenIfNewer(pngGeneration, WAIT_FOR_COPY);
            screen || png.empty())
            png = encodePng(screen ? *screen : board.read().screen);
        return png;
    }
};

namespace {

struct Page {
    unsigned status;
    std::string contentType;
    std::string body;
};

MHD_Result collectArgument(void* context, MHD_ValueKind, const char* key, const char* value) {
    static_cast<PageArguments*>(context)->emplace_back(key ? key : "", value ? value : "");
    return MHD_YES;
}

Page pageFor(HttpServer::Impl& server, MHD_Connection* connection, std::string_view path) {
    if (path == "/screen.png") return {MHD_HTTP_OK, "image/png", server.screenPng()};
    PageArguments arguments;
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &collectArgument, &arguments);
    if (auto extra = server.board.extraPage(path, arguments))
        return {extra->status, extra->contentType, std::move(extra->body)};
    return {MHD_HTTP_NOT_FOUND, "text/plain; charset=utf-8", "not found\n"};
}

MHD_Result queue(MHD_Connection* connection, const Page& page, bool allowHeader) {
    // The library copies the body, because page is gone once answer returns while sending may go
    // on after that.
    MHD_Response* response = MHD_create_response_from_buffer(
        page.body.size(), const_cast<char*>(page.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                            std::string(page.contentType).c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    if (allowHeader) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    const MHD_Result result = MHD_queue_response(connection, page.status, response);
    // Gives up only this function's reference. A queued response holds its own until it is sent,
    // and one that failed to queue is freed here.
    MHD_destroy_response(response);
    return result;
}

// Answers on the first call, as soon as the headers are in: a body is never read, only
// discarded by the library (which then closes the connection).
MHD_Result answer(void* context, MHD_Connection* connection, const char* url, const char* method,
                  const char* /*version*/, const char* /*uploadData*/, std::size_t* uploadSize,
                  void** /*connectionState*/) {
    auto& server = *static_cast<HttpServer::Impl*>(context);
    server.deadlines.requestIn(connection);
    const std::string_view verb = method ? method : "";
    if (verb != MHD_HTTP_METHOD_GET && verb != MHD_HTTP_METHOD_HEAD) {
        *uploadSize = 0;
        return queue(
            connection,
            {MHD_HTTP_METHOD_NOT_ALLOWED, "text/plain; charset=utf-8", "only GET and HEAD\n"},
            true);
    }
    *uploadSize = 0;
    return queue(connection, pageFor(server, connection, url ? url : ""), false);
}

void noteConnection(void* context, MHD_Connection* connection, void** /*socketContext*/,
                    MHD_ConnectionNotificationCode code) {
    auto& server = *static_cast<HttpServer::Impl*>(context);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (info) server.deadlines.opened(connection, info->connect_fd);
    } else {
        server.deadlines.closed(connection);
    }
}

void noteAnswered(void* context, MHD_Connection* connection, void** /*requestContext*/,
                  MHD_RequestTerminationCode /*code*/) {
    static_cast<HttpServer::Impl*>(context)->deadlines.answered(connection);
}

}  // namespace

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpServer::~HttpServer() {
    // Stopping the daemon ends its thread, so no answer is still using Impl when impl_ is
    // destroyed after this.
    if (impl_ && impl_->daemon) MHD_stop_daemon(impl_->daemon);
}

std::unique_ptr<HttpServer> HttpServer::start(const HttpEndpoint& endpoint,
                                              const StationBoard& board, std::string& error) {
    return start(endpoint, board, Limits{}, error);
}

std::unique_ptr<HttpServer> HttpServer::start(const HttpEndpoint& endpoint,
                                              const StationBoard& board, const Limits& limits,
                                              std::string& error) {
    auto impl = std::make_unique<Impl>(board, limits);
    impl->endpoint = endpoint;
    sockaddr_storage address{};
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ITC;
    if (isIpv6(endpoint.address)) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(static_cast<std::uint16_t>(endpoint.port));
        if (inet_pton(AF_INET6, endpoint.address.c_str(), &v6.sin6_addr) != 1) {
            error = "not an IPv6 address: " + endpoint.address;
            return nullptr;
        }
        flags |= MHD_USE_IPv6;
    } else {
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<std::uint16_t>(endpoint.port));
        if (inet_pton(AF_INET, endpoint.address.c_str(), &v4.sin_addr) != 1) {
            error = "not an IPv4 address: " + endpoint.address;
            return nullptr;
        }
    }
    impl->daemon = MHD_start_daemon(
        flags, static_cast<std::uint16_t>(endpoint.port), nullptr, nullptr, &answer, impl.get(),
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address), MHD_OPTION_CONNECTION_LIMIT,
        limits.connections, MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits.connectionsPerAddress,
        MHD_OPTION_CONNECTION_TIMEOUT, limits.idleTimeoutSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.requestBytes, MHD_OPTION_NOTIFY_CONNECTION,
        &noteConnection, impl.get(), MHD_OPTION_NOTIFY_COMPLETED, &noteAnswered, impl.get(),
        MHD_OPTION_END);
    if (!impl->daemon) {
        error = "cannot listen on " + endpoint.address + " port " + std::to_string(endpoint.port) +
                " (in use, or not an address of this machine)";
        return nullptr;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(impl->daemon, MHD_DAEMON_INFO_BIND_PORT);
    impl->boundPort = info ? info->port : endpoint.port;
    return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

int HttpServer::port() const {
    return impl_->boundPort;
}

std::string HttpServer::url() const {
    const std::string& address = impl_->endpoint.address;
    const std::string host = isIpv6(address) ? "[" + address + "]" : address;
    return "http://" + host + ":" + std::to_string(impl_->boundPort) + "/";
}

}  // namespace pk7
