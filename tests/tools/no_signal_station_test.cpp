// Hours without signal: a station on the virtual PC whose box is unplugged from 03:00 to
// 06:00 keeps its count files exactly as before, records those hours as without signal, and
// pk7-rmob publishes "???" there and the real counts elsewhere, saying how many it marked.
#include <gtest/gtest.h>

#include <memory>

#include "files/no_signal_layout.h"
#include "platform/box/sim_box.h"
#include "tests/support/station.h"
#include "tests/tools/tool_process.h"
#include "tests/tools/tools_fixture.h"
#include "tools/readers.h"

namespace pk7::test {
namespace {

namespace fs = std::filesystem;

// The box, and the same port with no box behind it while the clock is in [from, to) hours.
class UnpluggedBetween final : public PortBackend {
  public:
    UnpluggedBetween(Clock& clock, int fromHour, int toHour)
        : clock_(clock),
          box_(SimBoxSettings{}, clock),
          nothing_(SimBoxSettings{.mode = SimBoxMode::None}, clock),
          from_(fromHour),
          to_(toHour) {}
    std::uint8_t readModemStatus() override { return now().readModemStatus(); }
    void writeModemControl(std::uint8_t value) override {
        box_.writeModemControl(value);
        nothing_.writeModemControl(value);
    }
    std::int64_t countRisingEdges(std::int64_t reads) override {
        return now().countRisingEdges(reads);
    }

  private:
    PortBackend& now() {
        const int hour = clock_.getTime().hour;
        return hour >= from_ && hour < to_ ? static_cast<PortBackend&>(nothing_) : box_;
    }
    Clock& clock_;
    SimBox box_;
    SimBox nothing_;
    int from_;
    int to_;
};

TEST(NoSignalMarks, AnHourMostlyWithoutSignalIsNotCounted) {
    tools::MonthCounts month{2004, 2, std::vector<tools::DayCounts>(29)};
    month.days[0][0] = 12;
    month.days[0][1] = 0;
    month.days[0][2] = 5;
    month.days[1][3] = 9;
    std::vector<std::array<int, 24>> record(29);
    record[0][0] = 1800;  // half: still counted
    record[0][1] = 1801;
    record[0][2] = 3600;
    record[0][4] = 3600;  // not counted anyway: not marked again
    record[1][3] = 100;
    EXPECT_EQ(tools::markHoursWithoutSignal(month, record), 2);
    EXPECT_EQ(month.days[0][0], 12);
    EXPECT_FALSE(month.days[0][1]);
    EXPECT_FALSE(month.days[0][2]);
    EXPECT_EQ(month.days[1][3], 9);
    EXPECT_FALSE(month.days[0][4]);
}

const char* const COUNT_FILES[] = {
    "pelkorv7/datas/sta/10022004.sta",
    "pelkorv7/datas/sht/10022004.sht",
    "pelkorv7/datas/rmob/RMOB0204.txt",
};

const fs::path EXPECTED = fs::path(PK7_TOOLS_DATA) / "unplugged_day";

TEST(NoSignalStation, UnpluggedHoursArePublishedAsNotCountedAndTheCountFilesStayAsTheyWere) {
    StationSetup setup;
    setup.start = {2004, 2, 10, 1, 30, 0};
    setup.settings = settingsFile("COM1", 6165, 32, 0.125, 10, "GB");
    setup.marker = "10022004\r\n";
    Station station(setup);
    station.pc->ports.attach(0, std::make_unique<UnpluggedBetween>(station.pc->clock, 3, 6));
    station.keysAt(6.5 * 3600, ALT_X);  // 08:00
    ASSERT_EQ(station.run(), 0);

    // The count files are those the station wrote before it kept the record (tests/tools/data).
    EXPECT_EQ(
        compareWithExpected(station, EXPECTED, {COUNT_FILES[0], COUNT_FILES[1], COUNT_FILES[2]}),
        "");
    const auto hourly = splitCrlf(station.file(COUNT_FILES[0]));
    ASSERT_EQ(hourly.size(), 24u);
    // No echo without a box (the level coming back at 06:00 may count one in hour 5).
    for (int hour : {3, 4}) EXPECT_EQ(hourly[hour], std::to_string(hour) + ";0");

    // The record: the unplugged hours whole, the hours with a box without any.
    const std::string recordPath = std::string(no_signal::HOST_FOLDER) + "/10022004.nsg";
    ASSERT_TRUE(station.drive.exists(recordPath));
    const no_signal::DaySeconds record = no_signal::parse(station.file(recordPath));
    for (int hour = 0; hour < 24; ++hour) {
        if (hour >= 3 && hour < 6) {
            // Every scan of the hour; the one across 06:00 may give a little to hour 5 or 6.
            EXPECT_GE(record[hour], 3600 - 64) << "hour " << hour;
        } else if (hour != 6) {
            EXPECT_EQ(record[hour], 0) << "hour " << hour;
        } else {
            EXPECT_LE(record[hour], 64) << "hour " << hour;
        }
    }

    // pk7-rmob: "???" for 03 h to 05 h of the 10th, the counts of the other hours as the day
    // file has them.
    TestDrive home(false);
    fs::create_directories(home.host("out"));
    home.write("config/pelkorv7/rmob.conf", "lowpass-filter none\n");
    const std::map<std::string, std::string> environment = {
        {"HOME", home.root().string()},
        {"XDG_CONFIG_HOME", home.host("config").string()},
        {"PATH", "/usr/bin:/bin"}};
    const ToolRun run = runTool(
        PK7_RMOB_PROGRAM,
        {"--drive-c", station.drive.root().string(), "--out", "out", "--no-picture", "2004-02"},
        home.root(), environment);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("3 hours mostly without signal published as not counted"),
              std::string::npos)
        << run.out;
    const auto upload = splitCrlf(home.read("out/Observer_022004rmob.TXT"));
    ASSERT_GT(upload.size(), 10u);
    const std::string& row = upload[10];  // the 10th day
    ASSERT_EQ(row.substr(0, 4), " 10|");
    for (int hour = 0; hour < 24; ++hour) {
        const std::string cell = row.substr(4 + 5 * static_cast<std::size_t>(hour), 4);
        const std::string value = hourly[hour].substr(hourly[hour].find(';') + 1);
        if (hour >= 3 && hour < 6) {
            EXPECT_EQ(cell, "??? ") << "hour " << hour;
        } else if (value == "?") {
            EXPECT_EQ(cell, "??? ") << "hour " << hour;
        } else {
            EXPECT_EQ(std::stoi(cell), std::stoi(value)) << "hour " << hour;
        }
    }
}

}  // namespace
}  // namespace pk7::test
