// The MQTT link's cost to the station: the processor time of this process (the publisher and the
// link's thread; the broker runs apart) while connected and idle, and per event message sent to
// a local broker at a steady pace; from them the share of one core at 30 and 300 echoes an hour.
//   pk7_bench_mqtt_link [idle-seconds [messages]]   (default 20 s, 2000 messages)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "files/event_record.h"
#include "platform/live/mqtt_client.h"
#include "tests/support/cpu_time.h"
#include "tests/support/mqtt_broker.h"

namespace {

using namespace std::chrono_literals;

using pk7::test::processCpuSeconds;
using pk7::test::wallSeconds;

pk7::EchoEvent sampleEvent(std::int64_t id) {
    pk7::EchoEvent e;
    e.id = id;
    e.timeMs = pk7::civilTimeMs(2004, 1, 5, 14, 0, 1, 234) + id * 7000;
    e.durationPoints = 5;
    e.pointSeconds = 33 / 256.0;
    e.durationSeconds = 5 * e.pointSeconds;
    e.peak = 84;
    e.referenceLevel = 131;
    e.highThreshold = 70;
    e.lowThreshold = 70;
    e.windowReads = 6255;
    e.scan = id / 3;
    e.firstPoint = static_cast<std::int32_t>(id % 255);
    e.countDay = "2004-01-05";
    e.countHour = 14;
    e.hourCount = id;
    e.complete = true;
    return e;
}

}  // namespace

int main(int argc, char** argv) {
    const double idleSeconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 20;
    const int messages = argc > 2 ? std::max(10, std::atoi(argv[2])) : 2000;
    pk7::test::MqttBroker broker;
    if (!broker.start()) {
        std::printf("no broker: %s\n", broker.log().c_str());
        return 1;
    }
    pk7::MqttSettings settings;
    settings.host = "127.0.0.1";
    settings.port = broker.port();
    pk7::MqttClient client(settings);
    client.open("bench", "status", "offline");
    client.publish("status", "{\"state\":\"acquiring\"}", pk7::Retain::Yes);
    while (client.counts().delivered < 1) std::this_thread::sleep_for(10ms);

    double cpu = processCpuSeconds(), wall = wallSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
    const double idleShare = (processCpuSeconds() - cpu) / (wallSeconds() - wall);

    // One message every 5 ms: each finds the link asleep, as an echo does.
    cpu = processCpuSeconds();
    wall = wallSeconds();
    for (int i = 0; i < messages; ++i) {
        client.publish("event", pk7::eventJson(sampleEvent(i)), pk7::Retain::No);
        std::this_thread::sleep_for(5ms);
    }
    while (client.counts().delivered < static_cast<std::uint64_t>(messages) + 1)
        std::this_thread::sleep_for(1ms);
    const double busyWall = wallSeconds() - wall;
    const double perMessage = (processCpuSeconds() - cpu - idleShare * busyWall) / messages;
    client.close();

    std::printf("connected and idle: %.5f %% of one core (%.0f s)\n", 100 * idleShare, idleSeconds);
    std::printf("one event message to a local broker: %.1f us of processor (%d messages)\n",
                1e6 * perMessage, messages);
    for (const int perHour : {30, 300}) {
        // The echoes' messages and the hour's; the state changes are rarer still.
        const double share = idleShare + (perHour + 1) * perMessage / 3600.0;
        std::printf("at %d echoes an hour: %.5f %% of one core\n", perHour, 100 * share);
    }
    return 0;
}
