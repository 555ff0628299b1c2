// The MQTT link against a real broker: delivery in order, the last will, the broker killed and
// started again, a login refused, TLS with a private CA, and a broker that never comes.
#include "platform/live/mqtt_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/broker_address.h"
#include "platform/host.h"
#include "platform/host_options.h"
#include "tests/support/mqtt_broker.h"
#include "tests/support/test_drive.h"

namespace pk7 {
namespace {

using namespace std::chrono_literals;
using test::MqttBroker;
using test::MqttSubscriber;
using test::ReceivedMessage;

// The ceiling for waits on traffic through the broker. It is generous because the broker is a real
// one, so only a delivery that fails should ever use it up.
constexpr auto PATIENCE = 20s;

// The retry times are short so that several attempts fit into a test: the login test counts on
// another attempt within 600 ms. Tests that need the link to stay away for a while set their own
// firstRetry afterwards.
MqttSettings settingsFor(const MqttBroker& broker) {
    MqttSettings settings;
    settings.host = "127.0.0.1";
    settings.port = broker.port();
    settings.firstRetry = 100ms;
    settings.longestRetry = 400ms;
    return settings;
}

// Builds the condition that waitFor checks against the messages received. The captures are by
// value because the predicate outlives this call, and `topic` is often a temporary made from a
// literal. More messages than `count` satisfy it too, so a test that cares about extras has to
// check for them itself.
std::function<bool(const std::vector<ReceivedMessage>&)> atLeast(std::size_t count,
                                                                 const std::string& topic) {
    return [=](const std::vector<ReceivedMessage>& got) {
        return test::onTopic(got, topic).size() >= count;
    };
}

bool noticeSays(const std::vector<std::string>& notices, const std::string& text) {
    for (const auto& notice : notices)
        if (notice.find(text) != std::string::npos) return true;
    return false;
}

// Notices arrive from the link's thread: gathered until one says `text`, at most `limit`.
std::vector<std::string> noticesUntil(MqttClient& client, const std::string& text,
                                      std::chrono::milliseconds limit = 10s) {
    // Starts empty on each call, so a notice taken by an earlier call or by takeNotices is not
    // seen again here.
    std::vector<std::string> all;
    // The steady clock keeps the limit right even if the system time is changed during the wait.
    const auto end = std::chrono::steady_clock::now() + limit;
    // The search runs over everything gathered so far, and the batch that holds the text is kept
    // whole. Notices that came before it are therefore in the result too.
    while (!noticeSays(all, text) && std::chrono::steady_clock::now() < end) {
        for (auto& n : client.takeNotices()) all.push_back(std::move(n));
        std::this_thread::sleep_for(20ms);
    }
    // Running out of time looks the same as success from here, so a caller for whom the text
    // matters must check the result with noticeSays.
    return all;
}

TEST(MqttLink, DeliversEveryMessageInOrderUnderTheRoot) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start()) << broker.log();
    // Subscribed before the client exists: the events are not retained, so a subscriber that came
    // later would miss them.
    MqttSubscriber subscriber(broker.port(), "pk7test/#");
    ASSERT_TRUE(subscriber.ok());

    MqttClient client(settingsFor(broker));
    // Published before the link opens: they wait and go under the root it opens with.
    client.publish("event", "0", Retain::No);
    client.open("pk7test", "status", "gone");
    client.publish("status", "up", Retain::Yes);
    // Together with the "0" from before the open, this makes 200 events numbered 0 to 199, so each
    // payload equals its position in the order of arrival.
    for (int i = 1; i < 200; ++i) client.publish("event", std::to_string(i), Retain::No);

    ASSERT_TRUE(subscriber.waitFor(atLeast(200, "pk7test/event"), PATIENCE));
    const auto events = test::onTopic(subscriber.messages(), "pk7test/event");
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(events[static_cast<std::size_t>(i)].payload, std::to_string(i));
    // The counts are read after the close, when nothing more can be delivered and whatever was
    // left over shows up as unsent.
    client.close();
    const MqttCounts counts = client.counts();
    // 200 events and one status message make 201. The message queued before the open is counted
    // like the others.
    EXPECT_EQ(counts.published, 201u);
    EXPECT_EQ(counts.delivered, 201u);
    EXPECT_EQ(counts.dropped, 0u);
    EXPECT_EQ(counts.unsent, 0u);
    EXPECT_TRUE(noticeSays(client.takeNotices(), "connected to the broker at 127.0.0.1:"));

