/*
 * Gives the MQTT tests a real mosquitto broker, a subscriber that records what it receives, and a
 * relay that can break a connection. The broker lives in its own temporary folder with its
 * configuration, passwords, certificates and log, and can be killed and started again on the same
 * port. The subscriber's callbacks run on the library's thread and share a locked list with the
 * test. The relay passes bytes between one client and a port on its own thread until either side
 * closes or it is cut.
 */
#include "tests/support/mqtt_broker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/live/mqtt_client.h"
#include "tests/support/test_drive.h"

// POSIX leaves this declaration to the program; spawn() hands it on, so the broker gets the tests'
// environment.
extern char** environ;

namespace pk7::test {

namespace fs = std::filesystem;

namespace {

// Binds to port 0 so that the system chooses, reads the choice back and lets it go. The port is
// free only at that moment, and another process may take it before the broker does; start() deals
// with that. Gives 0 when no port could be had.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Makes one connection and drops it at once; it shows that something listens, not that it is our
// broker.
bool accepting(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Runs a command to its end with its output in `logFile`; its exit code.
int runTool(const std::vector<std::string>& args, const fs::path& logFile) {
    std::string line;
    // Single quotes keep spaces and shell characters in an argument as they are, so an argument
    // must not contain a single quote itself.
    for (const auto& arg : args) line += "'" + arg + "' ";
    // Output is appended, so several commands can share a log, and the empty input keeps a tool
    // from waiting for an answer.
    return std::system((line + ">>'" + logFile.string() + "' 2>&1 </dev/null").c_str());
}

// Makes two authorities and one server certificate, signed by "ca". Nothing is signed by
// "other-ca", so a client that knows only that one cannot verify the server.
void makeCertificates(const fs::path& folder) {
    const fs::path log = folder / "openssl.log";
    const auto at = [&](const char* name) { return (folder / name).string(); };
    // Clients compare the host they connect to with these names, so both the name and the address
    // must be listed.
    std::ofstream(folder / "san.cnf") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
    for (const char* ca : {"ca", "other-ca"}) {
        runTool(
            {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
             std::string("/CN=test ") + ca, "-keyout", at(ca) + ".key", "-out", at(ca) + ".crt"},
            log);
    }
    runTool({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
             at("server.key"), "-out", at("server.csr")},
            log);
    // The names go in at signing, through the extension file, because the request made above does
    // not carry them.
    runTool({"openssl", "x509", "-req", "-in", at("server.csr"), "-CA", at("ca.crt"), "-CAkey",
             at("ca.key"), "-CAcreateserial", "-days", "2", "-extfile", at("san.cnf"), "-out",
             at("server.crt")},
            log);
}

}  // namespace

// Prepares the files only; the broker runs after start(). The configuration comes last because it
// needs the folder and the port.
MqttBroker::MqttBroker(const Options& options) : options_(options) {
    // mkdtemp writes the final name into this text, so it must be an array that can be changed.
    char pattern[] = "/tmp/pk7-broker-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    port_ = freePort();
    if (!options.user.empty()) {
        runTool({"mosquitto_passwd", "-b", "-c", (folder_ / "passwords").string(), options.user,
                 options.password},
                folder_ / "broker.log");
    }
    if (options.tls) makeCertificates(folder_);
    writeConfig();
}

void MqttBroker::writeConfig() const {
    std::ostringstream config;
    // Started as root, the broker would become the user "mosquitto", who may not read this folder.
    const passwd* self = ::getpwuid(::getuid());
    if (self) config << "user " << self->pw_name << "\n";
    // "information" for the line that says the broker runs: a listener is known to be its own.
    config << "listener " << port_ << " 127.0.0.1\n"
           << "persistence false\n"
           << "log_dest stderr\n"
           << "log_type error\nlog_type warning\nlog_type notice\nlog_type information\n";
    if (options_.user.empty()) {
        config << "allow_anonymous true\n";
    } else {
        config << "allow_anonymous false\npassword_file " << (folder_ / "passwords").string()
               << "\n";
    }
    if (options_.tls) {
        config << "cafile " << (folder_ / "ca.crt").string() << "\n"
               << "certfile " << (folder_ / "server.crt").string() << "\n"
               << "keyfile " << (folder_ / "server.key").string() << "\n";
    }
    // Replaces the whole file, so start() can call this again after a change of port. The
    // temporary stream closes at the end of the statement, which puts the text on disk before the
    // broker reads it.
    std::ofstream(folder_ / "mosquitto.conf") << config.str();
}

// The broker goes first, as it has its log open in the folder. The error code keeps a failed
// removal from throwing out of the destructor.
MqttBroker::~MqttBroker() {
    kill();
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

// Does nothing when a broker is already held. Otherwise it makes up to 20 attempts, repeated only
// when the port was taken; another failure ends it at once.
bool MqttBroker::start() {
    if (pid_ > 0) return true;
    // Tests run side by side, each picking its port before its broker binds it: a collision
    // is rare but real on a loaded machine.
    for (int attempt = 0; attempt < 20; ++attempt) {
        switch (spawn()) {
            case Spawn::Listening:
                everStarted_ = true;
                return true;
            case Spawn::Failed:
                return false;
            case Spawn::PortTaken:
                // After a first success the tests' clients know the port, so it must stay: wait
                // for it to come free, about 2 s over all attempts. Before that nobody has used
                // it, and a new port with a new configuration is quicker.
                if (everStarted_) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                } else {
                    port_ = freePort();
                    writeConfig();
                }
                break;
        }
    }
    return false;
}

// One attempt: starts the program, then watches its log and its process until it listens, exits or
// takes too long. pid_ is positive afterwards only when the result is Listening.
MqttBroker::Spawn MqttBroker::spawn() {
    const std::string program = "/usr/sbin/mosquitto";
    const std::string configPath = (folder_ / "mosquitto.conf").string();
    const fs::path logPath = folder_ / "broker.log";
    // The log is appended to over restarts. Only the text after this point belongs to the new
    // process; an older " running" line would otherwise pass for its own.
    const std::size_t logStart = readHostFile(logPath).size();
    const auto newLog = [&] { return readHostFile(logPath).substr(logStart); };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    // Must follow the open above, since it copies descriptor 1, by then the log, to descriptor 2,
    // where the broker writes its messages.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("-c"),
                               const_cast<char*>(configPath.c_str()), nullptr};
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // Marks that there is no process, so that start() can try again and kill() does nothing.
        pid_ = -1;
        return Spawn::Failed;
    }
    // 1000 turns of 10 ms, so at least 10 s, before the broker is given up.
    for (int i = 0; i < 1000; ++i) {
        int status = 0;
        // A broker that has exited is collected here, so its number must be forgotten: the system
        // may give it to another process, which kill() would then hit.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // Only the new part of the log tells a port collision, worth another attempt, from a
            // configuration or start-up error.
            return newLog().find("Address already in use") != std::string::npos ? Spawn::PortTaken
                                                                                : Spawn::Failed;
        }
        // Someone else's listener on the port would accept too: the broker's own word first.
        if (newLog().find(" running") != std::string::npos && accepting(port_))
            return Spawn::Listening;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill();
    return Spawn::Failed;
}

