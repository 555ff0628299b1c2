// The link to an MQTT broker (libmosquitto): a thread of its own connects, sends the queued
// messages with QoS 1 (a message counts as sent when the broker acknowledged it; one lost with
// the connection is sent again) and reconnects with a growing pause. Nothing the broker does
// (away, slow, refusing the login) makes a publisher or the close wait beyond a short bound.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/message_link.h"

namespace pk7 {

struct MqttSettings {
    std::string host;
    int port = 0;                      // 0: 1883, or 8883 with TLS
    std::string user;                  // empty: no login
    std::string password;              // read from a file by the caller; never written anywhere
    std::filesystem::path caFile;      // set: TLS, the broker's certificate checked against it
    std::string topicRoot;             // empty: the publisher's default
    std::size_t queueCapacity = 1000;  // messages waiting for the broker; the oldest dropped
    int keepaliveSeconds = 60;
    std::chrono::milliseconds firstRetry{1000};      // the pause after the first failed attempt,
    std::chrono::milliseconds longestRetry{60000};   // doubled after each one up to this
    std::chrono::milliseconds answerTimeout{10000};  // for the broker's answer to a connect
    std::chrono::milliseconds flushOnClose{1000};    // at most this long to send what is left
};

struct MqttCounts {
    std::uint64_t published = 0;  // handed to publish()
    std::uint64_t delivered = 0;  // acknowledged by the broker
    std::uint64_t dropped = 0;    // dropped from a full queue while the broker was away
    std::uint64_t unsent = 0;     // still queued when the link closed
    bool connected = false;
};

// The effective port of the settings.
int mqttPortOf(const MqttSettings& settings);

class MqttClient final : public MessageLink {
  public:
    explicit MqttClient(MqttSettings settings);
    // Sends what is left for at most flushOnClose while connected, says goodbye (no will then),
    // and returns; a thread stuck in a name look-up is left to end on its own.
    ~MqttClient() override;
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    void open(std::string_view defaultRoot, std::string_view willSubtopic,
              std::string willPayload) override;
    void publish(std::string_view subtopic, std::string payload, Retain retain) override;
    std::vector<std::string> takeNotices() override;

    // Ends the link now, as the destructor does; counts() stays readable.
    void close();
    MqttCounts counts() const;
    std::string brokerName() const;  // "HOST:PORT", "[::1]:1883"

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
    bool closed_ = false;
};

}  // namespace pk7
