#include "platform/live/http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/live/process_figures.h"
#include "platform/png.h"
#include "platform/station_pages.h"

namespace pk7 {

namespace {

bool isIpv6(const std::string& address) {
    return address.find(':') != std::string::npos;
}

}  // namespace

struct HttpServer::Impl {
    const StationBoard& board;
    HttpEndpoint endpoint;
    MHD_Daemon* daemon = nullptr;
    int boundPort = 0;

    // The picture is encoded once for each published generation, whatever the number of readers.
    std::mutex pngLock;
    std::uint64_t pngGeneration = 0;
    std::string png;

    explicit Impl(const StationBoard& stationBoard) : board(stationBoard) {}

    std::string screenPng() {
        std::lock_guard hold(pngLock);
        if (board.generation() != pngGeneration || png.empty()) {
            const StationSnapshot snapshot = board.read();
            png = encodePng(snapshot.screen);
            pngGeneration = snapshot.generation;
        }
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
    if (path == "/") return {MHD_HTTP_OK, "text/html; charset=utf-8", std::string(indexHtml())};
    if (path == "/status.json")
        return {MHD_HTTP_OK, "application/json", statusJson(server.board.readStatus())};
    if (path == "/metrics")
        return {MHD_HTTP_OK, "text/plain; version=0.0.4; charset=utf-8",
                metricsText(server.board.readStatus(), readProcessFigures())};
    if (path == "/screen.png") return {MHD_HTTP_OK, "image/png", server.screenPng()};
    PageArguments arguments;
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &collectArgument, &arguments);
    if (auto extra = server.board.extraPage(path, arguments))
        return {extra->status, extra->contentType, std::move(extra->body)};
    return {MHD_HTTP_NOT_FOUND, "text/plain; charset=utf-8", "not found\n"};
}

MHD_Result queue(MHD_Connection* connection, const Page& page, bool allowHeader) {
    MHD_Response* response = MHD_create_response_from_buffer(
        page.body.size(), const_cast<char*>(page.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                            std::string(page.contentType).c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    if (allowHeader) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    const MHD_Result result = MHD_queue_response(connection, page.status, response);
    MHD_destroy_response(response);
    return result;
}

// Answers on the first call, as soon as the headers are in: a body is never read, only
// discarded by the library (which then closes the connection).
MHD_Result answer(void* context, MHD_Connection* connection, const char* url, const char* method,
                  const char* /*version*/, const char* /*uploadData*/, std::size_t* uploadSize,
                  void** /*connectionState*/) {
    auto& server = *static_cast<HttpServer::Impl*>(context);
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

}  // namespace

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpServer::~HttpServer() {
    if (impl_ && impl_->daemon) MHD_stop_daemon(impl_->daemon);
}

std::unique_ptr<HttpServer> HttpServer::start(const HttpEndpoint& endpoint,
                                              const StationBoard& board, std::string& error) {
    return start(endpoint, board, Limits{}, error);
}

std::unique_ptr<HttpServer> HttpServer::start(const HttpEndpoint& endpoint,
                                              const StationBoard& board, const Limits& limits,
                                              std::string& error) {
    auto impl = std::make_unique<Impl>(board);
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
        limits.connections, MHD_OPTION_CONNECTION_TIMEOUT, limits.idleTimeoutSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.requestBytes, MHD_OPTION_END);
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
