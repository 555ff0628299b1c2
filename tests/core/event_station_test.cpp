// The event record of a whole station on the virtual PC: the events of each hour are the
// hour's count in the hourly file, whatever happens to the run (restarts, Com, the clock set
// back, the PC switched off in the middle), and the count files do not depend on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include "core/program.h"
#include "files/event_record.h"
#include "platform/port_factory.h"

#include <chrono>
#include <thread>

#include "tests/support/station.h"
#include "tests/support/stored_events.h"
#include "tests/support/truth.h"

#include <sqlite3.h>

namespace pk7::test {
namespace {

namespace fs = std::filesystem;

using HourCounts = std::map<std::string, long long>;  // "YYYY-MM-DD HH" -> count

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

// When the virtual clock first reaches `at`, calls `atStep`, then sets the clock to `to` when
// one is given.
void atClock(Station& station, const CivilDateTime& at, std::function<void()> atStep,
             std::optional<CivilDateTime> to = std::nullopt) {
    VirtualClock& clock = station.pc->clock;
    auto previous = clock.onAdvance;
    clock.onAdvance = [&clock, previous, at = toVirtualTime(at), to, atStep = std::move(atStep),
                       done = false](VirtualTimeUs now) mutable {
        if (!done && now >= at) {
            done = true;
            atStep();
            if (to) clock.setNow(toVirtualTime(*to));
        }
        previous(clock.now());
    };
}

TEST(EventStation, EachCountedEchoIsOneEventWithItsFieldsInForce) {
    Station station(busyStation({2004, 1, 5, 13, 40, 0}, "05012004\r\n"));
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

// How the run goes, and what the record must still agree with.
struct RunCase {
    const char* name;
    CivilDateTime start;
    int saveInterval;
    std::function<void(Station&)> arrange;     // keys, clock steps, a time limit
    std::function<void(Station&)> afterwards;  // a second run on the same drive
    // Echoes the hourly files may count beyond the record: a kill loses the events of the scan
    // in progress when every echo was saved at once.
    long long mayLose;
};

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

class EventsAgreeWithCounts : public ::testing::TestWithParam<RunCase> {};

TEST_P(EventsAgreeWithCounts, TheEventsOfEachHourAreItsCount) {
    const RunCase& c = GetParam();
    StationSetup setup = busyStation(c.start, "05012004\r\n", c.saveInterval);
    Station station(setup);
    c.arrange(station);
    station.run();
    if (c.afterwards) c.afterwards(station);

    const HourCounts files = hourlyFileCounts(station.drive);
    const HourCounts events = eventsPerHour(station.drive);
    ASSERT_GE(files.size(), 2u);
    if (c.mayLose == 0) {
        EXPECT_EQ(disagreements(files, events), "");
        return;
    }
    long long lost = 0;
    for (const auto& [key, count] : files) {
        const long long recorded = events.contains(key) ? events.at(key) : 0;
        EXPECT_LE(recorded, count) << key;
        lost += count - recorded;
    }
    EXPECT_LE(lost, c.mayLose);
    for (const auto& [key, count] : events) EXPECT_TRUE(files.contains(key)) << key;
}

const CivilDateTime AT_1340{2004, 1, 5, 13, 40, 0};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Runs, EventsAgreeWithCounts, ::testing::Values(
    RunCase{"SavedEveryFifteenMinutes", AT_1340, 15,
            [](Station& s) { s.keysAt(45 * 60, ALT_X); }, nullptr, 0},
    // Alt+C at 14:05, COM1 chosen again: a new calibration, then counting goes on.
    RunCase{"AComRestart", AT_1340, 15,
            [](Station& s) {
                s.keysAt(25 * 60, ALT_C);
                s.keysAt(25 * 60 + 2, "1");
                s.keysAt(50 * 60, ALT_X);
            }, nullptr, 0},
    RunCase{"TheClockSetBackAcrossTheHour", AT_1340, 0,
            [](Station& s) {
                atClock(s, {2004, 1, 5, 14, 10, 40}, [] {}, CivilDateTime{2004, 1, 5, 13, 50, 40});
                s.keysAt(50 * 60, ALT_X);
            }, nullptr, 0},
    RunCase{"TheClockSetBackAcrossMidnight", {2004, 1, 31, 23, 40, 0}, 0,
            [](Station& s) {
                atClock(s, {2004, 2, 1, 0, 10, 30}, [] {}, CivilDateTime{2004, 1, 31, 23, 50, 30});
                s.keysAt(50 * 60, ALT_X);
            }, nullptr, 0},
    // The PC switched off at 14:12 (a kill: no shutdown), then started again at 14:15. The
    // hourly file holds 14:00's save; the events the record had beyond it are removed.
    RunCase{"KilledBetweenTwoSaves", AT_1340, 15,
            [](Station& s) { atClock(s, {2004, 1, 5, 14, 12, 0}, [] { throw PowerOff{3}; }); },
            [](Station& s) {
                EXPECT_EQ(runAgain(s.drive, {2004, 1, 5, 14, 15, 0}, 20 * 60, "sim:seed=5,read=200,echoes=600"), 0);
            }, 0},
    RunCase{"KilledWithEveryEchoSaved", AT_1340, 0,
            [](Station& s) { atClock(s, {2004, 1, 5, 14, 12, 0}, [] { throw PowerOff{3}; }); },
            [](Station& s) {
                EXPECT_EQ(runAgain(s.drive, {2004, 1, 5, 14, 15, 0}, 20 * 60, "sim:seed=5,read=200,echoes=600"), 0);
            }, 20}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

// What the database is at the start of a run, and what the station must say of it.
struct RecordCase {
    const char* name;
    bool recordEvents;
    std::function<void(Station&)> arrange;
    int warnings;       // lines said
    bool recordAgrees;  // every hour's events are its count at the end
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class CountFilesWithoutTheRecord : public ::testing::TestWithParam<RecordCase> {};

// The day's count files, the month's report and the settings, by name.
std::map<std::string, std::string> countFiles(const TestDrive& drive) {
    std::map<std::string, std::string> files;
    for (const char* folder : {"pelkorv7/datas/sta", "pelkorv7/datas/sht", "pelkorv7/datas/rmob"})
        for (const auto& entry : fs::directory_iterator(drive.host(folder)))
            files[entry.path().filename().string()] = readHostFile(entry.path());
    files["PK7.CFG"] = drive.read("pelkorv7/PK7.CFG");
    return files;
}

// The station of the case run from 13:40 to 14:20, what it said kept in `said`.
std::unique_ptr<Station> runOnce(const RecordCase& c, std::string& said) {
    auto station = std::make_unique<Station>(busyStation(AT_1340, "05012004\r\n"));
    std::ostringstream warnings;
    station->pc->machine.recordEvents = c.recordEvents;
    station->pc->machine.warnings = &warnings;
    if (c.arrange) c.arrange(*station);
    station->keysAt(40 * 60, ALT_X);
    EXPECT_EQ(station->run(), 0);
    station->pc->machine.warnings = nullptr;
    said = warnings.str();
    return station;
}

// The other program's connection, closed with the last copy of it.
struct OtherConnection {
    sqlite3* db = nullptr;
    ~OtherConnection() { sqlite3_close(db); }
};

// Another connection holds the write lock from 13:50 to `until`.
void lockTheRecord(Station& s, CivilDateTime until) {
    auto other = std::make_shared<OtherConnection>();
    const fs::path file = s.drive.host(EVENTS_DB);
    atClock(s, {2004, 1, 5, 13, 50, 0}, [other, file] {
        ASSERT_EQ(sqlite3_open(file.c_str(), &other->db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other->db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    });
    atClock(s, until, [other] {
        sqlite3_exec(other->db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other->db);
        other->db = nullptr;
    });
}

TEST_P(CountFilesWithoutTheRecord, TheCountFilesAreTheSameAndADatabaseFailureIsSaidOnce) {
    const RecordCase& c = GetParam();
    std::string said;
    const auto without = countFiles(runOnce({"off", false, nullptr, 0, false}, said)->drive);
    const std::unique_ptr<Station> station = runOnce(c, said);
    EXPECT_EQ(countFiles(station->drive), without);
    int lines = 0;
    for (char ch : said) lines += ch == '\n';
    EXPECT_EQ(lines, c.warnings) << said;
    if (c.recordAgrees) {
        EXPECT_EQ(disagreements(hourlyFileCounts(station->drive), eventsPerHour(station->drive)),
                  "");
    }
    if (!c.recordEvents) {
        EXPECT_FALSE(station->drive.exists("pelkorv7/datas/EVENTS"));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Records, CountFilesWithoutTheRecord, ::testing::Values(
    RecordCase{"Written", true, nullptr, 0, true},
    RecordCase{"Off", false, nullptr, 0, false},
    RecordCase{"NotADatabase", true,
               [](Station& s) { s.drive.write(EVENTS_DB, std::string(8192, '\x5a')); }, 1, false},
    RecordCase{"AFolderInItsPlace", true,
               [](Station& s) { fs::create_directories(s.drive.host(EVENTS_DB)); }, 1, false},
    // Locked for ten minutes: said once, the events wait, then all of them are written.
    RecordCase{"LockedForAWhile", true,
               [](Station& s) { lockTheRecord(s, {2004, 1, 5, 14, 0, 0}); }, 2, true},
    RecordCase{"LockedToTheEnd", true,
               [](Station& s) { lockTheRecord(s, {2004, 1, 6, 0, 0, 0}); }, 1, false}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

// 72 hours of a new station (calibration, the timed scan, then counting) across midnight and
// the end of January, with the box's truth: the events of every hour are its count, and every
// long echo the box made is an event whose first point lies within two points of its start.
TEST(EventStation, SeventyTwoHoursAgainstTheBoxTruth) {
    StationSetup setup;
    setup.start = {2004, 1, 30, 22, 10, 0};
    setup.settings = crlfLines(
        {"COM1", "     0", "70", "70", "NO FILE", "0", " 0.0000000000E+00", "0", "GB", "0"});
    setup.marker = "";
    setup.hoursLimit = 80;
    TestDrive truthFolder(false);
    const fs::path truthPath = truthFolder.host("truth.txt");
    setup.com1 = "sim:seed=7,truth=" + truthPath.string();
    Station station(setup);
    station.keysAt(72 * 3600 + 20 * 60, ALT_X);
    ASSERT_EQ(station.run(), 0);
    station.pc->ports.attach(0, std::make_unique<NoPort>(station.pc->clock));  // closes the truth

    const HourCounts files = hourlyFileCounts(station.drive);
    EXPECT_GE(files.size(), 60u);
    EXPECT_TRUE(files.contains("2004-01-31 23") && files.contains("2004-02-01 00"));
    EXPECT_EQ(disagreements(files, eventsPerHour(station.drive)), "");

    const std::vector<EchoEvent> events = storedEvents(station.drive);
    ASSERT_FALSE(events.empty());
    const TruthFile truth = readTruthFile(truthPath);
    ASSERT_TRUE(truth.badLines.empty());
    const VirtualTimeUs epoch = toVirtualTime({1970, 1, 1, 0, 0, 0});
    // From the first event on (the calibration and the timed scan before it count nothing),
    // to a few seconds before the end.
    const VirtualTimeUs from = epoch + events.front().timeMs * 1000;
    const VirtualTimeUs to = toVirtualTime({2004, 2, 2, 22, 29, 50});
    // An echo that began while an earlier one (or its dead time) still ran is part of that
    // event, as it is part of that count; every other long echo starts an event of its own.
    const auto within = [&](const TruthEcho& echo, const EchoEvent& event, double beforePoints,
                            double afterPoints) {
        const double pointUs = event.pointSeconds * 1e6;
        const double startUs = static_cast<double>(epoch + event.timeMs * 1000);
        const double atUs = static_cast<double>(echo.startUs);
        return atUs >= startUs - beforePoints * pointUs && atUs <= startUs + afterPoints * pointUs;
    };
    int longEchoes = 0;
    int partOfAnEarlier = 0;
    std::string missing;
    for (const TruthEcho& echo : truth.echoes) {
        if (echo.durationMs <= 2000 || echo.startUs < from || echo.startUs >= to) continue;
        ++longEchoes;
        const bool starts = std::any_of(events.begin(), events.end(),
                                        [&](const EchoEvent& e) { return within(echo, e, 2, 2); });
        if (starts) continue;
        const bool inEarlier = std::any_of(events.begin(), events.end(), [&](const EchoEvent& e) {
            return within(echo, e, 0, e.durationPoints + 10);
        });
        if (inEarlier) {
            ++partOfAnEarlier;
        } else {
            missing += isoTimeText((echo.startUs - epoch) / 1000) + " (" +
                       std::to_string(echo.durationMs) + " ms)\n";
        }
    }
    EXPECT_GE(longEchoes, 100);
    EXPECT_EQ(missing, "");
    EXPECT_LE(partOfAnEarlier * 20, longEchoes);
}

// Reset (Alt+R) at 14:05 empties the day's hourly file: the events of 14 h go with its count
// and start again with it, those of 13 h stay, as the file's backup keeps their count.
TEST(EventStation, AResetTakesTheHoursEventsWithItsCount) {
    Station station(busyStation(AT_1340, "05012004\r\n"));
    station.keysAt(25 * 60, ALT_R);
    station.keysAt(25 * 60 + 1, "g");  // the language screen
    station.keysAt(25 * 60 + 2, "1");  // the port dialog: COM1, then a new calibration
    station.keysAt(50 * 60, ALT_X);
    ASSERT_EQ(station.run(), 0);

    const HourCounts events = eventsPerHour(station.drive);
    const HourCounts files = hourlyFileCounts(station.drive);
    const auto backup = splitCrlf(station.file("pelkorv7/datas/sta/05012004.$$$"));
    ASSERT_GT(backup.size(), 14u);
    EXPECT_EQ(events.at("2004-01-05 13"), std::stoll(backup[13].substr(3)));
    EXPECT_FALSE(files.contains("2004-01-05 13"));
    ASSERT_TRUE(files.contains("2004-01-05 14"));
    EXPECT_EQ(events.at("2004-01-05 14"), files.at("2004-01-05 14"));
}

// The real program, headless on the live host, ended by `signal` after `seconds`.
int runLiveFor(const TestDrive& drive, const fs::path& config, double seconds, int signal) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);  // no host.conf of the user's
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        const std::string folder = drive.root().string();
        ::execl(PK7_MAIN_PROGRAM, PK7_MAIN_PROGRAM, "--headless", "--quiet", "--drive-c",
                folder.c_str(), "--com1", "sim:seed=4,tone=10000,echoes=20000",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// SIGKILL in the middle of a live run (the database's log cut wherever it was), then a run
// ended by SIGTERM: the record stays readable, keeps the events stored before the kill, holds
// no event the hourly file does not count and lacks at most the echoes of the scan cut short.
TEST(EventStation, ASigkillLosesAtMostTheScanInProgress) {
    TestDrive drive;
    TestDrive config(false);
    // Low thresholds and a short dead time: this box's echoes come often enough.
    drive.write("pelkorv7/PK7.CFG", crlfLines({"COM1", "   647", "25", "25", "NO FILE", "3",
                                               " 1.1718750000E-02", "3", "GB", "15"}));
    drive.write("pelkorv7/OBSERVER.CFG", observerFile("Ann", "Observer"));
    drive.write("pelkorv7/sauve", "");
    const int killed = runLiveFor(drive, config.root(), 8, SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL);
    const std::vector<EchoEvent> beforeTheKill = storedEvents(drive);
    const HourCounts savedBeforeTheKill = hourlyFileCounts(drive);
    EXPECT_FALSE(beforeTheKill.empty());

    const int stopped = runLiveFor(drive, config.root(), 4, SIGTERM);
    ASSERT_TRUE(WIFEXITED(stopped) && WEXITSTATUS(stopped) == 0) << stopped;
    const HourCounts files = hourlyFileCounts(drive);
    const HourCounts events = eventsPerHour(drive);
    long long lost = 0;
    for (const auto& [key, count] : files) {
        const long long recorded = events.contains(key) ? events.at(key) : 0;
        EXPECT_LE(recorded, count) << key;
        lost += count - recorded;
    }
    for (const auto& [key, count] : events) EXPECT_TRUE(files.contains(key)) << key;
    // A scan of about 3.3 s holds a few echoes of this box.
    EXPECT_LE(lost, 15);
    // What the hourly file had saved of the killed run is still in the record.
    const std::vector<EchoEvent> after = storedEvents(drive);
    for (const EchoEvent& event : beforeTheKill) {
        const auto kept = std::find_if(after.begin(), after.end(),
                                       [&](const EchoEvent& e) { return e.id == event.id; });
        const std::string key = hourKey(event.countDay, event.countHour);
        if (savedBeforeTheKill.contains(key) && event.hourCount <= savedBeforeTheKill.at(key)) {
            EXPECT_NE(kept, after.end()) << event.id;
        }
    }
}

}  // namespace
}  // namespace pk7::test
