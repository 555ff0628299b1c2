// A small HTTP/1.1 client for the web page tests: loopback only, every call bounded in time
// (socket timeouts) and in the bytes it keeps.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pk7::test {

struct HttpReply {
    int status = 0;       // 0: no reply (refused, closed or timed out)
    std::string headers;  // the status line and headers, as sent
    std::string body;
    // The value of a header (name case-blind); empty when absent.
    std::string header(std::string_view name) const;
};

// Sends `request` as it is to 127.0.0.1:`port` and reads the reply until the server closes the
// connection or the body is complete.
HttpReply exchange(int port, std::string_view request, int timeoutMs = 5000);
// "GET path" with Connection: close.
HttpReply httpGet(int port, std::string_view path, std::string_view method = "GET");

// A connected loopback socket, closed by the destructor; -1 when the connection failed.
// `fromAddress` (another loopback address, "127.0.0.2") stands for another client machine.
class RawConnection {
  public:
    explicit RawConnection(int port, int timeoutMs = 5000, const char* fromAddress = nullptr);
    ~RawConnection();
    RawConnection(RawConnection&& other) noexcept;
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    bool connected() const { return fd_ >= 0; }
    // Sends what the socket takes without waiting; the bytes sent.
    std::size_t sendSome(std::string_view bytes);
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

// `count` connections from another address (127.0.0.2), each sent the start of a request whose
// headers never end, as a client trickling them would; each with `timeoutMs` socket timeouts.
std::vector<RawConnection> trickledRequests(int port, int count, int timeoutMs);

}  // namespace pk7::test
