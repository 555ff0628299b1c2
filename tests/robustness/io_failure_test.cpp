// A write that fails (a full disk, a pulled cable) at each write of a run in turn: the program
// stops with the failure, which escapes to the host's error report, and the drive keeps the
// previous content of the file that was being written and every other file as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/program.h"
#include "platform/host.h"
#include "tests/robustness/drive_check.h"
#include "tests/support/station.h"

namespace pk7::robustness {
namespace {

namespace fs = std::filesystem;
using test::Station;
using test::StationSetup;

// Every file of the drive, by its path relative to the drive's folder.
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshotOf(const fs::path& root) {
    Snapshot files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[fs::relative(entry.path(), root).string()] = bytes.str();
    }
    return files;
}

std::set<std::string> differences(const Snapshot& a, const Snapshot& b) {
    std::set<std::string> names;
    for (const auto& [name, bytes] : a) {
        auto other = b.find(name);
        if (other == b.end() || other->second != bytes) names.insert(name);
    }
    for (const auto& [name, bytes] : b)
        if (!a.count(name)) names.insert(name);
    return names;
}

// What a run that fails at its n-th write leaves.
struct FailedRun {
    bool failed = false;  // false: the run had fewer writes and ended normally
    int exitCode = -1;
    std::string path;  // the file being written, relative to the drive
    std::string report;
    Snapshot drive;
    DriveLook look;
};

// 29 February 2004, 23:46 to 1 March 00:16: a midnight, a month end and a leap day, with the
// day's files created by the run itself (the marker names the day before).
StationSetup midnightSetup(bool recordRaw) {
    StationSetup setup = test::busyStation({2004, 2, 29, 23, 46, 0}, "28022004\r\n", 0, recordRaw);
    setup.com1 = "sim:seed=9,read=200,echoes=120";
    setup.hoursLimit = 2;
    return setup;
}

FailedRun runFailingAt(const StationSetup& setup, int n) {
    Station station(setup);
    station.keysAt(30 * 60, test::ALT_X);
    station.pc->drive.failWriteAfter(n);
    FailedRun run;
    try {
        run.exitCode = station.run();
    } catch (const IoFailure& failure) {
        run.failed = true;
        run.report = ioErrorReport(failure);
        EXPECT_EQ(failure.code(), 29) << run.report;
        run.path = fs::relative(station.pc->drive.resolve(failure.dosPath()), station.drive.root())
                       .string();
    }
    run.drive = snapshotOf(station.drive.root());
    run.look = lookAtDrive(station.drive.root());
    return run;
}

bool isCountFile(const std::string& name) {
    return name.ends_with(".sta") || name.ends_with(".sht");
}

// The event record is stored at every scan end through its own database, not the drive's
// writes: a run that goes one write further holds more events.
bool isEventRecord(const std::string& name) {
    return name.starts_with("pelkorv7/datas/EVENTS/");
}

// Runs n and n + 1 differ by the n-th write (and by a file the later run created empty on its
// way to its own failure, as the raw recording is opened), by the day's count files, which
// a failure still has the counts written to, and by the event record; a failed write leaves no
// trace.
void expectOnlyTheFailedWriteMissing(const FailedRun& atN, const FailedRun& atNext, int n) {
    SCOPED_TRACE("write " + std::to_string(n) + ": " + atN.report);
    EXPECT_TRUE(atN.look.faults.empty()) << atN.look.faults.front();
    EXPECT_TRUE(atN.look.temporaries.empty()) << atN.look.temporaries.front();
    for (const auto& name : differences(atN.drive, atNext.drive)) {
        const bool createdEmpty = !atN.drive.count(name) && atNext.drive.at(name).empty();
        if (!createdEmpty && !isCountFile(name) && !isEventRecord(name)) {
            EXPECT_EQ(name, atN.path);
        }
    }
    for (const auto& lost : countsThatWentDown(atN.look.hourlyCounts, atNext.look.hourlyCounts))
        ADD_FAILURE() << "count went down: " << lost;
}

TEST(InjectedWriteFailure, AtEachWriteInTurnTheRunStopsAndThePreviousFileStays) {
    const StationSetup setup = midnightSetup(false);
    std::vector<FailedRun> runs;
    std::set<std::string> kinds;
    for (int n = 1; n < 1000; ++n) {
        runs.push_back(runFailingAt(setup, n));
        if (!runs.back().failed) break;
        const std::string& path = runs.back().path;
        kinds.insert(path.substr(path.find_last_of("./") + 1));
    }
    ASSERT_FALSE(runs.back().failed) << "the run never ended";
    RecordProperty("writes", static_cast<int>(runs.size() - 1));
    EXPECT_EQ(runs.back().exitCode, 0);
    for (std::size_t n = 0; n + 1 < runs.size(); ++n)
        expectOnlyTheFailedWriteMissing(runs[n], runs[n + 1], static_cast<int>(n + 1));
    // The sweep went through every kind of file the run rewrites: the settings, the marker,
    // both day files of both days, and the reports of February and of March.
    for (const char* kind : {"CFG", "sauve", "sta", "sht", "txt"})
        EXPECT_TRUE(kinds.count(kind)) << kind;
    std::set<std::string> failedFiles;
    for (const auto& run : runs) failedFiles.insert(run.path);
    for (const char* file :
         {"pelkorv7/datas/sta/29022004.sta", "pelkorv7/datas/sta/01032004.sta",
          "pelkorv7/datas/sht/29022004.sht", "pelkorv7/datas/sht/01032004.sht",
          "pelkorv7/datas/rmob/RMOB0204.txt", "pelkorv7/datas/rmob/RMOB0304.txt"})
        EXPECT_TRUE(failedFiles.count(file)) << file;
}

// With recording on, most writes are the raw samples: pairs of neighbouring failures picked
// across the whole run, the index appends and the hour's new recording files among them.
TEST(InjectedWriteFailure, WhileRecordingTheSamplesAndTheIndexStayWhole) {
    const StationSetup setup = midnightSetup(true);
    std::set<std::string> kinds;
    int pairs = 0;
    for (int n = 1; n < 100000; n += n < 12 ? 1 : 367) {
        const FailedRun atN = runFailingAt(setup, n);
        if (!atN.failed) break;
        const FailedRun atNext = runFailingAt(setup, n + 1);
        expectOnlyTheFailedWriteMissing(atN, atNext, n);
        kinds.insert(atN.path.substr(atN.path.find_last_of('.') + 1));
        ++pairs;
    }
    EXPECT_GT(pairs, 20);
    for (const char* kind : {"RAW", "NDX", "CFG"}) EXPECT_TRUE(kinds.count(kind)) << kind;
}

// The real host: a rewrite that the file system refuses (here the kernel's file size limit, set
// just below the hourly file's size) ends the run with exit code 1 and the I/O error report
// naming the file, and the hourly file keeps what it held.
TEST(RefusedWrite, EndsTheHostedRunWithTheReportAndKeepsTheFile) {
    test::TestDrive drive;
    drive.write("pelkorv7/PK7.CFG", test::settingsFile("COM1", 647, 33, 33 / 256.0, 10, "GB"));
    drive.write("pelkorv7/OBSERVER.CFG", test::observerFile("Ann", "Observer"));
    drive.write("pelkorv7/sauve", "05012004\r\n");
    std::string hourly;
    for (int h = 0; h < 24; ++h) hourly += std::to_string(h) + (h == 14 ? ";12\r\n" : ";?\r\n");
    drive.write("pelkorv7/datas/sta/05012004.sta", hourly);
    std::string tenMinute;  // there already, so the first rewrite is the hourly file's
    for (int slot = 0; slot < 144; ++slot) tenMinute += std::to_string(slot) + ";?\r\n";
    drive.write("pelkorv7/datas/sht/05012004.sht", tenMinute);
    const fs::path script = drive.root() / "run.txt";
    std::ofstream(script) << "start 2004-01-05 14:30:00\nat +1200s key Alt+X\n";

    std::ostringstream out, errors;
    HostContext context;
    context.environment = [](std::string_view) { return std::optional<std::string>(); };
    context.out = &out;
    context.errors = &errors;
    const std::vector<std::string> args = {"--script",  script.string(),
                                           "--drive-c", drive.root().string(),
                                           "--com1",    "sim:seed=2,read=200,echoes=600"};
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limit = before;
    limit.rlim_cur = hourly.size() - 1;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const int code = runHosted(args, runPelkorv7, context);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(code, 1);
    EXPECT_NE(errors.str().find("I/O error"), std::string::npos) << errors.str();
    EXPECT_NE(errors.str().find("05012004.sta"), std::string::npos) << errors.str();
    EXPECT_EQ(drive.read("pelkorv7/datas/sta/05012004.sta"), hourly);
    // No farewell screen: the program stopped at the failure.
    EXPECT_EQ(out.str().find("BY from PELKOR"), std::string::npos);
}

}  // namespace
}  // namespace pk7::robustness
