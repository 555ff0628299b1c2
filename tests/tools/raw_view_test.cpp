// The raw recording viewer against recordings the program made on the virtual PC (a whole
// recorded stretch, and one switched off and on within the hour with Alt+W), against small
// hand-made pairs for the cases a run cannot time exactly, and against cut or malformed files.
#include "tools/raw_view.h"

#include <cmath>
#include <filesystem>

#include "files/raw_recording.h"
#include "tests/support/station.h"
#include "tests/tools/tools_fixture.h"

namespace pk7::test {
namespace {

using tools::RawRecording;
using tools::RawSelection;
using tools::ToolError;

constexpr const char* RAW_FILE = "pelkorv7/datas/raw/05010414.RAW";
constexpr const char* INDEX_FILE = "pelkorv7/datas/ndx/05010414.NDX";
constexpr double SCAN_TIME = 33;

// The index read with nothing but string splitting.
struct PlainIndexLine {
    long count;
    unsigned long start;
    unsigned long total;
};
std::vector<PlainIndexLine> plainIndex(const std::string& text) {
    std::vector<PlainIndexLine> lines;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2) {
        const std::string line = text.substr(from, end - from);
        const std::size_t a = line.find(';');
        const std::size_t b = line.find(';', a + 1);
        lines.push_back({std::stol(line.substr(0, a)), std::stoul(line.substr(a + 1, b - a - 1)),
                         std::stoul(line.substr(b + 1))});
    }
    return lines;
}

// A station recording from 14:00 on the simulated box, with the given keys, stopped by Alt+X.
struct Recorded {
    std::unique_ptr<Station> station;
    std::string raw;
    std::vector<PlainIndexLine> index;
    RawRecording recording;
};

Recorded record(const std::vector<std::pair<double, std::string>>& keys, double stopSeconds) {
    StationSetup setup;
    setup.settings = settingsFile("COM1", 6600, 33, 33 / 256.0, 10, "GB", 0, true);
    setup.marker = "05012004\r\n";
    Recorded r;
    r.station = std::make_unique<Station>(setup);
    for (const auto& [at, bytes] : keys) r.station->keysAt(at, bytes);
    r.station->keysAt(stopSeconds, ALT_X);
    EXPECT_EQ(r.station->run(), 0);
    r.raw = r.station->file(RAW_FILE);
    r.index = plainIndex(r.station->file(INDEX_FILE));
    r.recording =
        tools::loadRecording(r.station->drive.host(RAW_FILE), r.station->drive.host(INDEX_FILE));
    return r;
}

std::vector<std::string> csvRows(const std::string& csv) {
    std::vector<std::string> rows;
    std::size_t from = 0;
    for (std::size_t end; (end = csv.find('\n', from)) != std::string::npos; from = end + 1)
        rows.push_back(csv.substr(from, end - from));
    return rows;
}

bool hasNote(const RawRecording& recording, const std::string& text) {
    for (const auto& note : recording.notes)
        if (note.find(text) != std::string::npos) return true;
    return false;
}

TEST(RawViewerOnTheVirtualPc, AWholeRecordingAgreesWithItsIndex) {
    const Recorded r = record({}, 600);
    ASSERT_GE(r.index.size(), 15u);
    ASSERT_EQ(r.recording.scans.size(), r.index.size());
    for (std::size_t k = 0; k < r.index.size(); ++k) {
        const tools::RawScan& scan = r.recording.scans[k];
        EXPECT_EQ(scan.line, static_cast<int>(k + 1));
        EXPECT_EQ(scan.offset, r.index[k].start);
        EXPECT_EQ(scan.offset, 255 * k);
        EXPECT_EQ(scan.byteCount, 255);
        EXPECT_EQ(scan.hourCount, r.index[k].count);
        EXPECT_EQ(scan.scanNumber, static_cast<std::int64_t>(k));
        EXPECT_FALSE(scan.resumed);
        if (k > 0) {
            ASSERT_TRUE(scan.echoStep);
            EXPECT_EQ(*scan.echoStep, r.index[k].count - r.index[k - 1].count);
        }
    }
    // The scan cut by the exit lies after the last indexed scan.
    const std::size_t indexed = 255 * r.index.size();
    ASSERT_GE(r.raw.size(), indexed);
    EXPECT_LT(r.raw.size(), indexed + 255);
    EXPECT_EQ(hasNote(r.recording, "bytes " + std::to_string(indexed) + " to "),
              r.raw.size() > indexed);
    // The hour's file holds the count of the scans indexed, and of the cut scan's echoes.
    const std::string sta = r.station->staFile("05012004");
    const std::size_t line14 = sta.find("\r\n14;") + 5;
    EXPECT_GE(std::stol(sta.substr(line14)), r.index.back().count);

    // A scan's levels are the raw file's bytes at its offset, at its seconds.
    RawSelection third;
    third.firstLine = third.lastLine = 3;
    const auto rows = csvRows(tools::levelsCsv(r.recording, third, SCAN_TIME));
    ASSERT_EQ(rows.size(), 256u);
    EXPECT_EQ(rows[0], "line,point,offset,seconds,level,hour_count");
    for (int p = 0; p < 255; ++p) {
        char expected[96];
        std::snprintf(expected, sizeof expected, "3,%d,%d,%.3f,%d,%ld", p, 510 + p,
                      (2 + p / 255.0) * SCAN_TIME, static_cast<unsigned char>(r.raw[510 + p]),
                      r.index[2].count);
        EXPECT_EQ(rows[p + 1], expected);
    }
    // The listing has one row per index line with its offset and count.
    const std::string listing = tools::scanListing(r.recording, SCAN_TIME);
    for (std::size_t k = 0; k < r.index.size(); ++k) {
        char row[64];
        std::snprintf(row, sizeof row, "\n%4zu %8.1f %10lu   255 %6ld", k + 1, k * SCAN_TIME,
                      r.index[k].start, r.index[k].count);
        EXPECT_NE(listing.find(row), std::string::npos) << row;
    }
}

TEST(RawViewerOnTheVirtualPc, RecordingSwitchedOffAndOnWithinTheHour) {
    const Recorded r = record({{200, ALT_W}, {300, ALT_W}}, 600);
    ASSERT_EQ(r.recording.scans.size(), r.index.size());
    // The one line whose totals differ is where the recording resumed.
    std::size_t resumedAt = 0;
    for (std::size_t k = 1; k < r.index.size(); ++k)
        if (r.index[k].start != r.index[k].total) resumedAt = k;
    ASSERT_GT(resumedAt, 3u);
    ASSERT_LT(resumedAt + 3, r.index.size());

    for (std::size_t k = 0; k < r.index.size(); ++k) {
        const tools::RawScan& scan = r.recording.scans[k];
        EXPECT_EQ(scan.offset, r.index[k].start) << k;
        EXPECT_EQ(scan.hourCount, r.index[k].count) << k;
        EXPECT_EQ(scan.resumed, k == resumedAt) << k;
        EXPECT_LE(scan.offset + scan.byteCount, r.raw.size());
    }
    // Seconds count the scans that went by unrecorded: about 100 s switched off, 33 s a scan.
    const tools::RawScan& before = r.recording.scans[resumedAt - 1];
    const tools::RawScan& resumed = r.recording.scans[resumedAt];
    const auto passed = resumed.scanNumber - before.scanNumber;
    EXPECT_EQ(passed, static_cast<std::int64_t>(
                          (r.index[resumedAt].total - r.index[resumedAt - 1].start) / 255));
    EXPECT_GE(passed, 3);
    EXPECT_LE(passed, 5);
    EXPECT_TRUE(resumed.gapKnown);
    EXPECT_EQ(r.recording.scans[resumedAt + 1].scanNumber, resumed.scanNumber + 1);
    // The resumed scan was recorded from within: it holds its last points, and the scans after
    // it start right after its bytes.
    EXPECT_LT(resumed.byteCount, 255);
    EXPECT_EQ(resumed.firstPoint, 255 - resumed.byteCount);
    EXPECT_EQ(r.index[resumedAt + 1].start, r.index[resumedAt].start + resumed.byteCount);
    EXPECT_GT(tools::pointSeconds(resumed, 0, SCAN_TIME), resumed.scanNumber * SCAN_TIME);

    // Every byte of the raw file is a scan's or is named in a note: the part of the scan cut
    // when the recording went off, and the part of the last scan cut at the exit.
    const std::size_t firstStretchEnd = 255 * resumedAt;
    const std::size_t resumedStart = r.index[resumedAt].start;
    ASSERT_GE(resumedStart, firstStretchEnd);
    if (resumedStart > firstStretchEnd) {
        EXPECT_TRUE(hasNote(r.recording, "bytes " + std::to_string(firstStretchEnd) + " to " +
                                             std::to_string(resumedStart - 1) +
                                             " after lines 1 to " + std::to_string(resumedAt)));
    }
    const bool cutAtExit = r.raw.size() > r.index.back().start + 255;
    for (const std::string& note : r.recording.notes)
        EXPECT_EQ(note.find("more than the raw file holds"), std::string::npos) << note;
    EXPECT_EQ(r.recording.notes.size(),
              std::size_t{resumedStart > firstStretchEnd} + std::size_t{cutAtExit});
}

// Hand-made pairs in the station's own index format.
class RawPair : public ::testing::Test {
  protected:
    TestDrive drive{false};
    void write(const std::string& raw, const std::vector<std::tuple<int, double, double>>& lines) {
        std::string index;
        for (const auto& [count, start, total] : lines) index += scanIndexLine(count, start, total);
        drive.write("05010414.RAW", raw);
        drive.write("05010414.NDX", index);
    }
    RawRecording load() {
        return tools::loadRecording(drive.host("05010414.RAW"), drive.host("05010414.NDX"));
    }
    static std::string levels(std::uint8_t level, int count) {
        return std::string(count, static_cast<char>(level));
    }
};

TEST_F(RawPair, OffAndOnAtScanEndsCountsTheScansBetween) {
    // As the station writes it when the switch falls on scan ends: two scans, one unrecorded,
    // two more; then a restart whose total tells nothing about the time between.
    write(levels(1, 255) + levels(2, 255) + levels(4, 255) + levels(5, 255) + levels(6, 255),
          {{0, 0, 0}, {1, 255, 255}, {1, 510, 765}, {3, 765, 765}, {0, 1020, 255}});
    const RawRecording r = load();
    ASSERT_EQ(r.scans.size(), 5u);
    const std::int64_t numbers[] = {0, 1, 3, 4, 5};
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(r.scans[k].scanNumber, numbers[k]) << k;
        EXPECT_EQ(r.scans[k].byteCount, 255);
        EXPECT_EQ(r.levels[r.scans[k].offset], k < 2 ? k + 1 : k + 2);
    }
    EXPECT_TRUE(r.scans[2].resumed);
    EXPECT_TRUE(r.scans[2].gapKnown);
    EXPECT_TRUE(r.scans[4].resumed);
    EXPECT_FALSE(r.scans[4].gapKnown);
    EXPECT_EQ(r.scans[3].echoStep, 2);
    EXPECT_FALSE(r.scans[4].echoStep);  // the count went back: a reset or a new run
    EXPECT_TRUE(r.notes.empty());
    const std::string listing = tools::scanListing(r, 10);
    EXPECT_NE(
        listing.find(
            "\n   3     30.0        510   255      1     0    4    4    4  recording resumed\n"),
        std::string::npos)
        << listing;
    EXPECT_NE(listing.find("recording resumed, gap unknown"), std::string::npos);
}