void MqttBroker::kill() {
    // The guard matters beyond saving a call: the system's kill with -1 would signal every process
    // this user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    // Waiting for the end means the process is gone and its listener closed when this returns, so
    // start() can take the same port again. SIGKILL leaves the broker no chance to take leave of
    // its clients.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string MqttBroker::log() const {
    return readHostFile(folder_ / "broker.log") + readHostFile(folder_ / "openssl.log");
}

// Returns once the broker has answered the subscription, or after 5 s, so a test can publish
// straight away without losing the message. ok_ is set only when every step before the wait
// succeeded.
MqttSubscriber::MqttSubscriber(int port, const std::string& filter,
                               const MqttBroker::Options& login) {
    mosquitto_lib_init();
    // Without an id the library makes one up, which needs the clean session asked for by true. The
    // address of state_ comes back to the callbacks as self, so state_ must outlive the client.
    mosq_ = mosquitto_new(nullptr, true, &state_);
    if (!mosq_) return;
    mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
        auto& state = *static_cast<State*>(self);
        std::lock_guard hold(state.lock);
        // The message belongs to the library and is freed after the callback, so topic and payload
        // are copied. The payload has a length and no closing zero, hence the string built from
        // both.
        state.messages.push_back({m->topic,
                                  std::string(static_cast<const char*>(m->payload),
                                              static_cast<std::size_t>(m->payloadlen)),
                                  m->retain});
        state.changed.notify_all();
    });
    mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
        auto& state = *static_cast<State*>(self);
        std::lock_guard hold(state.lock);
        state.subscribed = true;
        state.changed.notify_all();
    });
    // The login goes out with the connection request, so it must be set before connecting.
    if (!login.user.empty())
        mosquitto_username_pw_set(mosq_, login.user.c_str(), login.password.c_str());
    if (mosquitto_connect(mosq_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) return;
    if (mosquitto_subscribe(mosq_, nullptr, filter.c_str(), 1) != MOSQ_ERR_SUCCESS) return;
    // Starts the thread that reads the broker's answers; both callbacks are already set, so none
    // is missed.
    if (mosquitto_loop_start(mosq_) != MOSQ_ERR_SUCCESS) return;
    std::unique_lock hold(state_.lock);
    // The wait releases the lock while it sleeps, which lets the callback take it and set the
    // flag. An answer that came before the wait is seen at once.
    ok_ = state_.changed.wait_for(hold, std::chrono::seconds(5), [&] { return state_.subscribed; });
}