    // The state stays with the broker for the next subscriber; a clean goodbye sends no will.
    MqttSubscriber late(broker.port(), "pk7test/status");
    ASSERT_TRUE(late.ok());
    ASSERT_TRUE(late.waitFor(atLeast(1, "pk7test/status"), PATIENCE));
    // Leaves time for a will to arrive, if one was sent. Without the pause the check for exactly
    // one message could pass too early.
    std::this_thread::sleep_for(200ms);
    const auto status = test::onTopic(late.messages(), "pk7test/status");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].payload, "up");
    // The broker sets this flag on a message it hands out from its store to a new subscriber, so
    // "up" came from there and not from a live publish.
    EXPECT_TRUE(status[0].retained);
}

TEST(MqttLink, BrokerKilledAndStartedAgain) {
    struct Case {
        const char* name;
        std::size_t capacity;
        int whileAway;
        std::uint64_t dropped;  // the oldest of those published while away
    };
    // With room for 10, the 30 messages published while away push out the oldest 20, so b20 to b29
    // remain. With room for 1000 all 30 stay.
    const Case cases[] = {
        {"all kept", 1000, 30, 0},
        {"queue overflows", 10, 30, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MqttBroker broker;
        ASSERT_TRUE(broker.start()) << broker.log();
        auto before = std::make_unique<MqttSubscriber>(broker.port(), "pk7test/#");
        ASSERT_TRUE(before->ok());
        MqttSettings settings = settingsFor(broker);
        settings.queueCapacity = c.capacity;
        settings.firstRetry = 1s;  // the test's subscriber is back first
        MqttClient client(settings);
        client.open("pk7test", "status", "gone");
        client.publish("status", "up", Retain::Yes);
        for (int i = 0; i < 5; ++i) client.publish("event", "a" + std::to_string(i), Retain::No);
        ASSERT_TRUE(before->waitFor(atLeast(5, "pk7test/event"), PATIENCE));
        // Acknowledged too, or the last of them is rightly sent again after the outage.
        ASSERT_TRUE(test::handedOver(client, PATIENCE));

        // From here until the restart nothing can be delivered, so what is published meanwhile has
        // to wait in the client's queue.
        broker.kill();
        // Called for the wait alone. The client must have noticed the loss before the next
        // publishes, so that they are queued during the outage and the number dropped is exact.
        noticesUntil(client, "lost the broker");
        for (int i = 0; i < c.whileAway; ++i)
            client.publish("event", "b" + std::to_string(i), Retain::No);
        ASSERT_TRUE(broker.start()) << broker.log();
        // The earlier subscriber was connected to the killed broker, so a new one is needed. It
        // must be in place before the link returns, as the queued events are not retained.
        MqttSubscriber after(broker.port(), "pk7test/#");
        ASSERT_TRUE(after.ok());
        const auto notices = noticesUntil(client, "connected to the broker");
        // 30 - 0 = 30 messages in the first case and 30 - 20 = 10 in the second.
        const std::size_t kept = static_cast<std::size_t>(c.whileAway) - c.dropped;
        ASSERT_TRUE(after.waitFor(atLeast(kept, "pk7test/event"), PATIENCE));
        // One more message after the reconnect shows that the link carries new traffic, and that
        // this comes after the queue from the outage.
        client.publish("event", "c", Retain::No);
        ASSERT_TRUE(after.waitFor(atLeast(kept + 1, "pk7test/event"), PATIENCE));

        const auto events = test::onTopic(after.messages(), "pk7test/event");
        // Comparing from index 0 also shows that no "a" message was sent a second time. In the
        // overflow case the first event has to be b20.
        for (std::size_t i = 0; i < kept; ++i)
            EXPECT_EQ(events[i].payload, "b" + std::to_string(c.dropped + i));
        EXPECT_EQ(events.back().payload, "c");
        EXPECT_EQ(client.counts().dropped, c.dropped);
        // The loss must be reported by the time the client says it is connected, since `notices`
        // ends with that batch.
        if (c.dropped > 0) {
            EXPECT_TRUE(noticeSays(
                notices, std::to_string(c.dropped) + " messages were dropped while it was away"));
        }
        // The broker lost its retained state with it: the link said it again.
        EXPECT_FALSE(test::onTopic(after.messages(), "pk7test/status").empty());
    }
}

// Nothing is published for longer than the broker tolerates silence, so the connection lasts only
// if the client sends keepalive traffic by itself.
TEST(MqttLink, AnIdleLinkKeepsItsConnection) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start()) << broker.log();
    MqttSubscriber subscriber(broker.port(), "pk7test/#");
    ASSERT_TRUE(subscriber.ok());
    MqttSettings settings = settingsFor(broker);
    settings.keepaliveSeconds = 5;  // the broker drops a client silent for 7.5 s
    MqttClient client(settings);
    client.open("pk7test", "status", "offline");
    client.publish("event", "first", Retain::No);
    ASSERT_TRUE(subscriber.waitFor(atLeast(1, "pk7test/event"), PATIENCE));
    // Longer than the 7.5 s after which the broker gives up on a silent client (one and a half
    // times the keepalive of 5 s).
    std::this_thread::sleep_for(9s);
    client.publish("event", "after a quiet while", Retain::No);
    ASSERT_TRUE(subscriber.waitFor(atLeast(2, "pk7test/event"), PATIENCE));
    std::vector<std::string> notices = client.takeNotices();
    EXPECT_EQ(notices.size(), 1u);  // connected, once: never lost and found again
    // The test publishes no status, so anything on this topic would be the will, sent because the
    // broker had lost the client.
    EXPECT_TRUE(test::onTopic(subscriber.messages(), "pk7test/status").empty());
}

