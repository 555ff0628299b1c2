/*
 * Runs the Python FTP server as a child process tied to this object by two pipes. The server
 * reports its port as the first line of its output, and the constructor waits for that line; the
 * write end of its input stays open for as long as the object lives. The destructor closes that
 * end, waits for the server to leave and kills it if it does not.
 */
#include "tests/support/ftps_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace pk7::test {

namespace fs = std::filesystem;

FtpsServer::FtpsServer(const fs::path& script, const fs::path& root, const fs::path& folder,
                       const std::string& user, const std::string& password)
    : folder_(folder) {
    int toServer[2], fromServer[2];
    // Close-on-exec keeps these ends out of other programs the test starts; a stray copy of the
    // write end would keep the server's input open after the destructor closes it. The copies dup2
    // makes in the child do not have the flag.
    if (::pipe2(toServer, O_CLOEXEC) != 0) return;
    if (::pipe2(fromServer, O_CLOEXEC) != 0) {
        ::close(toServer[0]);
        ::close(toServer[1]);
        return;
    }
    const std::string logPath = (folder / "server.log").string();
    std::vector<std::string> args = {
        "/usr/bin/python3", script.string(), root.string(), folder.string(), user, password};
    // The pointers lead into args, which must not change from here on. All of it is built before
    // the fork, so the child needs no memory allocation before it runs the program.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(toServer[0], 0);
        ::dup2(fromServer[1], 1);
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) ::dup2(log, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(toServer[0]);
    ::close(fromServer[1]);
    input_ = toServer[1];
    // The port on the first line, once it listens; making the certificates takes a moment.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Ends with a whole line, at the deadline, or when the output closes; a failed fork skips it.
    while (pid_ > 0 && line.find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd p{fromServer[0], POLLIN, 0};
        // Waits at most 200 ms at a time, so the deadline is looked at even when the server stays
        // silent.
        if (::poll(&p, 1, 200) <= 0) continue;
        char buffer[64];
        const ssize_t n = ::read(fromServer[0], buffer, sizeof buffer);
        // The output ends when the server exits early, seen only because this process closed its
        // own copy of the write end.
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fromServer[0]);
    // Only a finished line counts, so a port number cut in two by the reads is never taken;
    // otherwise the port stays 0.
    if (line.find('\n') != std::string::npos) port_ = std::atoi(line.c_str());
}

FtpsServer::~FtpsServer() {
    if (input_ >= 0) ::close(input_);
    if (pid_ <= 0) return;
    // Up to 100 waits of 50 ms, about 5 s, before the kill. waitpid also clears the ended child
    // away.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

std::string FtpsServer::log() const {
    std::ifstream in(folder_ / "server.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace pk7::test
