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
#include "tests/support/test_drive.h"

namespace pk7::test {
namespace {

namespace fs = std::filesystem;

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
    // What the probe writes when started in c:\PELKORV7 of `drive`: its folder, its arguments.
    std::string probeRecord(const fs::path& drive = {}) const {
        const fs::path c = drive.empty() ? driveC : drive;
        return fs::canonical(c / "PELKORV7").string() + "\n--drive-c\n" + c.string() + "\n";
    }

    fs::path base, dist, driveC;
    std::map<std::string, std::string> environment;
};

TEST_F(InstallRun, EnterOnAFreshDriveBuildsTheStationAndStartsTheProgramThere) {
    const auto run = install("\r");
    EXPECT_EQ(run.exitCode, 0) << run.output;

    for (const char* folder : {"STA", "RMOB", "RAW", "NDX", "SHT"})
        EXPECT_TRUE(fs::is_directory(station() / "DATAS" / folder)) << folder;
    EXPECT_EQ(readHostFile(station() / "PK7.CFG"), "*\r\n");
    EXPECT_EQ(readHostFile(station() / "OBSERVER.CFG"), firstObserverFile());
    EXPECT_TRUE(fs::is_regular_file(station() / "sauve"));
    EXPECT_EQ(readHostFile(station() / "Pelkorv7"), readHostFile(PK7_INSTALL_PROBE));

    // The program ran in c:\PELKORV7 on the same drive C, and its console output reached the
    // installer's terminal.
    EXPECT_EQ(readHostFile(station() / "PROBE.TXT"), probeRecord());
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
    EXPECT_EQ(readHostFile(station() / "PROBE.TXT"), probeRecord());
    // Nobody at a terminal to ask: the station's own files are kept.
    EXPECT_EQ(readHostFile(station() / "OBSERVER.CFG"), "the observer's own description");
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
                                    {"PK7.CFG exists already. Overwrite (y/n)? ", "y\r"},
                                    {"OBSERVER.CFG exists already. Overwrite (y/n)? ", "n\r"},
                                    {"sauve exists already. Overwrite (y/n)? ", "\r"}});

    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(countOf(run.output, "Pelkorv7 exists already"), 0) << run.output;  // replaced
    EXPECT_EQ(readHostFile(station() / "PK7.CFG"), "*\r\n");
    EXPECT_EQ(readHostFile(station() / "OBSERVER.CFG"), "the observer's own");
    EXPECT_TRUE(fs::exists(station() / "PROBE.TXT"));
    EXPECT_NE(run.output.find("\x1b[0;97;44mOK <enter>"), std::string::npos);  // white on blue
}

TEST_F(InstallRun, AComspecThatNamesNothingEndsTheInstallAtTheFirstStep) {
    environment["COMSPEC"] = (base / "no such interpreter").string();
    const auto run = install("\r");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(countOf(run.output, "Could not execute COMMAND.COM"), 1) << run.output;
    EXPECT_EQ(countOf(run.output, "Install failed at step 1 (echo off): DOS error 2"), 1)
        << run.output;
    EXPECT_FALSE(fs::exists(driveC));
}

// The observer's usual ways to start it: from another folder, with a relative drive C folder
// on the command line or in host.conf. The archive is found beside the installer and the program
// runs on the drive C the observer meant.
TEST_F(InstallRun, FromAnotherFolderAndWithARelativeDriveCTheStationIsBuilt) {
    const fs::path elsewhere = base / "somewhere else";
    fs::create_directories(elsewhere);
    struct Case {
        std::string what;
        std::vector<std::string> arguments;
        std::string hostConf;  // replaces host.conf when not empty
        fs::path expectedDrive;
    };
    const Case cases[] = {
        {"host.conf drive, started elsewhere", {}, "", driveC},
        {"relative --drive-c", {"--drive-c", "rel drive"}, "", elsewhere / "rel drive"},
        {"relative drive in host.conf",
         {},
         "--drive-c conf drive # beside the shell\n",
         elsewhere / "conf drive"},
    };
    for (const auto& c : cases) {
        if (!c.hostConf.empty())
            std::ofstream(base / "config" / "pelkorv7" / "host.conf", std::ios::trunc)
                << c.hostConf;
        const auto run = runProcess(dist / "install", c.arguments, elsewhere, environment, "\r");
        EXPECT_EQ(run.exitCode, 0) << c.what << "\n" << run.output;
        EXPECT_EQ(countOf(run.output, "Archive not found"), 0) << c.what;
        EXPECT_EQ(readHostFile(c.expectedDrive / "PELKORV7" / "Pelkorv7"),
                  readHostFile(PK7_INSTALL_PROBE))
            << c.what;
        EXPECT_TRUE(fs::is_directory(c.expectedDrive / "PELKORV7" / "DATAS" / "SHT")) << c.what;
        EXPECT_EQ(readHostFile(c.expectedDrive / "PELKORV7" / "PROBE.TXT"),
                  probeRecord(c.expectedDrive))
            << c.what;
    }
}