TEST(MqttLink, LastWillWhenTheLinkVanishes) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start()) << broker.log();
    MqttSubscriber subscriber(broker.port(), "pk7test/status");
    ASSERT_TRUE(subscriber.ok());
    // The link reaches the broker through a relay, which then fails: no goodbye reaches it.
    test::TcpRelay relay(broker.port());
    MqttSettings settings = settingsFor(broker);
    settings.port = relay.port();
    // Puts the next attempt far off. The link states its status again when it reconnects, and that
    // must not be taken for the will.
    settings.firstRetry = 10s;
    MqttClient client(settings);
    client.open("pk7test", "status", "offline");
    client.publish("status", "acquiring", Retain::Yes);
    ASSERT_TRUE(subscriber.waitFor(atLeast(1, "pk7test/status"), PATIENCE));
    // The connection ends without an MQTT disconnect, which is what makes the broker publish the
    // will. Closing the client properly would suppress it.
    relay.cut();
    ASSERT_TRUE(subscriber.waitFor(atLeast(2, "pk7test/status"), PATIENCE));
    const auto messages = test::onTopic(subscriber.messages(), "pk7test/status");
    // The order matters: first the state the client published itself, then the will that was
    // registered with the open.
    EXPECT_EQ(messages[0].payload, "acquiring");
    EXPECT_EQ(messages[1].payload, "offline");
}

TEST(MqttLink, LoginAtABrokerThatWantsOne) {
    struct Case {
        const char* name;
        std::string user;
        std::string password;
        bool delivered;
    };
    const Case cases[] = {
        {"right password", "station", "s3cret word", true},
        {"wrong password", "station", "guess", false},
        {"no login", "", "", false},
    };
    // The subscriber gets the same options as the broker, because it has to log in as well before
    // it can watch the topics.
    MqttBroker::Options login{.user = "station", .password = "s3cret word", .tls = false};
    MqttBroker broker(login);
    ASSERT_TRUE(broker.start()) << broker.log();
    MqttSubscriber subscriber(broker.port(), "pk7test/#", login);
    ASSERT_TRUE(subscriber.ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MqttSettings settings = settingsFor(broker);
        settings.user = c.user;
        settings.password = c.password;
        MqttClient client(settings);
        client.open("pk7test", "", "");
        // Each case publishes under its own name, so the message delivered for the right password
        // cannot be mistaken for one from a refused case.
        client.publish(c.name, "hello", Retain::No);
        const std::string topic = std::string("pk7test/") + c.name;
        if (c.delivered) {
            EXPECT_TRUE(subscriber.waitFor(atLeast(1, topic), PATIENCE));
        } else {
            // Takes the first refusal out of the client, so the later check sees only what was
            // said after it.
            const auto notices = noticesUntil(client, "refused the connection");
            EXPECT_TRUE(noticeSays(notices, "refused the connection (")) << notices.size();
            // Said once, however often it is tried again.
            std::this_thread::sleep_for(600ms);
            // The waits between attempts are at most 400 ms, so the 600 ms pause covers at least
            // one more attempt that could have repeated the notice.
            EXPECT_FALSE(noticeSays(client.takeNotices(), "refused"));
            client.close();
            EXPECT_EQ(client.counts().delivered, 0u);
            // A refused login loses nothing from the queue: the message is still held at the close
            // and counts as unsent, not as dropped.
            EXPECT_EQ(client.counts().unsent, 1u);
            EXPECT_TRUE(test::onTopic(subscriber.messages(), topic).empty());
        }
    }
}

