/*
 * Sends messages to an MQTT broker from a background thread, so that callers do not wait for the
 * network. publish() puts a message in a bounded queue and wakes the thread, where runLink() runs
 * one Session after another. A session moves messages from the queue to the in-flight map and
 * drops each from there when the broker acknowledges it; after a loss the rest return to the front
 * of the queue. Nothing is sent before open() has set the topic root. Both sides meet in Shared,
 * under its lock, and close() gives the thread a limited time to finish.
 */
#include "platform/live/mqtt_client.h"

#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace pk7 {

namespace {

using SteadyClock = std::chrono::steady_clock;

// As many as libmosquitto keeps in flight itself, so it never holds a queue of its own.
constexpr std::size_t MAX_IN_FLIGHT = 20;
// The broker acknowledges each message; one sent again after a lost acknowledgement may arrive
// twice.
constexpr int QOS_AT_LEAST_ONCE = 1;

struct Message {
    std::uint64_t sequence = 0;
    std::string subtopic;  // under the root, known once the link is open
    std::string payload;
    bool retain = false;
    bool counted = true;  // false: a retained message sent again after a reconnection
};

// Once per process, however many clients are built and from whichever threads.
void initialiseLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// To be called right after the failed call: for MOSQ_ERR_ERRNO the cause is in errno, which a
// later call may change.
std::string reasonOf(int rc) {
    if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
    return mosquitto_strerror(rc);
}

}  // namespace

// Port 0 stands for the usual one: 8883 when a CA file asks for TLS, else 1883.
int mqttPortOf(const MqttSettings& settings) {
    if (settings.port != 0) return settings.port;
    return settings.caFile.empty() ? 1883 : 8883;
}

// Owned jointly by the client and its detached thread, so it lives until the later of them is
// done. The settings, the broker's name and wakeFd are set before the thread starts and only read
// afterwards, so they need no lock.
struct MqttClient::Shared {
    MqttSettings settings;
    std::string broker;
    int wakeFd = -1;

    mutable std::mutex lock;
    std::condition_variable changed;
    // Under `lock`:
    bool opened = false;
    bool stopping = false;
    SteadyClock::time_point stopDeadline;  // with stopping: what is left is sent until then
    bool finished = false;
    // Empty until open(); a link closed without having been opened keeps it empty and makes no
    // connection.
    std::string root;
    std::string willTopic;
    std::string willPayload;
    std::deque<Message> queue;
    std::map<std::string, Message> retained;  // the last retained message of each subtopic
    std::uint64_t nextSequence = 0;
    std::uint64_t droppedInOutage = 0;  // since the last connection
    bool outage = false;                // the broker's absence was said
    std::uint64_t connections = 0;
    MqttCounts counts;
    std::vector<std::string> notices;

    ~Shared() {
        if (wakeFd >= 0) ::close(wakeFd);
    }

    // Adds 1 to the eventfd's counter, which makes it readable and ends the thread's poll. Several
    // wakes before the next read merge into one, which is enough, as the thread then looks at the
    // whole queue.
    void wake() const {
        const std::uint64_t one = 1;
        if (wakeFd >= 0) [[maybe_unused]]
            auto written = ::write(wakeFd, &one, sizeof one);
    }
    // Under `lock`: keeps the queue within its bound, the oldest going first.
    void trimLocked() {
        // A capacity of 0 counts as 1, so the newest message stays. With a capacity of 3 and 5
        // messages queued, the first two go and both drop counts rise by 2.
        while (queue.size() > std::max<std::size_t>(settings.queueCapacity, 1)) {
            queue.pop_front();
            ++counts.dropped;
            ++droppedInOutage;
        }
    }
};

