/*
 * Runs a scripted FTP server on its own thread, so a test can drive a real client over loopback
 * sockets and then inspect what arrived. The constructor opens the listener and starts serve(),
 * which accepts one connection at a time and hands it to session() unless the options say to drop
 * it or stay silent. The session parses command lines, opens a separate listener for each passive
 * transfer, and stores uploads in maps and lists guarded by mutex_. The accessors copy these under
 * the same lock, and the destructor raises stopping_ and joins the thread.
 */
#include "tests/tools/loopback_ftp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

namespace pk7::test {

namespace {

// A listening socket on 127.0.0.1 or ::1 with a port of the system's choice.
int listenOnLoopback(int& port, bool ipv6 = false) {
    // Returns the descriptor, or -1 with port left as it was. The caller owns and closes the
    // socket.
    const int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in6 address6{};
    address6.sin6_family = AF_INET6;
    address6.sin6_addr = in6addr_loopback;
    // The bind and getsockname calls share this pointer, so the chosen port lands in the same
    // structure that is read afterwards.
    sockaddr* bound =
        ipv6 ? reinterpret_cast<sockaddr*>(&address6) : reinterpret_cast<sockaddr*>(&address);
    socklen_t length = ipv6 ? sizeof address6 : sizeof address;
    if (fd < 0 || bind(fd, bound, length) != 0 || listen(fd, 4) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    // The port was bound as 0, so the real number is known only after asking the socket.
    getsockname(fd, bound, &length);
    port = ntohs(ipv6 ? address6.sin6_port : address.sin_port);
    return fd;
}

// Waits at most `ms` for a connection.
int acceptWithin(int listener, int ms) {
    // A timeout or a poll error gives -1, which callers treat as no connection.
    pollfd fd{listener, POLLIN, 0};
    if (poll(&fd, 1, ms) <= 0) return -1;
    const int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted >= 0) {
        // Applies to control and data connections alike: after 10 s without input recv fails,
        // which ends the reading loops instead of hanging the test.
        timeval limit{10, 0};
        setsockopt(accepted, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    return accepted;
}

void sendText(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the whole test process. send may also take only part of the text,
        // hence the loop.
        const ssize_t sent = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) return;
        done += static_cast<std::size_t>(sent);
    }
}

}  // namespace

LoopbackFtpServer::LoopbackFtpServer(Options options) : options_(std::move(options)) {
    // port_ is set before the thread starts and not changed later, so port() reads it without the
    // lock. If listening failed, serve() returns at once and the join still works.
    listener_ = listenOnLoopback(port_, options_.ipv6);
    thread_ = std::thread([this] { serve(); });
}

LoopbackFtpServer::~LoopbackFtpServer() {
    {
        // The lock has to be released before the join, because serve() takes the same mutex to
        // read stopping_.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    thread_.join();
    // Closed only after the join, since the thread polls this descriptor until it ends.
    if (listener_ >= 0) close(listener_);
}

std::map<std::string, std::string> LoopbackFtpServer::files() const {
    std::lock_guard lock(mutex_);
    return files_;
}

std::vector<std::string> LoopbackFtpServer::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<std::string> LoopbackFtpServer::typesAtStore() const {
    std::lock_guard lock(mutex_);
    return typesAtStore_;
}

void LoopbackFtpServer::serve() {
    while (listener_ >= 0) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        // The short wait lets an idle server notice stopping_ about every 50 ms. A session in
        // progress is finished first.
        const int control = acceptWithin(listener_, 50);
        if (control < 0) continue;
        // Only the server thread touches dropped_, so it needs no lock. With dropSessions = 2 the
        // first two connections are closed and the third is served.
        if (dropped_ < options_.dropSessions) {
            ++dropped_;
        } else if (options_.silent) {
            // Holds the connection without a word until the client gives up.
            char chunk[256];
            while (recv(control, chunk, sizeof chunk, 0) > 0) {
            }
        } else {
            session(control);
        }
        close(control);
    }
}

void LoopbackFtpServer::session(int control) {
    // A multi-line greeting: "220-" opens it and "220 " ends it, so the client must read past the
    // first line.
    sendText(control, "220-Loopback test server\r\n220 ready\r\n");
    std::string buffer;
    std::string user;
    std::string type = "A";
    std::string folder;
    std::string renameFrom;
    bool loggedIn = false;
    int dataListener = -1;
    const auto reply = [control](const std::string& text) { sendText(control, text + "\r\n"); };
    // Captures folder by reference, so a later CWD takes effect. With folder "up", "a.txt" becomes
    // "up/a.txt"; CWD replaces the folder and does not append to it.
    const auto path = [&folder](const std::string& name) {
        return folder.empty() ? name : folder + "/" + name;
    };
    while (true) {
        // TCP keeps no line boundaries: a command may come in pieces, or several in one read.
        // After "PWD\r\nQU" the "QU" stays in buffer until the rest arrives.
        const std::size_t end = buffer.find("\r\n");
        if (end == std::string::npos) {
            char chunk[1024];
            const ssize_t got = recv(control, chunk, sizeof chunk, 0);
            if (got <= 0) break;
            buffer.append(chunk, static_cast<std::size_t>(got));
            continue;
        }
        const std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 2);
        {
            std::lock_guard lock(mutex_);
            commands_.push_back(line);
        }
        const std::size_t space = line.find(' ');
        // Without a space, find gives npos and the whole line is the verb. Only the first space
        // splits, so "STOR a b.txt" keeps "a b.txt" as its argument.
        const std::string verb = line.substr(0, space);
        const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
        if (verb == "QUIT") {
            reply("221 bye");
            break;
        }
        if (verb == "USER") {
            user = argument;
            reply("331 password please");
        } else if (verb == "PASS") {
            loggedIn = user == options_.user && argument == options_.password;
            reply(loggedIn ? "230 logged in" : "530 Login incorrect.");
        } else if (!loggedIn) {
            reply("530 not logged in");
        } else if (verb == "TYPE") {
            type = argument;
            reply("200 type " + argument);
        } else if (verb == "CWD") {
            folder = argument;
            reply("250 folder " + argument);
        } else if (verb == "PWD") {
            reply("257 \"/\" is the folder");
        } else if (verb == "EPSV" && options_.extendedPassive) {
            int dataPort = 0;
            // A repeated passive request replaces the earlier data listener, so at most one is
            // open.
            if (dataListener >= 0) close(dataListener);
            dataListener = listenOnLoopback(dataPort, options_.ipv6);
            reply("229 Entering Extended Passive Mode (|||" + std::to_string(dataPort) + "|)");
        } else if (verb == "PASV" && !options_.ipv6) {
            int dataPort = 0;
            if (dataListener >= 0) close(dataListener);
            dataListener = listenOnLoopback(dataPort);
            // The port travels as two bytes: 50000 is sent as 195,80, since 195 * 256 + 80 =
            // 50000.
            reply("227 Entering Passive Mode (127,0,0,1," + std::to_string(dataPort / 256) + "," +
                  std::to_string(dataPort % 256) + ")");
        } else if (verb == "STOR") {
            if (options_.refuseStore) {
                reply("553 not allowed here");
                continue;
            }
            if (dataListener < 0) {
                reply("425 use PASV first");
                continue;
            }
            reply("150 send it");
            // The client may connect before or after the 150 reply, as the listener's backlog
            // holds an early connection.
            const int data = acceptWithin(dataListener, 5000);
            close(dataListener);
            // Each listener serves one transfer, so another STOR without a new passive request
            // gets 425.
            dataListener = -1;
            std::string bytes;
            char chunk[4096];
            // The client marks the end of the file by closing the data connection; no length is
            // sent. The lock is not held while receiving.
            for (ssize_t got; data >= 0 && (got = recv(data, chunk, sizeof chunk, 0)) > 0;)
                bytes.append(chunk, static_cast<std::size_t>(got));
            if (data >= 0) close(data);
            {
                // Stored before the 226 reply, so a test whose client has seen 226 finds the file
                // in files().
                std::lock_guard lock(mutex_);
                files_[path(argument)] = bytes;
                typesAtStore_.push_back(type);
            }
            reply("226 stored");
        } else if (verb == "RNFR" && options_.refuseRename) {
            reply("550 renaming is not allowed for this account");
        } else if (verb == "RNFR") {
            std::lock_guard lock(mutex_);
            const bool found = files_.count(path(argument)) > 0;
            // Holds the full path, so a CWD before RNTO does not change which file is renamed.
            if (found) renameFrom = path(argument);
            reply(found ? "350 ready for RNTO" : "550 no such file");
        } else if (verb == "RNTO") {
            std::lock_guard lock(mutex_);
            if (renameFrom.empty()) {
                reply("503 RNFR first");
                continue;
            }
            files_[path(argument)] = files_[renameFrom];
            files_.erase(renameFrom);
            // An empty renameFrom means no rename is pending, so a second RNTO gets 503.
            renameFrom.clear();
            reply("250 renamed");
        } else {
            reply("502 not implemented");
        }
    }
    // Closes a data listener that was opened but not used by a STOR before the session ended.
    if (dataListener >= 0) close(dataListener);
}

}  // namespace pk7::test
