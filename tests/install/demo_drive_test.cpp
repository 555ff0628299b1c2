// The demo station's drive C, as scripts/make-demo-drive.sh prepares it.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "tests/install/process_runner.h"

namespace pk7::test {
namespace {

namespace fs = std::filesystem;

// Runs the script that prepares the demo drive as a separate bash process and inspects the files
// it leaves. Three runs share one temporary folder in order: a first that builds the tree, a
// second that must leave changed settings alone, and one with --reset that rewrites the settings
// but keeps the counts file. The line splitter reads a file as bytes and fails the test if
// anything follows the last CR LF, still returning the lines found.
std::vector<std::string> crlfLinesOfFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << path << ": bytes after the last line end";
    return lines;
}

TEST(DemoDrive, HoldsAStationReadyToCalibrateOnCom1) {
    std::random_device device;
    const fs::path base = fs::temp_directory_path() / ("pk7-demo-" + std::to_string(device()));
    // A blank, a semicolon and quotes in the folder name catch an argument the script leaves
    // unquoted.
    const fs::path drive = base / "demo drive; \"c\"";
    const fs::path script = fs::path(PK7_SOURCE_DIR) / "scripts" / "make-demo-drive.sh";
    const std::map<std::string, std::string> environment = {{"PATH", "/usr/bin:/bin"}};

    const auto made =
        runProcess("/bin/bash", {script.string(), drive.string()}, PK7_SOURCE_DIR, environment, "");
    ASSERT_EQ(made.exitCode, 0) << made.output;

    const fs::path home = drive / "PELKORV7";
    for (const char* folder : {"STA", "RMOB", "RAW", "NDX", "SHT"})
        EXPECT_TRUE(fs::is_directory(home / "DATAS" / folder)) << folder;

    const auto settings = crlfLinesOfFile(home / "PK7.CFG");
    ASSERT_EQ(settings.size(), 10u);
    EXPECT_EQ(settings[0], "COM1");
    EXPECT_EQ(settings[1], "     0");  // no calibrated window: the calibration runs
    EXPECT_EQ(settings[6], " 0.0000000000E+00");
    EXPECT_EQ(settings[8], "GB");

    const auto observer = crlfLinesOfFile(home / "OBSERVER.CFG");
    ASSERT_EQ(observer.size(), 40u);
    EXPECT_EQ(observer[0], "[FIRST NAME]");
    EXPECT_EQ(observer[38], "[REMARKS]");
    EXPECT_GE(observer[3].size(), 3u);  // a name: the observer form stays closed
    EXPECT_EQ(observer[37], "Pelkor v 7.1 Software");
    EXPECT_TRUE(fs::is_regular_file(home / "sauve"));

    // A second run keeps what the station has written meanwhile; --reset restores the demo.
    std::ofstream(home / "PK7.CFG", std::ios::trunc) << "changed";
    // Each stream is a temporary closed at the end of its statement, so both files are complete
    // before the script starts again.
    std::ofstream(home / "DATAS" / "STA" / "05012004.sta") << "counts";
    ASSERT_EQ(
        runProcess("/bin/bash", {script.string(), drive.string()}, PK7_SOURCE_DIR, environment, "")
            .exitCode,
        0);
    // Read raw, since the text has no line end and the splitter would report that as a failure.
    std::ifstream kept(home / "PK7.CFG", std::ios::binary);
    std::string keptText((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(keptText, "changed");
    ASSERT_EQ(runProcess("/bin/bash", {script.string(), "--reset", drive.string()}, PK7_SOURCE_DIR,
                         environment, "")
                  .exitCode,
              0);
    EXPECT_EQ(crlfLinesOfFile(home / "PK7.CFG").size(), 10u);
    EXPECT_TRUE(fs::exists(home / "DATAS" / "STA" / "05012004.sta"));
    fs::remove_all(base);
}

}  // namespace
}  // namespace pk7::test
