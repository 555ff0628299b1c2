// A small FTP server on 127.0.0.1 (or ::1) for the upload tests: one session at a time,
// passive and extended passive mode, no TLS, the files kept in memory. It records what the client
// sent so a test can check the order of the commands and the mode in force when a file arrived.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pk7::test {

class LoopbackFtpServer {
  public:
    struct Options {
        std::string user = "station";
        std::string password = "s3cret word";
        bool refuseStore = false;      // every STOR gets 553
        bool refuseRename = false;     // every RNFR gets 550
        bool extendedPassive = false;  // EPSV answered (else 502, as an old server)
        bool ipv6 = false;             // listens on ::1
        int dropSessions = 0;          // the first connections closed at once
        bool silent = false;           // never greets: a stalled server
    };
    explicit LoopbackFtpServer(Options options);
    LoopbackFtpServer() : LoopbackFtpServer(Options{}) {}
    ~LoopbackFtpServer();

    int port() const { return port_; }
    // The server's files: name (with the folder changed to, "dir/name") -> bytes.
    std::map<std::string, std::string> files() const;
    // Every command line received, PASS included as sent.
    std::vector<std::string> commands() const;
    // The TYPE in force ("A" or "I") when each STOR arrived.
    std::vector<std::string> typesAtStore() const;

  private:
    void serve();
    void session(int control);

    Options options_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::vector<std::string> commands_;
    std::vector<std::string> typesAtStore_;
    bool stopping_ = false;
    int dropped_ = 0;
};

}  // namespace pk7::test