TEST_F(RawPair, AScanRecordedFromWithinHoldsItsLastPoints) {
    // Recording switched on at point 100 of a scan, with offsets that describe the file: the
    // first scan holds 155 bytes, its points 100 to 254.
    write(levels(3, 155) + levels(4, 255), {{0, 0, 510}, {0, 155, 155}});
    const RawRecording r = load();
    ASSERT_EQ(r.scans.size(), 2u);
    EXPECT_EQ(r.scans[0].byteCount, 155);
    EXPECT_EQ(r.scans[0].firstPoint, 100);
    EXPECT_EQ(r.scans[1].byteCount, 255);
    EXPECT_EQ(r.scans[1].firstPoint, 0);
    EXPECT_EQ(r.scans[1].scanNumber, 1);
    EXPECT_DOUBLE_EQ(tools::pointSeconds(r.scans[0], 0, 25.5), 10.0);
    RawSelection all;
    const auto rows = csvRows(tools::levelsCsv(r, all, 25.5));
    ASSERT_EQ(rows.size(), 1u + 155 + 255);
    EXPECT_EQ(rows[1], "1,100,0,10.000,3,0");
    EXPECT_EQ(rows[156], "2,0,155,25.500,4,0");
    EXPECT_TRUE(r.notes.empty());
}