TEST(MqttLink, TlsWithAPrivateCa) {
    MqttBroker broker(MqttBroker::Options{.user = "", .password = "", .tls = true});
    ASSERT_TRUE(broker.start()) << broker.log();
    struct Case {
        const char* name;
        std::filesystem::path ca;
        std::string host;
        bool delivered;
    };
    // The first two cases reach the same broker by name and by address, so its certificate has to
    // be accepted for both. The third differs from the first only in the CA file, which pins its
    // failure on the CA.
    const Case cases[] = {
        {"the broker's CA", broker.caFile(), "localhost", true},
        {"by its address", broker.caFile(), "127.0.0.1", true},
        {"another CA", broker.otherCaFile(), "localhost", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MqttSettings settings = settingsFor(broker);
        settings.host = c.host;
        settings.caFile = c.ca;
        MqttClient client(settings);
        client.open("pk7test", "", "");
        client.publish("tls", "secret", Retain::No);
        if (c.delivered) {
            // Waiting for the connection first means the close has a broker to flush to, so the
            // delivered count no longer depends on timing.
            const auto notices = noticesUntil(client, "connected to the broker");
            EXPECT_TRUE(noticeSays(notices, "connected to the broker")) << broker.log();
            client.close();
            EXPECT_EQ(client.counts().delivered, 1u);
        } else {
            // A certificate that does not verify is reported with the same words as a broker that
            // cannot be reached, not as a refused login.
            const auto notices = noticesUntil(client, "cannot reach the broker");
            EXPECT_TRUE(noticeSays(notices, "cannot reach the broker"));
            client.close();
            EXPECT_EQ(client.counts().delivered, 0u);
        }
    }
}

TEST(MqttLink, NoBrokerNeverHoldsUpThePublisherOrTheClose) {
    MqttBroker broker;  // configured, never started: nothing listens on its port
    MqttSettings settings = settingsFor(broker);
    settings.queueCapacity = 50;
    auto client = std::make_unique<MqttClient>(settings);
    client->open("pk7test", "status", "offline");
    // 80 messages for a queue of 50: the 30 oldest go and 50 stay. Publishing does not wait for
    // room, so the loop finishes although nothing is listening.
    for (int i = 0; i < 80; ++i) client->publish("event", std::to_string(i), Retain::No);
    const auto notices = noticesUntil(*client, "cannot reach the broker at 127.0.0.1:");
    EXPECT_TRUE(noticeSays(notices, "cannot reach the broker at 127.0.0.1:"));
    const auto start = std::chrono::steady_clock::now();
    client->close();
    // Nothing to flush to: the close does not wait for the broker.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    // 80 - 50 = 30 were dropped for lack of room, and the 50 still queued at the close are unsent.
    // The two counts do not overlap.
    EXPECT_EQ(client->counts().dropped, 30u);
    EXPECT_EQ(client->counts().unsent, 50u);
}

TEST(BrokerAddress, Forms) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    };
    // Port 0 in an accepted row means that the text named no port, which is why "host:0" is
    // refused. 65536 is one above the highest port. An IPv6 address needs brackets, since its own
    // colons could not be told from the one before a port, and the host comes back without them.
    const Case cases[] = {
        {"broker.example.org", true, "broker.example.org", 0},
        {"10.0.0.2:1884", true, "10.0.0.2", 1884},
        {"[::1]", true, "::1", 0},
        {"[fe80::1]:8883", true, "fe80::1", 8883},
        {"", false, "", 0},
        {":1883", false, "", 0},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"::1", false, "", 0},
        {"[::1", false, "", 0},
        {"[nonsense]:1883", false, "", 0},
        {"host name", false, "", 0},
        {"host/x", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string reason;
        const auto address = parseBrokerAddress(c.text, reason);
        ASSERT_EQ(address.has_value(), c.ok) << reason;
        if (c.ok) {
            EXPECT_EQ(address->host, c.host);
            EXPECT_EQ(address->port, c.port);
        } else {
            EXPECT_FALSE(reason.empty());
        }
    }
    // topicRootProblem returns the reason for a refusal, and an empty string means the root is
    // fine. Wildcards are refused because MQTT does not allow them in a topic that is published
    // to, and a slash at either end would create an empty level.
    for (const char* bad : {"", "a/+/b", "a/#", "/a", "a/"})
        EXPECT_FALSE(topicRootProblem(bad).empty()) << bad;
    EXPECT_TRUE(topicRootProblem("network/stations/LYON-1").empty());
}