namespace {

using Shared = MqttClient::Shared;

// Stopped ends the link; the other two lead to a new attempt after a pause. Refused means that the
// broker answered, but with an error code.
enum class SessionEnd { Stopped, Lost, Refused };

// One connection, from the connect to its end, on the link's thread only.
class Session {
  public:
    // The in-flight map belongs to runLink(), so messages not yet acknowledged outlive the session
    // and can go back to the queue.
    Session(Shared& shared, std::string root, std::map<std::uint64_t, Message>& inFlight)
        : shared_(shared), root_(std::move(root)), inFlight_(inFlight) {}
    ~Session() {
        if (mosq_) mosquitto_destroy(mosq_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    SessionEnd run(std::string& reason);
    bool everConnected() const { return connected_; }

  private:
    bool setUp(std::string& reason);
    bool waitForAnswer(std::string& reason, SessionEnd& end);
    SessionEnd exchange(std::string& reason);
    void sendQueued();
    // Stopping, and the time to send what is left has run out.
    bool stopDue() const {
        std::lock_guard guard(shared_.lock);
        return shared_.stopping && SteadyClock::now() >= shared_.stopDeadline;
    }
    std::string topicOf(const Message& message) const { return root_ + "/" + message.subtopic; }

    Shared& shared_;
    const std::string root_;
    std::map<std::uint64_t, Message>& inFlight_;  // by sequence, for sending again in order
    // The library's message ids belong to this connection's handle, so the map starts empty with
    // each session, while the sequence numbers hold across sessions.
    std::map<int, std::uint64_t> sequenceOfMid_;
    mosquitto* mosq_ = nullptr;
    int connack_ = -1;  // -1: no answer yet
    bool connected_ = false;
};

// Everything here is set before the connect, as the login and the will travel in the CONNECT
// packet itself. A failure at any step leaves the reason and counts as a lost session, so it is
// tried again later.
bool Session::setUp(std::string& reason) {
    const MqttSettings& s = shared_.settings;
    // A null id with a clean session: the broker keeps nothing for this client between
    // connections, so sending again is up to this code. `this` comes back as `self` in the
    // callbacks.
    mosq_ = mosquitto_new(nullptr, true, this);
    if (!mosq_) {
        reason = "no memory for a connection";
        return false;
    }
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // The callbacks run inside the mosquitto_loop calls, on the link's thread, so connack_ and the
    // two maps need no lock.
    mosquitto_connect_callback_set(mosq_, [](mosquitto*, void* self, int rc) {
        auto* session = static_cast<Session*>(self);
        session->connack_ = rc;
    });
    mosquitto_publish_callback_set(mosq_, [](mosquitto*, void* self, int mid) {
        auto* session = static_cast<Session*>(self);
        // From the message id to the sequence, then to the message: id 7 may stand for sequence
        // 41, which then leaves the in-flight map. `counted` is read before the erase, which ends
        // the iterator's validity.
        const auto it = session->sequenceOfMid_.find(mid);
        if (it == session->sequenceOfMid_.end()) return;
        const auto message = session->inFlight_.find(it->second);
        const bool counted = message != session->inFlight_.end() && message->second.counted;
        if (message != session->inFlight_.end()) session->inFlight_.erase(message);
        session->sequenceOfMid_.erase(it);
        std::lock_guard guard(session->shared_.lock);
        if (counted) ++session->shared_.counts.delivered;
    });
    if (!s.user.empty()) {
        const int rc = mosquitto_username_pw_set(mosq_, s.user.c_str(),
                                                 s.password.empty() ? nullptr : s.password.c_str());
        if (rc != MOSQ_ERR_SUCCESS) {
            reason = reasonOf(rc);
            return false;
        }
    }
    if (!s.caFile.empty()) {
        const int rc =
            mosquitto_tls_set(mosq_, s.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            reason = s.caFile.string() + ": " + reasonOf(rc);
            return false;
        }
    }
    // Copied under the lock and used after it, so that no library call is made while callers wait
    // for the lock.
    std::string willTopic, willPayload;
    {
        std::lock_guard guard(shared_.lock);
        willTopic = shared_.willTopic;
        willPayload = shared_.willPayload;
    }
    if (!willTopic.empty()) {
        // Retained and sent by the broker if the connection ends without a DISCONNECT; a proper
        // stop therefore does not set it off.
        const int rc =
            mosquitto_will_set(mosq_, willTopic.c_str(), static_cast<int>(willPayload.size()),
                               willPayload.data(), QOS_AT_LEAST_ONCE, true);
        if (rc != MOSQ_ERR_SUCCESS) {
            reason = "the last will: " + reasonOf(rc);
            return false;
        }
    }
    const int rc = mosquitto_connect_async(mosq_, s.host.c_str(), mqttPortOf(s),
                                           std::max(5, s.keepaliveSeconds));
    if (rc != MOSQ_ERR_SUCCESS) {
        reason = reasonOf(rc);
        return false;
    }
    return true;
}

// The TCP connect, the TLS handshake and the CONNACK, by libmosquitto's own loop in short
// turns, so a stop is seen within a tenth of a second.
bool Session::waitForAnswer(std::string& reason, SessionEnd& end) {
    // The callback sets connack_ from within mosquitto_loop(), which ends the wait. The time limit
    // covers the connect, the handshake and the answer together.
    const auto deadline = SteadyClock::now() + shared_.settings.answerTimeout;
    while (connack_ < 0) {
        // A link asked to stop while it connects still sends what is left, within the bound.
        if (stopDue()) {
            end = SessionEnd::Stopped;
            return false;
        }
        if (SteadyClock::now() >= deadline) {
            reason = "no answer";
            end = SessionEnd::Lost;
            return false;
        }
        const int rc = mosquitto_loop(mosq_, 100, 1);
        // If the answer came in the same turn as an error, the answer counts: a broker that
        // refuses and hangs up at once is reported as refusing.
        if (rc != MOSQ_ERR_SUCCESS && connack_ < 0) {
            reason = reasonOf(rc);
            end = SessionEnd::Lost;
            return false;
        }
    }
    if (connack_ != 0) {
        reason = mosquitto_connack_string(connack_);
        end = SessionEnd::Refused;
        return false;
    }
    connected_ = true;
    // Held to the end of the function, so the notice, the counts and the queue change together for
    // other threads.
    std::lock_guard guard(shared_.lock);
    shared_.counts.connected = true;
    std::string text = "connected to the broker at " + shared_.broker;
    if (shared_.outage && shared_.droppedInOutage > 0)
        text += "; " + std::to_string(shared_.droppedInOutage) +
                " messages were dropped while it was away";
    shared_.notices.push_back("MQTT: " + text);
    shared_.droppedInOutage = 0;
    shared_.outage = false;
    // The broker may have lost the retained state, or sent the will meanwhile: said again,
    // unless a newer one of the subtopic waits in the queue anyway.
    if (shared_.connections++ > 0) {
        // Skipped on the first connection. A subtopic with a retained message in the queue is left
        // out, because the older state would only be replaced by the queued one.
        for (const auto& [name, message] : shared_.retained) {
            const std::string& subtopic = name;  // a lambda may not capture a binding (clang 14)
            const bool queued =
                std::any_of(shared_.queue.begin(), shared_.queue.end(),
                            [&](const Message& m) { return m.retain && m.subtopic == subtopic; });
            if (queued) continue;
            Message again = message;
            // The message was counted when first published; its repeat must not raise the
            // delivered count a second time.
            again.counted = false;
            shared_.queue.push_front(std::move(again));
        }
    }
    return true;
}

void Session::sendQueued() {
    // What was in flight when a connection went is sent first, in its order.
    for (auto& [number, message] : inFlight_) {
        // A message that has an id on this connection is waiting for its acknowledgement and is
        // not published twice; only those without one are sent here.
        const auto sequence = number;  // a lambda may not capture a binding (clang 14)
        if (std::find_if(sequenceOfMid_.begin(), sequenceOfMid_.end(), [&](const auto& entry) {
                return entry.second == sequence;
            }) != sequenceOfMid_.end())
            continue;
        int mid = 0;
        if (mosquitto_publish(mosq_, &mid, topicOf(message).c_str(),
                              static_cast<int>(message.payload.size()), message.payload.data(),
                              QOS_AT_LEAST_ONCE, message.retain) == MOSQ_ERR_SUCCESS)
            sequenceOfMid_[mid] = sequence;
    }
    // What exceeds the limit stays in the queue, where the drop rule applies. With 18 in flight
    // and 5 queued, 2 go now and 3 wait for acknowledgements.
    while (inFlight_.size() < MAX_IN_FLIGHT) {
        Message message;
        {
            // The lock covers only the taking of one message, so publish() is not held up by the
            // library's work.
            std::lock_guard guard(shared_.lock);
            if (shared_.queue.empty()) return;
            message = std::move(shared_.queue.front());
            shared_.queue.pop_front();
        }
        const std::uint64_t sequence = message.sequence;
        int mid = 0;
        const int rc = mosquitto_publish(mosq_, &mid, topicOf(message).c_str(),
                                         static_cast<int>(message.payload.size()),
                                         message.payload.data(), QOS_AT_LEAST_ONCE, message.retain);
        // Stored before the result is looked at, so a message the library did not take is still
        // held and not lost.
        inFlight_.emplace(sequence, std::move(message));
        if (rc != MOSQ_ERR_SUCCESS) return;  // kept in flight: sent again on the next connection
        sequenceOfMid_[mid] = sequence;
    }
}

// Connected: the socket and the wake-up descriptor polled together, so the thread sleeps until
// a message is queued, the broker says something or a keep-alive is due.
SessionEnd Session::exchange(std::string& reason) {
    std::optional<SteadyClock::time_point> flushUntil;
    for (;;) {
        bool queueEmpty = false;
        {
            std::lock_guard guard(shared_.lock);
            if (shared_.stopping) flushUntil = shared_.stopDeadline;
            queueEmpty = shared_.queue.empty();
        }
        // Stopping is done when nothing is queued or unacknowledged, or when the time is up. An
        // empty queue alone is not enough: sent messages may still await their acknowledgement.
        if (flushUntil &&
            ((queueEmpty && inFlight_.empty()) || SteadyClock::now() >= *flushUntil)) {
            // The DISCONNECT tells the broker to discard the will. The write turn pushes it out,
            // as no further turn of the loop follows.
            mosquitto_disconnect(mosq_);
            mosquitto_loop_write(mosq_, 1);
            return SessionEnd::Stopped;
        }
        // A message published after this call is not missed: its wake leaves the descriptor
        // readable, and the poll below returns at once.
        sendQueued();

        pollfd fds[2] = {};
        fds[0].fd = mosquitto_socket(mosq_);
        // POLLOUT is asked for only when something waits to be written; a socket is nearly always
        // writable, and the poll would otherwise return without end.
        fds[0].events = static_cast<short>(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0));
        fds[1].fd = shared_.wakeFd;
        fds[1].events = POLLIN;
        // A quarter of the keep-alive: the ping goes well before the broker's 1.5 keep-alives.
        int timeoutMs = std::max(1, shared_.settings.keepaliveSeconds) * 1000 / 4;
        // With a keep-alive of 60 s the poll lasts up to 15,000 ms; with 2,000 ms left to flush it
        // lasts 2,000. The lower bound of 1 matters, since a negative timeout would make poll wait
        // without limit.
        if (flushUntil) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *flushUntil - SteadyClock::now());
            timeoutMs = static_cast<int>(std::clamp<long long>(left.count(), 1, timeoutMs));
        }
        // An interrupted poll is no loss: the revents are still zero, and the turn goes on to the
        // upkeep below.
        if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR) {
            reason = std::strerror(errno);
            return SessionEnd::Lost;
        }
        // Reading sets the counter back to 0; left as it is, it would end each following poll at
        // once.
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto got = ::read(shared_.wakeFd, &count, sizeof count);
        }
        int rc = MOSQ_ERR_SUCCESS;
        // Errors and hang-ups go through the read as well, which turns them into a result code
        // with a reason.
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) rc = mosquitto_loop_read(mosq_, 1);
        if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(mosq_))
            rc = mosquitto_loop_write(mosq_, 1);
        // Sends the keep-alive ping when due and notices a missing reply, so it must run even when
        // the socket is quiet.
        if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(mosq_);
        if (rc != MOSQ_ERR_SUCCESS) {
            reason = reasonOf(rc);
            return SessionEnd::Lost;
        }
    }
}