TEST_F(RawPair, OffsetsRunningAheadOfTheLevelsAreNoted) {
    // The index counts the scan switched on at point 100 as a whole one.
    write(levels(3, 155) + levels(4, 255), {{0, 0, 510}, {0, 255, 255}});
    const RawRecording r = load();
    ASSERT_EQ(r.scans.size(), 2u);
    EXPECT_EQ(r.scans[1].byteCount, 155);
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_NE(r.notes[0].find("lines 1 to 2 count 100 bytes more than the raw file holds"),
              std::string::npos);
}

TEST_F(RawPair, TimeRangesAndThePlot) {
    // Four scans of 10 s, a level of 100 with one point of 200 in the third; an echo counted
    // at the end of the third scan.
    std::string raw = levels(100, 4 * 255);
    raw[2 * 255 + 51] = static_cast<char>(200);
    write(raw, {{0, 0, 0}, {0, 255, 255}, {1, 510, 510}, {1, 765, 765}});
    const RawRecording r = load();
    RawSelection range;
    range.fromSeconds = 21.0;
    range.toSeconds = 29.0;
    const auto chosen = tools::selectedScans(r, range, 10);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], 2u);
    const auto rows = csvRows(tools::levelsCsv(r, range, 10));
    // Points at 21.0 s to 29.0 s: 20.0 + p * 10 / 255 with p = 26 ... 229.
    ASSERT_EQ(rows.size(), 1u + 204);
    EXPECT_EQ(rows[1].substr(0, 7), "3,26,53");
    EXPECT_EQ(rows.back().substr(0, 8), "3,229,73");

    RawSelection all;
    const tools::RgbImage plot = tools::levelPlot(r, all, 10);
    EXPECT_EQ(plot.width(), 1000);
    EXPECT_EQ(plot.height(), 340);
    // The plot spans 0 to 40 s over x 48 to 984; level L is drawn at y = 295 - L.
    const auto xOf = [](double seconds) {
        return 48 + static_cast<int>(std::lround(seconds / 40 * 936));
    };
    const tools::Rgb trace{0, 0, 160};
    const tools::Rgb step{220, 0, 0};
    EXPECT_EQ(plot.at(xOf(6), 295 - 100), trace);
    EXPECT_EQ(plot.at(xOf(6), 295 - 150), tools::WHITE_RGB);
    EXPECT_EQ(plot.at(xOf(20 + 51 * 10 / 255.0), 295 - 200), trace);
    // The step of the third scan at its end, 30 s; none at the others' ends.
    int stepPixels = 0;
    for (int y = 40; y <= 295; ++y) stepPixels += plot.at(xOf(30), y) == step;
    EXPECT_GT(stepPixels, 60);
    for (double end : {10.0, 20.0})
        for (int y = 40; y < 190; ++y) EXPECT_NE(plot.at(xOf(end), y), step) << end;
}