TEST(BrokerAddress, PasswordFileReadableByItsOwnerAlone) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/pk7-secret-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);
    struct Case {
        const char* name;
        const char* bytes;
        mode_t mode;
        const char* password;  // nullptr: refused
    };
    // The first row shows that only the first line counts and that its CR LF ending is removed.
    // Read permission for the group (0640) or for others (0604) is enough on its own for a
    // refusal, while 0400 is as good as 0600.
    const Case cases[] = {
        {"owner only", "s3cret word\r\nnot this\n", 0600, "s3cret word"},
        {"read-only for the owner", "pw", 0400, "pw"},
        {"group may read", "pw\n", 0640, nullptr},
        {"others may read", "pw\n", 0604, nullptr},
        {"empty first line", "\npw\n", 0600, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder / c.name;
        // The temporary stream closes at the end of the statement, so the bytes are on file before
        // the mode is changed and the file is read.
        std::ofstream(file) << c.bytes;
        ::chmod(file.c_str(), c.mode);
        std::string reason;
        const auto password = readSecretFile(file, reason);
        if (c.password) {
            ASSERT_TRUE(password) << reason;
            EXPECT_EQ(*password, c.password);
        } else {
            EXPECT_FALSE(password);
            // The message names the file, so that the user knows which one to correct.
            EXPECT_NE(reason.find(file.string()), std::string::npos);
            // The reason never holds the secret itself.
            EXPECT_EQ(reason.find("pw"), std::string::npos);
        }
    }
    std::string reason;
    // A path that does not exist and one that is a folder are refused like a bad file, without an
    // exception.
    EXPECT_FALSE(readSecretFile(folder / "missing", reason));
    EXPECT_FALSE(readSecretFile(folder, reason));
    std::filesystem::remove_all(folder);
}

TEST(HostOptionsMqtt, CommandLineAndConfigFile) {
    const auto line = parseCommandLine(std::vector<std::string>{
        "--mqtt", "broker.local:1884", "--mqtt-user", "station", "--mqtt-topic", "net/LYON-1"});
    ASSERT_TRUE(line.ok()) << line.error;
    ASSERT_TRUE(line.options.mqtt);
    EXPECT_EQ(line.options.mqtt->host, "broker.local");
    EXPECT_EQ(line.options.mqtt->port, 1884);
    EXPECT_EQ(line.options.mqttUser, "station");
    EXPECT_EQ(line.options.mqttTopic, "net/LYON-1");

    // The last argument is the home folder that a leading "~/" stands for. Passing it in keeps the
    // result independent of who runs the test.
    const auto file = parseHostConfig(
        "mqtt broker.local\nmqtt-password-file ~/.config/pelkorv7/mqtt-password\n"
        "mqtt-tls-ca-file ~/ca.crt\n",
        "host.conf", "/home/obs");
    ASSERT_TRUE(file.ok()) << file.error;
    EXPECT_EQ(*file.options.mqttPasswordFile, "/home/obs/.config/pelkorv7/mqtt-password");
    EXPECT_EQ(*file.options.mqttTlsCaFile, "/home/obs/ca.crt");
    // Both sources name the broker but only the command line gives a port, so 1884 shows that the
    // command line wins.
    EXPECT_EQ(mergeOptions(file.options, line.options).mqtt->port, 1884);

    // A missing value, one value too many and a wildcard in the topic. Each refusal must give the
    // file name and the line number.
    for (const char* bad : {"mqtt\n", "mqtt a b\n", "mqtt-topic a/#\n"}) {
        const auto refused = parseHostConfig(bad, "host.conf");
        EXPECT_FALSE(refused.ok()) << bad;
        EXPECT_NE(refused.error.find("host.conf:1:"), std::string::npos) << refused.error;
    }
    // No option takes the password itself.
    EXPECT_FALSE(parseCommandLine(std::vector<std::string>{"--mqtt-password", "x"}).ok());
}

