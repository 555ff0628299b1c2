// A recording station killed at moments inside its scans: the raw file holds only the scans its
// index names (the scan in progress is lost whole), and the index never points past the raw
// file's end. Each run is a child process that SIGKILLs itself at a chosen virtual time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/robustness/drive_check.h"
#include "tests/support/station.h"

namespace pk7::robustness {
namespace {

using test::Station;
using test::StationSetup;

StationSetup recordingSetup() {
    // 33 s scans: 255 points of about 129 ms.
    StationSetup setup = test::busyStation({2004, 2, 29, 13, 58, 0}, "29022004\r\n", 0, true);
    setup.com1 = "sim:seed=4,read=200,echoes=600";
    setup.hoursLimit = 1;
    return setup;
}

// Runs the station in a child killed `seconds` after the start; true when the kill struck.
bool runKilledAfter(Station& station, double seconds) {
    const pid_t child = ::fork();
    if (child == 0) {
        const VirtualTimeUs killAt =
            station.pc->clock.now() + static_cast<VirtualTimeUs>(seconds * 1e6);
        auto inner = station.pc->clock.onAdvance;
        station.pc->clock.onAdvance = [killAt, inner](VirtualTimeUs now) {
            if (now >= killAt) ::kill(::getpid(), SIGKILL);
            inner(now);
        };
        station.run();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(KilledRecording, LeavesNoRawByteWithoutItsIndexLine) {
    // Inside the first scan, mid-scan later on, across the hour change at 14:00 and after it.
    for (double seconds : {20.0, 50.0, 61.3, 100.0, 118.0, 130.7, 200.0, 333.3}) {
        SCOPED_TRACE(seconds);
        Station station(recordingSetup());
        ASSERT_TRUE(runKilledAfter(station, seconds));
        const DriveLook look = lookAtDrive(station.drive.root());
        EXPECT_TRUE(look.faults.empty()) << look.faults.front();
        ASSERT_FALSE(look.rawSizes.empty());
        // Only the kill's one whole scan between its bytes and its index line may stand
        // unindexed; never a part of a scan.
        for (const auto& fault : rawBytesWithoutIndex({}, look)) ADD_FAILURE() << fault;
        for (const auto& [key, size] : look.rawSizes) {
            const unsigned long long bytes = std::stoull(size);
            EXPECT_EQ(bytes % 255, 0u) << key << " holds " << bytes;
        }
    }
}

TEST(KilledRecording, TheCheckLetsOnlyAWholeScanStandPastTheIndex) {
    struct Case {
        const char* what;
        unsigned long long sizeBefore, size, indexedEnd;
        bool fault;
    } cases[] = {
        {"all indexed", 0, 510, 510, false},
        {"nothing new since the look before", 300, 300, 0, false},
        {"one whole scan before its line", 255, 765, 510, false},
        {"part of a scan", 255, 610, 510, true},
        {"part of a scan, nothing indexed", 0, 100, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriveLook look;
        look.rawSizes["raw 29020414.RAW"] = std::to_string(c.size);
        look.rawIndexedEnd["29020414.RAW"] = c.indexedEnd;
        const StoredCounts before = {{"raw 29020414.RAW", std::to_string(c.sizeBefore)}};
        EXPECT_EQ(rawBytesWithoutIndex(before, look).size(), c.fault ? 1u : 0u);
    }
}

}  // namespace
}  // namespace pk7::robustness
