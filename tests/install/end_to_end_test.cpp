// The distribution as the observer runs it: install started from its folder, the command
// interpreter it finds beside itself, the archive unpacked on a fresh drive C, and the program
// of the archive (here a probe) started in c:\PELKORV7. Every folder has spaces, quotes and ";"
// in its path.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "install/dist/distribution.h"
#include "platform/png.h"
#include "tests/install/process_runner.h"

namespace pk7::test {
namespace {

namespace fs = std::filesystem;

std::string readHost(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class InstallRun : public ::testing::Test {
  protected:
    InstallRun() {
        std::random_device device;
        base = fs::temp_directory_path() / ("pk7-install-" + std::to_string(device()));
        dist = base / "dist folder; 'one' \"two\"";
        driveC = base / "drive c; it's \"quoted\"";
        fs::create_directories(dist);
        fs::create_directories(base / "home");
        fs::create_directories(base / "config" / "pelkorv7");
        std::ofstream(base / "config" / "pelkorv7" / "host.conf")
            << "# this station\n--drive-c " << driveC.string() << "\n";
        for (const char* program : {"install", "pk7-command"})
            fs::copy_file(fs::path(PK7_DIST_DIR) / program, dist / program);
        writeZipArchive(dist / "files.zip", distributionEntries(PK7_INSTALL_PROBE));
        environment = {{"HOME", (base / "home").string()},
                       {"XDG_CONFIG_HOME", (base / "config").string()},
                       {"PATH", "/usr/bin:/bin"}};
    }
    ~InstallRun() override { fs::remove_all(base); }

    ProcessResult install(const std::string& keys) {
        return runProcess(dist / "install", {}, dist, environment, keys);
    }
    ProcessResult command(const std::vector<std::string>& arguments) {
        return runProcess(dist / "pk7-command", arguments, dist, environment, "");
    }
    fs::path station() const { return driveC / "PELKORV7"; }

    fs::path base, dist, driveC;
    std::map<std::string, std::string> environment;
};

TEST_F(InstallRun, EnterOnAFreshDriveBuildsTheStationAndStartsTheProgramThere) {
    const auto run = install("\r");
    EXPECT_EQ(run.exitCode, 0) << run.output;

    for (const char* folder : {"STA", "RMOB", "RAW", "NDX", "SHT"})
        EXPECT_TRUE(fs::is_directory(station() / "DATAS" / folder)) << folder;
    EXPECT_EQ(readHost(station() / "PK7.CFG"), "*\r\n");
    EXPECT_EQ(readHost(station() / "OBSERVER.CFG"), firstObserverFile());
    EXPECT_TRUE(fs::is_regular_file(station() / "sauve"));
    EXPECT_EQ(readHost(station() / "Pelkorv7"), readHost(PK7_INSTALL_PROBE));

    // The program ran in c:\PELKORV7, and its console output reached the installer's terminal.
    EXPECT_EQ(readHost(station() / "PROBE.TXT"), fs::canonical(station()).string() + "\n");
    EXPECT_EQ(countOf(run.output, "probe started"), 1) << run.output;
    EXPECT_EQ(countOf(run.output, "Unable to create directory"), 0) << run.output;
    EXPECT_EQ(countOf(run.output, "Could not execute COMMAND.COM"), 0) << run.output;
}

TEST_F(InstallRun, ASecondRunReportsTheDirectoriesAndStillRunsTheRest) {
    ASSERT_EQ(install("\r").exitCode, 0);
    fs::remove(station() / "PROBE.TXT");
    std::ofstream(station() / "OBSERVER.CFG", std::ios::trunc) << "the observer's own description";

    const auto again = install("\r");

    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(countOf(again.output, "Unable to create directory"), 7) << again.output;
    EXPECT_EQ(readHost(station() / "PROBE.TXT"), fs::canonical(station()).string() + "\n");
    // Nobody at a terminal to ask: the station's own files are kept.
    EXPECT_EQ(readHost(station() / "OBSERVER.CFG"), "the observer's own description");
    EXPECT_EQ(countOf(again.output, "Could not execute COMMAND.COM"), 0);
}

// At a terminal the interpreter asks before it replaces a file, and the observer's Enter (a CR
// from the terminal) ends the answer: the programs get the terminal in its usual mode, not in
// the raw mode of the installer's prompt.
TEST_F(InstallRun, OnATerminalTheObserverIsAskedBeforeAFileIsReplaced) {
    ASSERT_EQ(install("\r").exitCode, 0);
    std::ofstream(station() / "PK7.CFG", std::ios::trunc) << "changed";
    std::ofstream(station() / "OBSERVER.CFG", std::ios::trunc) << "the observer's own";
    fs::remove(station() / "PROBE.TXT");

    const auto run = runOnTerminal(dist / "install", dist, environment,
                                   {{"Abandon/Cancel <ESC>", "\r"},
                                    {"Pelkorv7 exists already. Overwrite (y/n)? ", "n\r"},
                                    {"PK7.CFG exists already. Overwrite (y/n)? ", "y\r"},
                                    {"OBSERVER.CFG exists already. Overwrite (y/n)? ", "n\r"},
                                    {"sauve exists already. Overwrite (y/n)? ", "\r"}});

    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(readHost(station() / "PK7.CFG"), "*\r\n");
    EXPECT_EQ(readHost(station() / "OBSERVER.CFG"), "the observer's own");
    EXPECT_TRUE(fs::exists(station() / "PROBE.TXT"));
    EXPECT_NE(run.output.find("\x1b[0;97;44mOK <enter>"), std::string::npos);  // white on blue
}

TEST_F(InstallRun, AComspecThatNamesNothingFailsEveryCallAndSaysSoOnce) {
    environment["COMSPEC"] = (base / "no such interpreter").string();
    const auto run = install("\r");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(countOf(run.output, "Could not execute COMMAND.COM"), 1) << run.output;
    EXPECT_FALSE(fs::exists(driveC));
}

TEST_F(InstallRun, EscOrTheEndOfTheInputRunsNothing) {
    for (const std::string keys : {"\x1b", "a b\tq\x1b\r", ""}) {
        const auto run = install(keys);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_FALSE(fs::exists(driveC));
        // The prompt is the last thing written.
        auto end = run.output.find_last_not_of(" \n");
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(run.output.substr(0, end + 1).substr(end + 1 - 37),
                  "OK <enter>       Abandon/Cancel <ESC>");
    }
}

// The real distribution: the installed main program runs on the virtual PC (the host
// configuration file gives it a short script) and greets a fresh station with the language
// screen, then, once English is chosen, with the observer form.
TEST_F(InstallRun, TheInstalledProgramStartsWithTheLanguageScreenAndTheObserverForm) {
    fs::copy_file(fs::path(PK7_DIST_DIR) / "files.zip", dist / "files.zip",
                  fs::copy_options::overwrite_existing);
    const fs::path script = base / "first start; \"script\".txt";
    std::ofstream(script) << "start 2004-01-05 14:00:00\n"
                             "at +1s screenshot language.png\n"
                             "at +2s key G\n"
                             "at +3s screenshot observer.png\n"
                             "at +4s end\n";
    std::ofstream(base / "config" / "pelkorv7" / "host.conf", std::ios::app)
        << "--script " << script.string() << "\n";

    const auto run = install("\r");

    EXPECT_EQ(run.exitCode, 0) << run.output;
    const auto language = readPng(base / "language.png");
    ASSERT_TRUE(language) << run.output;
    // The French flag: blue, white and red bands.
    EXPECT_EQ(language->pixel(110, 220), 1);
    EXPECT_EQ(language->pixel(137, 220), 15);
    EXPECT_EQ(language->pixel(162, 220), 4);
    const auto observer = readPng(base / "observer.png");
    ASSERT_TRUE(observer) << run.output;
    // The form: a light blue work area under a white help strip.
    EXPECT_EQ(observer->pixel(35, 350), 9);
    EXPECT_EQ(observer->pixel(590, 107), 15);
}

TEST_F(InstallRun, TheInterpreterTakesDriveCFromTheCommandLineFirst) {
    const fs::path other = base / "other drive";
    fs::create_directories(other);
    EXPECT_EQ(command({"--drive-c", other.string(), "/C md c:\\HERE"}).exitCode, 0);
    EXPECT_TRUE(fs::is_directory(other / "HERE"));
    EXPECT_EQ(command({"/C", "md", "c:\\THERE"}).exitCode, 0);  // from host.conf
    EXPECT_TRUE(fs::is_directory(driveC / "THERE"));

    const auto failed = command({"/C md c:\\THERE"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.output, "Unable to create directory\n");
    EXPECT_EQ(command({"--frobnicate", "/C echo"}).exitCode, 2);
    EXPECT_EQ(command({"md c:\\X"}).exitCode, 2);  // no /C
    const auto echoed = command({"/C echo a;b & c | d"});
    EXPECT_EQ(echoed.output, "a;b & c | d\n");  // no shell sees the line
}

}  // namespace
}  // namespace pk7::test