// Stands in for the program where the start has to fail. ADD_FAILURE marks the test as failed
// without ending it, and the 0 returned differs from the 2 that is expected.
int mustNotRun(Machine&) {
    ADD_FAILURE() << "the program ran";
    return 0;
}

// Returns straight after publishing, without closing the link, so sending what is queued falls to
// the host. The 9 tells a missing link apart from a normal end.
int publishingProgram(Machine& pc) {
    if (!pc.messages) return 9;
    pc.messages->open("pk7test", "status", "offline");
    for (int i = 0; i < 50; ++i) pc.messages->publish("hello", std::to_string(i), Retain::No);
    return 0;
}

TEST(HostedMqtt, TheLinkGoesWithTheOptionsAndSendsWhatIsLeftAtTheEnd) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start()) << broker.log();
    MqttSubscriber subscriber(broker.port(), "pk7test/#");
    ASSERT_TRUE(subscriber.ok());
    test::TestDrive disk;
    const auto script = disk.root() / "run.txt";
    std::ofstream(script) << "at +1s end\n";
    std::ostringstream out, errors;
    HostContext context;
    // Answers every lookup with nothing, so variables set on the machine running the test cannot
    // change the options.
    context.environment = [](std::string_view) { return std::optional<std::string>(); };
    context.out = &out;
    context.errors = &errors;
    const std::vector<std::string> args{"--drive-c", disk.root().string(),
                                        "--script",  script.string(),
                                        "--mqtt",    "127.0.0.1:" + std::to_string(broker.port())};
    // runHosted hands back the program's own result, so 0 also shows that the --mqtt option gave
    // the program a link.
    EXPECT_EQ(runHosted(args, publishingProgram, context), 0) << errors.str();
    // The program had ended before the link was even connected: the close sent them all.
    EXPECT_TRUE(subscriber.waitFor(atLeast(50, "pk7test/hello"), PATIENCE));
    EXPECT_EQ(errors.str().find("dropped"), std::string::npos) << errors.str();
}

TEST(HostedMqtt, ARefusedPasswordOrCaFileStopsTheStart) {
    test::TestDrive disk;
    char pattern[] = "/tmp/pk7-hosted-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);
    std::ofstream(folder / "run.txt") << "at +1s end\n";
    std::ofstream(folder / "password") << "s3cret word\n";
    ::chmod((folder / "password").c_str(), 0644);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* said;
    };
    // Both files are checked before any connection is made, so these cases need no broker. The
    // first password file exists and is readable, and is refused for its mode 0644 alone.
    const Case cases[] = {
        {"password others may read",
         {"--mqtt-password-file", (folder / "password").string()},
         "group or others may read it; chmod 600 it"},
        {"no password file",
         {"--mqtt-password-file", (folder / "missing").string()},
         "No such file"},
        {"no CA file", {"--mqtt-tls-ca-file", (folder / "ca.crt").string()}, "no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"--drive-c", disk.root().string(),
                                      "--script",  (folder / "run.txt").string(),
                                      "--mqtt",    "127.0.0.1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::ostringstream out, errors;
        HostContext context;
        context.environment = [](std::string_view) { return std::optional<std::string>(); };
        context.out = &out;
        context.errors = &errors;
        // 2 is the result for a start that was refused, and mustNotRun fails the test if the
        // program is reached all the same.
        EXPECT_EQ(runHosted(args, mustNotRun, context), 2);
        EXPECT_NE(errors.str().find(c.said), std::string::npos) << errors.str();
        // The file that others may read does hold this password, so the check shows that the
        // refusal does not repeat its contents.
        EXPECT_EQ(errors.str().find("s3cret"), std::string::npos);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pk7
