// The event record of a whole station on the virtual PC: the events of each hour are the
// hour's count in the hourly file, whatever happens to the run (restarts, Com, the clock set
// back, the PC switched off in the middle), and the count files do not depend on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "core/program.h"
#include "files/event_record.h"
#include "platform/port_factory.h"
#include "tests/support/station.h"

namespace pk7::test {
namespace {

namespace fs = std::filesystem;

using HourCounts = std::map<std::string, long long>;  // "YYYY-MM-DD HH" -> count

const char* const EVENTS_DB = "pelkorv7/datas/EVENTS/EVENTS.DB";

std::vector<EchoEvent> storedEvents(const TestDrive& drive, bool withSnapshot = false) {
    std::string error;
    auto reader = EventReader::open(drive.host(EVENTS_DB), error);
    EXPECT_TRUE(reader) << error;
    if (!reader) return {};
    EventQuery all;
    all.withSnapshot = withSnapshot;
    auto events = reader->query(all, error);
    EXPECT_TRUE(events) << error;
    return events ? *events : std::vector<EchoEvent>{};
}

std::string hourKey(const std::string& isoDay, int hour) {
    return isoDay + " " + (hour < 10 ? "0" : "") + std::to_string(hour);
}

HourCounts eventsPerHour(const TestDrive& drive) {
    HourCounts counts;
    for (const EchoEvent& event : storedEvents(drive))
        ++counts[hourKey(event.countDay, event.countHour)];
    return counts;
}

// Every hour of every hourly file on the drive that holds a count ("?" hours hold none).
HourCounts hourlyFileCounts(const TestDrive& drive) {
    HourCounts counts;
    for (const auto& entry : fs::directory_iterator(drive.host("pelkorv7/datas/sta"))) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".sta") continue;
        const std::string isoDay =
            name.substr(4, 4) + "-" + name.substr(2, 2) + "-" + name.substr(0, 2);
        const auto lines = splitCrlf(readHostFile(entry.path()));
        for (int hour = 0; hour < 24 && hour < static_cast<int>(lines.size()); ++hour) {
            const std::string value = lines[hour].substr(lines[hour].find(';') + 1);
            if (value == "?" || value == "0") continue;
            counts[hourKey(isoDay, hour)] = std::stoll(value);
        }
    }
    return counts;
}

// The hours where the two disagree, one line each.
std::string disagreements(const HourCounts& files, const HourCounts& events) {
    std::string out;
    HourCounts all = files;
    all.insert(events.begin(), events.end());
    for (const auto& [key, ignored] : all) {
        const long long inFile = files.contains(key) ? files.at(key) : 0;
        const long long inRecord = events.contains(key) ? events.at(key) : 0;
        if (inFile != inRecord)
            out += key + ": file " + std::to_string(inFile) + ", events " +
                   std::to_string(inRecord) + "\n";
    }
    return out;
}

StationSetup busyStation(CivilDateTime start, int saveInterval = 0) {
    StationSetup setup;
    setup.start = start;
    setup.settings = settingsFile("COM1", 647, 33, 33 / 256.0, 10, "GB", saveInterval);
    setup.marker = "05012004\r\n";
    setup.com1 = "sim:seed=3,read=200,echoes=600";
    return setup;
}

/*HELPERS*/
TEST(EventStation, EachCountedEchoIsOneEventWithItsFieldsInForce) {
    Station station(busyStation({2004, 1, 5, 13, 40, 0}));
    station.keysAt(40 * 60, ALT_X);  // across 14:00
    ASSERT_EQ(station.run(), 0);
    const HourCounts files = hourlyFileCounts(station.drive);
    ASSERT_TRUE(files.contains("2004-01-05 13") && files.contains("2004-01-05 14"));
    EXPECT_EQ(disagreements(files, eventsPerHour(station.drive)), "");

    const std::vector<EchoEvent> events = storedEvents(station.drive, true);
    ASSERT_GT(events.size(), 100u);
    const std::int64_t start = civilTimeMs(2004, 1, 5, 13, 40, 0, 0);
    const std::int64_t end = civilTimeMs(2004, 1, 5, 14, 20, 0, 0);
    for (const EchoEvent& event : events) {
        SCOPED_TRACE(event.id);
        EXPECT_GE(event.timeMs, start);
        EXPECT_LT(event.timeMs, end);
        EXPECT_GE(event.durationPoints, 1);
        EXPECT_NEAR(event.durationSeconds, event.durationPoints * event.pointSeconds, 1e-9);
        EXPECT_NEAR(event.pointSeconds, 33 / 256.0, 0.02);
        EXPECT_EQ(event.highThreshold, 70);
        EXPECT_EQ(event.lowThreshold, 70);
        EXPECT_EQ(event.windowReads, 647);
        EXPECT_GE(event.scan, 1);
        EXPECT_GE(event.firstPoint, 0);
        EXPECT_LT(event.firstPoint, 255);
        // The hour the file counts it in is the hour of the clock at its scan's end.
        EXPECT_EQ(event.countDay, "2004-01-05");
        // Only the echoes the shutdown cut short miss their end.
        if (event.scan < events.back().scan) {
            EXPECT_TRUE(event.complete);
        }
        // The peak is past the threshold of its side, and the snapshot shows it.
        const int threshold =
            event.direction == EchoDirection::High ? event.highThreshold : event.lowThreshold;
        EXPECT_GE(event.peak, threshold);
        ASSERT_GE(event.snapshot.size(),
                  static_cast<std::size_t>(event.snapshotBefore + event.durationPoints));
        const int first = event.snapshot[static_cast<std::size_t>(event.snapshotBefore)];
        EXPECT_GE(std::abs(first - event.referenceLevel),
                  std::min(event.highThreshold, event.lowThreshold));
        // 2 s before and after, at about 0.13 s a point: 16 points each side.
        EXPECT_EQ(event.snapshotBefore, 16);
        if (event.complete) {
            EXPECT_EQ(event.snapshot.size(),
                      static_cast<std::size_t>(event.snapshotBefore + event.durationPoints + 16));
        }
    }
    // Each hour's events are numbered 1, 2, ... as the hour's count grew.
    std::map<int, std::int64_t> lastOfHour;
    for (const EchoEvent& event : events) {
        EXPECT_EQ(event.hourCount, lastOfHour[event.countHour] + 1) << event.id;
        lastOfHour[event.countHour] = event.hourCount;
    }
}

}  // namespace
}  // namespace pk7::test
