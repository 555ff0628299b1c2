// Files renamed and deleted under a running station by someone else: the program goes on with
// the files as they now stand (a name in another case is the same DOS file, a deleted report is
// written again), never with what it saw before.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/robustness/drive_check.h"
#include "tests/support/station.h"

namespace pk7::robustness {
namespace {

namespace fs = std::filesystem;

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The hour's count in a day file's line "14;N" ("?" reads as 0, no such line as -1), read from the
// file as it stands, also mid-run: a DriveLook keeps "?" as text and reads only whole files.
long countOfHour(const std::string& dayFile, int hour) {
    const std::string start = std::to_string(hour) + ";";
    const std::size_t at = dayFile.find("\n" + start);
    return at == std::string::npos ? -1 : std::atol(dayFile.c_str() + at + 1 + start.size());
}

TEST(BehindItsBack, RenamedAndDeletedFilesAreFollowedAsTheyNowStand) {
    // The hourly file rewritten at every echo, the recording on.
    test::StationSetup setup = test::busyStation({2004, 1, 5, 14, 0, 0}, "05012004\r\n", 0, true);
    setup.com1 = "sim:seed=3,read=200,echoes=900";
    setup.hoursLimit = 2;
    test::Station station(setup);
    station.keysAt(30 * 60, test::ALT_X);

    const fs::path data = station.drive.host("pelkorv7/datas");
    long countAtRename = -1;
    const VirtualTimeUs start = station.pc->clock.now();
    int step = 0;
    auto inner = station.pc->clock.onAdvance;
    station.pc->clock.onAdvance = [&](VirtualTimeUs now) {
        const double seconds = static_cast<double>(now - start) / 1e6;
        if (step == 0 && seconds >= 5 * 60) {
            ++step;
            countAtRename = countOfHour(test::readHostFile(data / "sta/05012004.sta"), 14);
            fs::rename(data / "sta/05012004.sta", data / "sta/05012004.STA");
            fs::rename(data / "sht/05012004.sht", data / "sht/05012004.SHT");
        } else if (step == 1 && seconds >= 12 * 60) {
            ++step;
            for (const auto& report : namesIn(data / "rmob")) fs::remove(data / "rmob" / report);
        }
        inner(now);
    };
    EXPECT_EQ(station.run(), 0);
    ASSERT_EQ(step, 2);

    EXPECT_EQ(namesIn(data / "sta"), std::set<std::string>{"05012004.STA"});
    EXPECT_EQ(namesIn(data / "sht"), std::set<std::string>{"05012004.SHT"});
    EXPECT_EQ(namesIn(data / "rmob").size(), 1u);  // written again on the way out
    ASSERT_GE(countAtRename, 0);
    EXPECT_GT(countOfHour(test::readHostFile(data / "sta/05012004.STA"), 14), countAtRename);
    const DriveLook look = lookAtDrive(station.drive.root());
    for (const auto& fault : look.faults) ADD_FAILURE() << fault;
}

}  // namespace
}  // namespace pk7::robustness