MqttSubscriber::~MqttSubscriber() {
    if (!mosq_) return;
    // The order counts: disconnect, then end the network thread, and only then free the client
    // that thread uses.
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, true);
    mosquitto_destroy(mosq_);
}

std::vector<ReceivedMessage> MqttSubscriber::messages() const {
    // Copies the list under the lock, so the caller's copy stays as it is while new messages
    // arrive.
    std::lock_guard hold(state_.lock);
    return state_.messages;
}

bool MqttSubscriber::waitFor(const std::function<bool(const std::vector<ReceivedMessage>&)>& done,
                             std::chrono::milliseconds limit) {
    std::unique_lock hold(state_.lock);
    // The condition is tried first on what has already arrived, then after each new message, with
    // the lock held. The result is its last answer, so false means the limit passed.
    return state_.changed.wait_for(hold, limit, [&] { return done(state_.messages); });
}

// The socket listens before the thread starts, so a client can connect as soon as the constructor
// returns. Binding to port 0 lets the system choose, and the choice is read back into port_.
TcpRelay::TcpRelay(int targetPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(listener_, 1) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port_ = ntohs(address.sin_port);
    // The target port is captured by value, because the parameter is gone when the constructor
    // returns.
    thread_ = std::thread([this, targetPort] { run(targetPort); });
}

TcpRelay::~TcpRelay() {
    // The thread would not end without the cut, and the listener may be closed only after the
    // join, as the thread polls it.
    cut();
    thread_.join();
    ::close(listener_);
}

void TcpRelay::cut() {
    // Only raises the flag; the thread sees it within about 20 ms, so the connection may last a
    // moment after this returns.
    cut_ = true;
}

// Serves a single connection and then ends; a client that connects later is not relayed.
void TcpRelay::run(int targetPort) {
    pollfd waiting{listener_, POLLIN, 0};
    // Zero from poll means that 20 ms passed without a client, so the flag is looked at again.
    while (!cut_ && ::poll(&waiting, 1, 20) == 0) {
    }
    if (cut_) return;
    const int near = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    const int far = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(targetPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // When the target refuses, the client is not served and goes straight to the abrupt close
    // below.
    if (near >= 0 && ::connect(far, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        pollfd ends[2] = {{near, POLLIN, 0}, {far, POLLIN, 0}};
        char buffer[4096];
        while (!cut_) {
            if (::poll(ends, 2, 20) <= 0) continue;
            bool closed = false;
            for (int i = 0; i < 2; ++i) {
                // A hang-up or an error is read as well, since it is the read's 0 or -1 that ends
                // the relay.
                if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t got = ::read(ends[i].fd, buffer, sizeof buffer);
                // Bytes from one end go to the other: 1 - i turns 0 into 1 and 1 into 0. A write
                // that takes fewer bytes than were read counts as closed, so the stream never goes
                // on with a gap.
                if (got <= 0 ||
                    ::write(ends[1 - i].fd, buffer, static_cast<std::size_t>(got)) != got)
                    closed = true;
            }
            if (closed) break;
        }
    }
    // Both sides dropped at once, with no goodbye passed on.
    const linger abrupt{1, 0};
    // Linger switched on with a time of 0 makes close reset the connection, so each peer meets an
    // error and not an orderly end. A descriptor is negative when its accept or socket call
    // failed.
    for (int fd : {near, far}) {
        if (fd < 0) continue;
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
        ::close(fd);
    }
}

// Compares whole topics, without wildcards, and keeps the order of arrival.
std::vector<ReceivedMessage> onTopic(const std::vector<ReceivedMessage>& messages,
                                     const std::string& topic) {
    std::vector<ReceivedMessage> found;
    for (const auto& m : messages)
        if (m.topic == topic) found.push_back(m);
    return found;
}

// True once each published message is accounted for as delivered or dropped: 5 published, 4
// delivered and 1 dropped will do, and so will none published. The counts are read before the
// clock, so even a limit of 0 looks once.
bool handedOver(const MqttClient& client, std::chrono::milliseconds limit) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const MqttCounts counts = client.counts();
        if (counts.delivered + counts.dropped == counts.published) return true;
        if (std::chrono::steady_clock::now() >= giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace pk7::test
