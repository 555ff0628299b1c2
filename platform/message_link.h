// A link to a message broker of a network of stations: messages handed over here are sent by
// the link on a thread of its own. The sender never waits: while the broker is away the link
// keeps a bounded queue and drops the oldest messages, counting them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pk7 {

enum class Retain { No, Yes };

class MessageLink {
  public:
    virtual ~MessageLink() = default;

    // Starts connecting (once; later calls change nothing). Topics are the configured root, else
    // `defaultRoot`, then "/" and a subtopic; the broker sends `willPayload` to `willSubtopic`
    // (retained) when the link goes without a clean goodbye.
    virtual void open(std::string_view defaultRoot, std::string_view willSubtopic,
                      std::string willPayload) = 0;
    // Queues one message; never waits.
    virtual void publish(std::string_view subtopic, std::string payload, Retain retain) = 0;
    // What the link has to say since the last call (the broker lost, back, refusing the login),
    // one line each, for the station's journal.
    virtual std::vector<std::string> takeNotices() = 0;
};

}  // namespace pk7
