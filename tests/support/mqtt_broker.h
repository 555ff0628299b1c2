// A real MQTT broker (Debian's mosquitto) for the tests, on a free port of 127.0.0.1 with its
// configuration in a temporary folder, and a subscriber that keeps every message it receives.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct mosquitto;

namespace pk7 {
class MqttClient;
}

namespace pk7::test {

class MqttBroker {
  public:
    struct Options {
        std::string user;  // set: logins only, with this user and password
        std::string password;
        bool tls = false;  // with a private CA made here (ca.crt), the server's certificate for
                           // "localhost" and 127.0.0.1
    };
    explicit MqttBroker(const Options& options);
    MqttBroker() : MqttBroker(Options{}) {}
    ~MqttBroker();
    MqttBroker(const MqttBroker&) = delete;
    MqttBroker& operator=(const MqttBroker&) = delete;

    // False, with the broker's output in `log()`, when it did not start listening. Its first
    // start takes another free port when another program took this one meanwhile; a start
    // after `kill()` keeps the port, for the clients that come back to it.
    bool start();
    void kill();  // SIGKILL: no goodbye to anyone
    int port() const { return port_; }
    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path caFile() const { return folder_ / "ca.crt"; }
    // A CA of its own, not the broker's: a client trusting it must refuse the broker.
    std::filesystem::path otherCaFile() const { return folder_ / "other-ca.crt"; }
    std::string log() const;

  private:
    enum class Spawn { Listening, PortTaken, Failed };
    Spawn spawn();
    void writeConfig() const;

    Options options_;
    std::filesystem::path folder_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool everStarted_ = false;
};

struct ReceivedMessage {
    std::string topic;
    std::string payload;
    bool retained = false;
};

class MqttSubscriber {
  public:
    // Subscribed to `filter` once this returns; false from ok() when it could not be.
    MqttSubscriber(int port, const std::string& filter, const MqttBroker::Options& login = {});
    ~MqttSubscriber();
    MqttSubscriber(const MqttSubscriber&) = delete;
    MqttSubscriber& operator=(const MqttSubscriber&) = delete;
    bool ok() const { return ok_; }

    std::vector<ReceivedMessage> messages() const;
    // Waits until `done` holds for what was received, at most `limit`; returns whether it did.
    bool waitFor(const std::function<bool(const std::vector<ReceivedMessage>&)>& done,
                 std::chrono::milliseconds limit);

    struct State {
        mutable std::mutex lock;
        std::condition_variable changed;
        std::vector<ReceivedMessage> messages;
        bool subscribed = false;
    };

  private:
    mosquitto* mosq_ = nullptr;
    State state_;
    bool ok_ = false;
};

// A TCP relay on a free port of 127.0.0.1 to `targetPort`, for one connection: cut() drops
// both sides at once, as a network that fails or a process that dies would.
class TcpRelay {
  public:
    explicit TcpRelay(int targetPort);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;
    int port() const { return port_; }
    void cut();

  private:
    void run(int targetPort);
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> cut_{false};
    std::thread thread_;
};

// Messages of `topic` only.
std::vector<ReceivedMessage> onTopic(const std::vector<ReceivedMessage>& messages,
                                     const std::string& topic);

// Waits until the broker has acknowledged (or the client dropped) every message published so
// far; false when `limit` runs out first. What a subscriber has seen may still be unacknowledged
// and so sent again after a lost connection.
bool handedOver(const MqttClient& client, std::chrono::milliseconds limit);

}  // namespace pk7::test