TEST_F(InstallRun, ACorruptOrMissingArchiveEndsTheInstallNamingTheStep) {
    struct Case {
        std::string what;
        std::string archive;  // nothing: no archive at all
        std::string said;
    };
    const Case cases[] = {
        {"corrupt", "PK\x03\x04 this is no zip archive at all", "Not a usable zip archive"},
        {"missing", "", "Archive not found: files.zip"},
    };
    for (const auto& c : cases) {
        fs::remove_all(driveC);
        fs::remove(dist / "files.zip");
        if (!c.archive.empty()) std::ofstream(dist / "files.zip", std::ios::binary) << c.archive;

        const auto run = install("\r");

        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_EQ(countOf(run.output, c.said), 1) << c.what << run.output;
        EXPECT_EQ(countOf(run.output, "Install failed at step 9 (pkunzip -o files.zip"), 1)
            << c.what << run.output;
        // Nothing is started on a station without its program.
        EXPECT_EQ(countOf(run.output, "Bad command or file name"), 0) << c.what << run.output;
        EXPECT_FALSE(fs::exists(station() / "Pelkorv7")) << c.what;
    }
}

TEST_F(InstallRun, TheInstallerEndsNonZeroWhenTheProgramItStartedFailed) {
    writeZipArchive(dist / "files.zip", distributionEntries("/bin/false"));
    const auto run = install("\r");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(countOf(run.output, "Install failed at step 13 (Pelkorv7.exe): exit code 1"), 1)
        << run.output;
}

// An upgrade: the newer distribution replaces the program and keeps everything the station has
// made or been given, byte for byte.
TEST_F(InstallRun, AnUpgradeReplacesTheProgramAndKeepsEveryStationFile) {
    writeZipArchive(dist / "files.zip", distributionEntries("/bin/true"));
    ASSERT_EQ(install("\r").exitCode, 0);
    const std::map<std::string, std::string> stationFiles = {
        {"PK7.CFG", "GB\r\n2\r\n120\r\n"},
        {"OBSERVER.CFG", "[FIRST NAME]\r\nAnne\r\n"},
        {"sauve", "25122026"},
        {"DATAS/STA/24122026.sta", "00;12\r\n01;40000\r\n"},
        {"DATAS/SHT/24122026.sht", "0;3\r\n"},
        {"DATAS/RMOB/RMOB1226.txt", "Dec|12|40000\r\n"},
        {"DATAS/RAW/24122601.RAW", std::string("\x80\x81\0\xff", 4)},
        {"DATAS/NDX/24122601.NDX", "1 12\r\n"},
    };
    for (const auto& [name, bytes] : stationFiles)
        std::ofstream(station() / name, std::ios::binary | std::ios::trunc) << bytes;

    writeZipArchive(dist / "files.zip", distributionEntries(PK7_INSTALL_PROBE));
    const auto upgrade = install("\r");

    EXPECT_EQ(upgrade.exitCode, 0) << upgrade.output;
    EXPECT_EQ(readHostFile(station() / "Pelkorv7"), readHostFile(PK7_INSTALL_PROBE));
    for (const auto& [name, bytes] : stationFiles)
        EXPECT_EQ(readHostFile(station() / name), bytes) << name;
    EXPECT_EQ(readHostFile(station() / "PROBE.TXT"), probeRecord());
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

    // The script switches the PC off (exit code 3), which the installer reports.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(countOf(run.output, "(Pelkorv7.exe): exit code 3"), 1) << run.output;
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