SessionEnd Session::run(std::string& reason) {
    if (!setUp(reason)) return SessionEnd::Lost;
    SessionEnd end = SessionEnd::Lost;
    if (!waitForAnswer(reason, end)) return end;
    return exchange(reason);
}

// The link's thread: a session after another, with a growing pause between failed attempts.
void runLink(const std::shared_ptr<Shared>& shared) {
    std::string root;
    {
        // Messages published before open() wait in the queue. The root can be copied once, as only
        // the first open() sets it. If the stop comes first, the root is empty, the loop below is
        // skipped and the queue is counted as unsent.
        std::unique_lock guard(shared->lock);
        shared->changed.wait(guard, [&] { return shared->opened || shared->stopping; });
        root = shared->root;
    }
    std::map<std::uint64_t, Message> inFlight;
    auto pause = shared->settings.firstRetry;
    std::string lastRefusal;
    while (!root.empty()) {
        std::string reason;
        Session session(*shared, root, inFlight);
        const SessionEnd end = session.run(reason);
        // A connection that stood ends the growing pauses, and a later refusal is said again even
        // with the same reason.
        if (session.everConnected()) {
            pause = shared->settings.firstRetry;
            lastRefusal.clear();
        }
        if (end == SessionEnd::Stopped) break;
        // Held through the rest of the turn; the wait at its end releases it while the thread
        // sleeps.
        std::unique_lock guard(shared->lock);
        shared->counts.connected = false;
        const auto say = [&](const std::string& text) {
            shared->notices.push_back("MQTT: " + text);
            shared->outage = true;
        };
        if (end == SessionEnd::Refused) {
            // A broker that keeps refusing for the same reason is reported once, not at every
            // attempt.
            if (reason != lastRefusal)
                say("the broker at " + shared->broker + " refused the connection (" + reason +
                    "); trying again now and then");
            lastRefusal = reason;
        } else if (session.everConnected()) {
            say("lost the broker at " + shared->broker + " (" + reason +
                "); messages wait for it, at most " +
                std::to_string(shared->settings.queueCapacity) + ", the oldest dropped beyond");
        } else if (!shared->outage) {
            // Said once per outage: `say` sets the flag, and the next connection clears it.
            say("cannot reach the broker at " + shared->broker + " (" + reason +
                "); trying again now and then");
        }
        // What was in flight waits in the queue again, in its order, within the queue's bound.
        for (auto it = inFlight.rbegin(); it != inFlight.rend(); ++it)
            shared->queue.push_front(std::move(it->second));
        // Walking backwards while pushing to the front keeps the order: 5, 6, 7 in flight before a
        // queued 8 give 5, 6, 7, 8. The map still holds the moved-from messages, which must not be
        // sent or counted.
        inFlight.clear();
        shared->trimLocked();
        // A stop ends the pause at once, and no further attempt is made. Otherwise the pause
        // doubles up to its limit: from 2 s with a limit of 15 s it runs 2, 4, 8, 15, 15.
        if (shared->changed.wait_for(guard, pause, [&] { return shared->stopping; })) break;
        pause = std::min(pause * 2, shared->settings.longestRetry);
    }
    std::lock_guard guard(shared->lock);
    // After a stop in mid-session, messages sent but not acknowledged are still in the map and
    // count as unsent.
    shared->counts.unsent = shared->queue.size() + inFlight.size();
    shared->counts.connected = false;
    shared->finished = true;
    shared->changed.notify_all();
}

}  // namespace