TEST_F(RawPair, CutAndMalformedPairsGiveTheirError) {
    const std::string raw = levels(7, 3 * 255);
    const std::vector<std::tuple<int, double, double>> lines = {
        {0, 0, 0}, {0, 255, 255}, {0, 510, 510}};
    // Cut before the last scan's first byte: the raw file is named.
    write(raw.substr(0, 500), lines);
    try {
        load();
        FAIL() << "no error";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.file(), drive.host("05010414.RAW").string());
        EXPECT_NE(error.report().find("cut short"), std::string::npos);
    }
    // Cut within the last scan: read, the shortfall noted.
    write(raw.substr(0, 600), lines);
    RawRecording r = load();
    EXPECT_EQ(r.scans[2].byteCount, 90);
    EXPECT_TRUE(hasNote(r, "or the raw file was cut short"));
    // Offsets going back: the index line is named.
    write(raw, {{0, 0, 0}, {0, 510, 510}, {0, 255, 255}});
    try {
        load();
        FAIL() << "no error";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.file(), drive.host("05010414.NDX").string());
        EXPECT_EQ(error.line(), 3);
    }
    // An index cut in its last line, and a missing raw file.
    drive.write("05010414.NDX", "0;       0;       0\r\n0;     25");
    try {
        load();
        FAIL() << "no error";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.line(), 2);
    }
    std::filesystem::remove(drive.host("05010414.RAW"));
    EXPECT_THROW(load(), ToolError);
    // An empty pair is an hour with nothing indexed yet.
    write("", {});
    EXPECT_TRUE(load().scans.empty());
}

TEST(RawViewerFiles, IndexAndSettingsAreFoundInTheStationTree) {
    TestDrive drive;
    drive.write("PELKORV7/DATAS/RAW/05010414.RAW", "");
    drive.write("PELKORV7/DATAS/NDX/05010414.ndx", "");
    drive.write("PELKORV7/pk7.cfg", "COM1\r\n");
    const auto raw = drive.host("PELKORV7/DATAS/RAW/05010414.RAW");
    const auto index = tools::indexFileOf(raw);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->filename(), "05010414.ndx");
    const auto settings = tools::settingsFileOf(raw);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->filename(), "pk7.cfg");
    // An index beside the raw file wins.
    drive.write("PELKORV7/DATAS/RAW/05010414.NDX", "");
    EXPECT_EQ(tools::indexFileOf(raw)->parent_path().filename(), "RAW");
    EXPECT_FALSE(tools::indexFileOf(drive.host("elsewhere/01010100.RAW")));
}

}  // namespace
}  // namespace pk7::test
