// A whole station publishing to a real broker: six virtual hours in which the broker is killed
// after the second hour closes and started again after the third. Every hour arrives with its
// count in the hourly file, every event as its row in the record (or, with a small queue, the
// station says how many it dropped), and the retained state ends "stopped".
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "core/program.h"
#include "core/station_messages.h"
#include "files/event_record.h"
#include "platform/host_options.h"
#include "platform/live/mqtt_client.h"
#include "tests/support/mqtt_broker.h"
#include "tests/support/station.h"
#include "tests/support/stored_events.h"

namespace pk7::test {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Passes every message on; the hour messages of `killAfterHour` and the one after it take the
// broker down and bring it back (with a new subscriber, as the old one lost its subscription).
// While the broker is there each message waits until the client has handed it over: a virtual
// hour lasts milliseconds where a real one gives the link all the time it needs, and without
// the wait a loaded machine would see the small queue overflow outside the outage.
class BrokerRestarter final : public MessageLink {
  public:
    BrokerRestarter(MqttClient& inner, MqttBroker& broker, int killAfterHour)
        : inner_(inner), broker_(broker), killAfterHour_(killAfterHour) {}
    void open(std::string_view root, std::string_view willSubtopic, std::string will) override {
        inner_.open(root, willSubtopic, std::move(will));
    }
    void publish(std::string_view subtopic, std::string payload, Retain retain) override {
        int hour = -1;
        if (subtopic == "hour") hour = Json::parse(payload).at("hour").get<int>();
        inner_.publish(subtopic, std::move(payload), retain);
        if (hour == killAfterHour_ + 1) {
            ASSERT_TRUE(broker_.start()) << broker_.log();
            subscribers.push_back(std::make_unique<MqttSubscriber>(broker_.port(), "pelkorv7/#"));
            ASSERT_TRUE(subscribers.back()->ok());
            away_ = false;
        }
        if (!away_) {
            ASSERT_TRUE(handedOver(inner_, 20s)) << broker_.log();
        }
        if (hour == killAfterHour_) {
            broker_.kill();
            away_ = true;
        }
    }
    std::vector<std::string> takeNotices() override { return inner_.takeNotices(); }

    std::vector<std::unique_ptr<MqttSubscriber>> subscribers;