// The thread starts last, because it reads the settings, the name and the descriptor without the
// lock. An IPv6 host gets brackets to set it apart from the port: "::1" and 1883 give
// "[::1]:1883".
MqttClient::MqttClient(MqttSettings settings) : shared_(std::make_shared<Shared>()) {
    initialiseLibrary();
    shared_->settings = std::move(settings);
    const int port = mqttPortOf(shared_->settings);
    const std::string& host = shared_->settings.host;
    shared_->broker = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                      std::to_string(port);
    shared_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::thread(runLink, shared_).detach();
}

MqttClient::~MqttClient() {
    close();
}

// The thread may be in either of two waits, so both are woken: the condition variable for the wait
// for open() or a retry pause, the descriptor for the poll of a live connection. A second call
// does nothing.
void MqttClient::close() {
    if (closed_) return;
    closed_ = true;
    std::unique_lock guard(shared_->lock);
    shared_->stopping = true;
    shared_->stopDeadline = SteadyClock::now() + shared_->settings.flushOnClose;
    shared_->changed.notify_all();
    shared_->wake();
    // The flush, and a little for the goodbye; a thread still in a name look-up ends alone.
    shared_->changed.wait_until(guard, shared_->stopDeadline + std::chrono::milliseconds(500),
                                [&] { return shared_->finished; });
}