  private:
    MqttClient& inner_;
    MqttBroker& broker_;
    int killAfterHour_;
    bool away_ = false;
};

std::vector<ReceivedMessage> allReceived(const BrokerRestarter& link) {
    std::vector<ReceivedMessage> all;
    for (const auto& s : link.subscribers)
        for (auto& m : s->messages()) all.push_back(std::move(m));
    return all;
}

TEST(MqttStation, EveryHourAndEventOfSixHoursAcrossABrokerRestart) {
    struct Case {
        const char* name;
        std::size_t queueCapacity;
        bool everyMessage;
    };
    const Case cases[] = {
        {"the queue holds the outage", 1000, true},
        {"the queue overflows", 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MqttBroker broker;
        ASSERT_TRUE(broker.start()) << broker.log();
        MqttSettings settings;
        settings.host = "127.0.0.1";
        settings.port = broker.port();
        settings.queueCapacity = c.queueCapacity;
        settings.firstRetry = 1s;  // the test's new subscriber is there first
        MqttClient client(settings);
        BrokerRestarter link(client, broker, 2);
        link.subscribers.push_back(std::make_unique<MqttSubscriber>(broker.port(), "pelkorv7/#"));
        ASSERT_TRUE(link.subscribers.back()->ok());

        StationSetup setup;
        setup.start = {2004, 1, 5, 0, 0, 0};
        setup.settings = settingsFile("COM1", 647, 33, 33 / 256.0, 10, "GB");
        setup.marker = "05012004\r\n";
        setup.com1 = "sim:seed=5,read=200,echoes=60";
        Station station(setup);
        std::ostringstream warnings;
        station.pc->machine.messages = &link;
        station.pc->machine.warnings = &warnings;
        station.keysAt(6 * 3600 + 40, ALT_X);
        ASSERT_EQ(station.run(), 0);

        const std::vector<EchoEvent> events = storedEvents(station.drive);
        ASSERT_GT(events.size(), 100u);
        // The last message the station sends is its state "stopped"; in the queue at the end.
        const auto done = [&] {
            const auto status = onTopic(allReceived(link), "pelkorv7/Observer/status");
            return !status.empty() && Json::parse(status.back().payload).at("state") == "stopped";
        };
        // Several subscribers together: looked at now and then, not waited on one of them.
        const auto giveUp = std::chrono::steady_clock::now() + 30s;
        while (!done() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(done()) << warnings.str();
        client.close();
        const auto all = allReceived(link);
        std::string notices = warnings.str();
        for (const auto& n : client.takeNotices()) notices += n + "\n";

        // Each closed hour once (a resend may repeat one), with the hourly file's count.
        const auto sta = splitCrlf(station.staFile("05012004"));
        std::map<int, Json> hours;
        for (const auto& m : onTopic(all, "pelkorv7/Observer/hour")) {
            const Json hour = Json::parse(m.payload);
            EXPECT_EQ(hour.at("day"), "2004-01-05");
            hours[hour.at("hour").get<int>()] = hour;
        }
        if (c.everyMessage) {
            ASSERT_EQ(hours.size(), 6u);
        } else {
            // Those closed before the broker went at least; later ones may be dropped.
            EXPECT_TRUE(hours.contains(0) && hours.contains(1));
        }
        for (const auto& [hour, message] : hours) {
            SCOPED_TRACE(hour);
            EXPECT_EQ(sta[static_cast<std::size_t>(hour)],
                      std::to_string(hour) + ";" + std::to_string(message.at("count").get<int>()));
            EXPECT_EQ(message.at("seconds_without_signal"), 0);
        }

        // Each event as its row of the record, the snapshot left out.
        std::map<std::int64_t, std::string> rows;
        for (const EchoEvent& e : events) rows[e.id] = eventJson(e);
        std::set<std::int64_t> received;
        for (const auto& m : onTopic(all, "pelkorv7/Observer/event")) {
            const Json event = Json::parse(m.payload);
            const std::int64_t id = event.at("id").get<std::int64_t>();
            ASSERT_TRUE(rows.contains(id)) << m.payload;
            EXPECT_EQ(m.payload, rows[id]);
            EXPECT_FALSE(event.contains("snapshot"));
            received.insert(id);
        }
        const MqttCounts counts = client.counts();
        // Every message was delivered or dropped and counted: none vanished in the outage.
        EXPECT_EQ(counts.published, counts.delivered + counts.dropped);
        EXPECT_EQ(counts.unsent, 0u);
        if (c.everyMessage) {
            EXPECT_EQ(received.size(), events.size());
            EXPECT_EQ(counts.dropped, 0u);
        } else {
            EXPECT_GT(counts.dropped, 0u);
            EXPECT_LT(received.size(), events.size());
            EXPECT_NE(notices.find(std::to_string(counts.dropped) +
                                   " messages were dropped while it was away"),
                      std::string::npos)
                << notices;
        }
        EXPECT_NE(notices.find("lost the broker at " + client.brokerName()), std::string::npos);

        // The state: retained, naming the station, and "stopped" at the end.
        const auto status = onTopic(all, "pelkorv7/Observer/status");
        const Json last = Json::parse(status.back().payload);
        EXPECT_EQ(last.at("state"), "stopped");
        EXPECT_EQ(last.at("version"), std::string(pk7::packageVersion()));
        EXPECT_EQ(last.at("station").at("observer"), "Ann Observer");
        std::set<std::string> states;
        for (const auto& m : status) states.insert(Json::parse(m.payload).at("state"));
        EXPECT_TRUE(states.contains("acquiring"));
    }
}

// Keeps what the station hands over.
class RecordingLink final : public MessageLink {
  public:
    void open(std::string_view defaultRoot, std::string_view, std::string) override {
        root = std::string(defaultRoot);
    }
    void publish(std::string_view subtopic, std::string payload, Retain retain) override {
        sent.push_back({std::string(subtopic), std::move(payload), retain == Retain::Yes});
    }
    std::vector<std::string> takeNotices() override { return {}; }
    std::string root;
    std::vector<ReceivedMessage> sent;
};

TEST(MqttStation, AClosedHourTakesItsTimeWithoutSignalFromTheDaysRecord) {
    TestDrive disk;
    DriveC drive(disk.root());
    Machine pc;
    pc.drive = &drive;
    RecordingLink link;
    pc.messages = &link;
    disk.write("pelkorv7/datas/nosig/05012004.nsg", "0;0\r\n1;2400\r\n2;junk\r\n");
    publishClosedHour(pc, "05012004", 1, 3);
    publishClosedHour(pc, "05012004", 2, 0);
    publishClosedHour(pc, "06012004", 1, 7);  // no record that day
    ASSERT_EQ(link.sent.size(), 3u);
    EXPECT_EQ(Json::parse(link.sent[0].payload).at("seconds_without_signal"), 2400);
    EXPECT_EQ(Json::parse(link.sent[1].payload).at("seconds_without_signal"), 0);
    EXPECT_EQ(Json::parse(link.sent[2].payload).at("seconds_without_signal"), 0);
    EXPECT_EQ(Json::parse(link.sent[2].payload).at("day"), "2004-01-06");
    for (const auto& m : link.sent) {
        EXPECT_EQ(m.topic, "hour");
        EXPECT_FALSE(m.retained);
    }
}

TEST(MqttStation, TheTopicNamesTheStationByTheUploadsCode) {
    struct Case {
        const char* configured;  // rmob.conf's code
        const char* root;
    } cases[] = {{"", "pelkorv7/O_Brien"}, {"FRA-01", "pelkorv7/FRA-01"}, {"A B", "pelkorv7/A_B"}};
    for (const auto& c : cases) {
        Machine pc;
        RecordingLink link;
        pc.messages = &link;
        pc.observerCode = c.configured;
        AppState app;
        app.observer.name = "O'Brien";
        openStationLink(pc, app);
        EXPECT_EQ(link.root, c.root) << c.configured;
    }
}

TEST(MqttStation, TheHourBeforeMidnightGoesUnderItsOwnDay) {
    StationSetup setup;
    setup.start = {2004, 1, 31, 23, 40, 0};
    setup.settings = settingsFile("COM1", 647, 33, 33 / 256.0, 10, "GB");
    setup.marker = "31012004\r\n";
    setup.com1 = "sim:seed=2,read=200,echoes=120";
    Station station(setup);
    RecordingLink link;
    station.pc->machine.messages = &link;
    station.keysAt(40 * 60, ALT_X);
    ASSERT_EQ(station.run(), 0);
    EXPECT_EQ(link.root, "pelkorv7/Observer");
    std::vector<Json> hours;
    for (const auto& m : link.sent)
        if (m.topic == "hour") hours.push_back(Json::parse(m.payload));
    ASSERT_EQ(hours.size(), 1u);
    EXPECT_EQ(hours[0].at("day"), "2004-01-31");
    EXPECT_EQ(hours[0].at("hour"), 23);
    const auto sta = splitCrlf(station.staFile("31012004"));
    EXPECT_EQ(sta[23], "23;" + std::to_string(hours[0].at("count").get<long long>()));
    EXPECT_GT(hours[0].at("count").get<long long>(), 0);
}

TEST(MqttStation, MessageTexts) {
    ObserverInfo observer;
    observer.firstName = "Ren\x82";  // code page 437 é
    observer.name = "Dupr\x82 \"Jr\"";
    observer.country = "France";
    observer.longitudeDegrees = "2";
    observer.longitudeMinutes = "20";
    observer.longitudeSeconds = "14";
    observer.longitudeSign = "-";
    observer.latitudeDegrees = "48";
    observer.latitudeMinutes = "51";
    observer.latitudeSeconds = "24";
    observer.latitudeSign = "+";
    const Json status = Json::parse(statusMessage("signal lost", observer));
    EXPECT_EQ(status.at("state"), "signal lost");
    EXPECT_EQ(status.at("station").at("observer"), "Ren\u00e9 Dupr\u00e9 \"Jr\"");
    EXPECT_EQ(status.at("station").at("longitude"), "2 20 14 E");
    EXPECT_EQ(status.at("station").at("latitude"), "48 51 24 N");

    EXPECT_EQ(hourMessage("31012004", 23, 1234567890123, 1800),
              "{\"day\":\"2004-01-31\",\"hour\":23,\"count\":1234567890123,"
              "\"seconds_without_signal\":1800}");

    struct Case {
        const char* name;
        const char* code;
    };
    const Case cases[] = {
        {"Observer", "Observer"}, {"O'Brien Smith", "O_Brien_Smith"},
        {" LYON-1 ", "LYON-1"},   {"a/b+#", "a_b__"},
        {"   ", "station"},       {"\x82\x82", "station"},
    };
    for (const auto& c : cases) EXPECT_EQ(topicCodeOf(c.name), c.code) << c.name;
}

}  // namespace
}  // namespace pk7::test