void MqttClient::open(std::string_view defaultRoot, std::string_view willSubtopic,
                      std::string willPayload) {
    // Only the first call counts. The root is the one from the settings, else the caller's, else
    // the fixed name; the will's topic is built under it and stays unset without a subtopic.
    std::lock_guard guard(shared_->lock);
    if (shared_->opened) return;
    shared_->root = shared_->settings.topicRoot.empty() ? std::string(defaultRoot)
                                                        : shared_->settings.topicRoot;
    if (shared_->root.empty()) shared_->root = "pelkorv7";
    if (!willSubtopic.empty()) {
        shared_->willTopic = shared_->root + "/" + std::string(willSubtopic);
        shared_->willPayload = std::move(willPayload);
    }
    shared_->opened = true;
    shared_->changed.notify_all();
}

// May be called before open() or during an outage; the message then waits in the queue. After the
// stop has begun it is discarded and not counted.
void MqttClient::publish(std::string_view subtopic, std::string payload, Retain retain) {
    {
        std::lock_guard guard(shared_->lock);
        if (shared_->stopping) return;
        Message message;
        message.sequence = shared_->nextSequence++;
        message.subtopic = std::string(subtopic);
        message.payload = std::move(payload);
        message.retain = retain == Retain::Yes;
        // Copied before the move below empties the message; a newer one replaces the older one of
        // its subtopic.
        if (message.retain) shared_->retained[message.subtopic] = message;
        shared_->queue.push_back(std::move(message));
        ++shared_->counts.published;
        shared_->trimLocked();
    }
    shared_->wake();
}

std::vector<std::string> MqttClient::takeNotices() {
    std::lock_guard guard(shared_->lock);
    // Hands over the notices and leaves an empty list, so each is returned once.
    return std::exchange(shared_->notices, {});
}

MqttCounts MqttClient::counts() const {
    std::lock_guard guard(shared_->lock);
    // A copy taken under the lock; `unsent` is filled in only when the link's thread ends.
    return shared_->counts;
}

std::string MqttClient::brokerName() const {
    return shared_->broker;
}

}  // namespace pk7
