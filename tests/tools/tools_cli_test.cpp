// The tool programs run as an observer runs them: --help, exit codes 0, 1 and 2, errors naming
// the file and the line, the upload file written from a station's drive and sent to a loopback
// FTP server, and the raw viewer on a recording the program made on the virtual PC.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "files/monthly_report.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/support/station.h"
#include "tests/tools/loopback_ftp_server.h"
#include "tests/tools/tool_process.h"
#include "tests/tools/tools_fixture.h"

namespace pk7::test {
namespace {

namespace fs = std::filesystem;

// Both program paths come from macros that must be defined when this source is compiled. Each run
// below starts one of these two programs.
const fs::path RMOB_PROGRAM = PK7_RMOB_PROGRAM;
const fs::path RAW_PROGRAM = PK7_RAW_PROGRAM;

// A home of its own, so no configuration of the machine running the tests is read.
class ToolsCli : public ::testing::Test {
  protected:
    // `home` serves as HOME and as the working directory of the children, so relative arguments
    // such as `out` and paths that begin with `~/` both land in it. `drive` plays the station's C
    // drive and is passed with --drive-c.
    TestDrive home{false};
    TestDrive drive;
    // XDG_CONFIG_HOME points at `config` below the home, which is why the tests write the settings
    // to config/pelkorv7. XDG_STATE_HOME is left unset, so the upload stamp is looked for in the
    // standard default place, .local/state below HOME.
    std::map<std::string, std::string> environment() const {
        return {{"HOME", home.root().string()},
                {"XDG_CONFIG_HOME", home.host("config").string()},
                {"XDG_DATA_HOME", home.host("data").string()},
                {"PATH", "/usr/bin:/bin"}};
    }
    ToolRun rmob(const std::vector<std::string>& args) {
        return runTool(RMOB_PROGRAM, args, home.root(), environment());
    }
    ToolRun raw(const std::vector<std::string>& args) {
        return runTool(RAW_PROGRAM, args, home.root(), environment());
    }
    // Lays out what a normal run for 2004-02 needs. Tests call it first and then spoil or replace
    // single files, so a failure can be put down to the one thing changed.
    void stationMonth() {
        drive.write(TOOLS_OBSERVER, observerText());
        writeDayFiles(drive, TOOLS_STA, february2004());
        // No `code` line is set here, so output names start with the observer's name:
        // Observer_022004rmob.TXT. Tests that write `code LYON` instead get names starting with
        // LYON.
        home.write("config/pelkorv7/rmob.conf", "lowpass-filter none\nemail ann@example.org\n");
        fs::create_directories(home.host("out"));
    }
};

bool isPng(const std::string& bytes) {
    // The first 8 bytes are the PNG signature. Requiring more than 24 bytes means that the file
    // goes on past the signature (8), the first chunk's length and type (8) and the width and
    // height (8), so a file cut off there fails.
    return bytes.size() > 24 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

TEST_F(ToolsCli, HelpUsageAndUnknownOptions) {
    for (const fs::path& program : {RMOB_PROGRAM, RAW_PROGRAM}) {
        const ToolRun help = runTool(program, {"--help"}, home.root(), environment());
        EXPECT_EQ(help.exitCode, 0) << program;
        // With a start position of 0, rfind can match only at index 0, so this is a prefix test:
        // the help has to begin with the usage line and the program's own file name.
        EXPECT_EQ(help.out.rfind("Usage: " + program.filename().string(), 0), 0u) << help.out;
        EXPECT_NE(help.out.find("Exit codes: 0 done, 1 bad input"), std::string::npos);
        const ToolRun unknown = runTool(program, {"--colour", "red"}, home.root(), environment());
        EXPECT_EQ(unknown.exitCode, 2);
        EXPECT_NE(unknown.err.find("unknown option --colour"), std::string::npos);
    }
    // A month out of range, a malformed month, two months, a day without the colorgramme, a day
    // that is not a number, and two options that name different report sources. stationMonth() is
    // not called here, so getting 2 instead of 1 shows that the arguments are judged before input
    // files are looked for.
    const std::vector<std::string> usageErrors[] = {{"2004-13"},
                                                    {"04-2"},
                                                    {"2004-02", "2004-03"},
                                                    {"--day", "3", "2004-02"},
                                                    {"--colorgramme", "--day", "x", "2004-02"},
                                                    {"--report", "a", "--from-report", "2004-02"}};
    for (const auto& args : usageErrors) EXPECT_EQ(rmob(args).exitCode, 2) << args.front();
    const ToolRun none = runTool(RAW_PROGRAM, {}, home.root(), environment());
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.err.find("Usage: "), std::string::npos);
    const ToolRun shortHelp = rmob({"-h"});
    EXPECT_EQ(shortHelp.exitCode, 0);
    EXPECT_EQ(shortHelp.out, rmob({"--help"}).out);
    const ToolRun version = rmob({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // Only the first line is compared. When there is no newline, find gives npos and substr takes
    // the whole output.
    EXPECT_EQ(version.out.substr(0, version.out.find('\n')), "pk7-rmob 7.1.0");
}

// "MMYYYY" of the month UT at `when`.
std::string monthDigits(std::time_t when) {
    // tm_mon counts from 0 and tm_year from 1900, hence the two additions: February 2004 is held
    // as 1 and 104 and gives "022004". The buffer is larger than the six digits need because the
    // format would also have to fit any other int values without truncation.
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::snprintf(text, sizeof text, "%02d%04d", utc.tm_mon + 1, utc.tm_year + 1900);
    return text;
}

TEST_F(ToolsCli, NoMonthGivenIsTheCurrentMonthUt) {
    stationMonth();
    // The child reads the clock itself at some moment between these two readings, so the month it
    // used is one of the two.
    const std::string before = monthDigits(std::time(nullptr));
    const ToolRun run = rmob({"--drive-c", drive.root().string(), "--out", "out"});
    const std::string after = monthDigits(std::time(nullptr));
    // The drive holds day files of February 2004 only, so success here also shows that a month
    // without day files is no error.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A run across the turn of a month may name either.
    EXPECT_TRUE(run.out.find("out/Observer_" + before + "rmob.TXT\n") == 0 ||
                run.out.find("out/Observer_" + after + "rmob.TXT\n") == 0)
        << run.out;
}

TEST_F(ToolsCli, UploadFileFromAStationDrive) {
    stationMonth();
    const ToolRun run =
        rmob({"--drive-c", drive.root().string(), "--out", "out", "--colorgramme", "2004-02"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The paths are listed one per line, relative because --out was relative. The digits differ by
    // file type: RMOB-0402.DAT has the year before the month, while 022004 in the other names is
    // the month followed by the full year.
    EXPECT_EQ(run.out,
              "out/Observer_022004rmob.TXT\nout/RMOB-0402.DAT\nout/Observer_022004.jpg\n"
              "out/Observer_022004rmob.png\n"
              "0 hours mostly without signal published as not counted (\"???\")\n");
    EXPECT_EQ(home.read("out/Observer_022004rmob.TXT"), toolsData("Observer_022004rmob.TXT"));
    // The DAT holds the counted hours: day 1 from 0 h first, none of day 7 (no day file).
    const std::string dat = home.read("out/RMOB-0402.DAT");
    EXPECT_EQ(dat.rfind("04020100,00,", 0), 0u) << dat.substr(0, 40);
    // Dates in the DAT run year, month, day, so day 7 would appear as 040207. Searching for the
    // date alone covers all hours of that day.
    EXPECT_EQ(dat.find("040207"), std::string::npos);
    // The rmob.conf sets no code: said, with the name the files took.
    EXPECT_NE(run.err.find("sets no code: the files are named after the observer's name, "
                           "\"Observer\""),
              std::string::npos)
        << run.err;
    // The file left by the run above would hide the effect of --no-dat, so it goes first. The same
    // is done below before a file's absence or fresh content is checked.
    fs::remove(home.host("out/RMOB-0402.DAT"));
    ASSERT_EQ(
        rmob({"--drive-c", drive.root().string(), "--out", "out", "--no-dat", "2004-02"}).exitCode,
        0);
    EXPECT_FALSE(home.exists("out/RMOB-0402.DAT"));
    // An encoding the tool does not know is a usage error; a code given is not warned about.
    EXPECT_EQ(
        rmob({"--drive-c", drive.root().string(), "--encoding", "latin9", "2004-02"}).exitCode, 2);
    home.write("config/pelkorv7/rmob.conf", "code LYON\n");
    const ToolRun coded = rmob({"--drive-c", drive.root().string(), "--out", "out", "2004-02"});
    ASSERT_EQ(coded.exitCode, 0) << coded.err;
    // The whole error output must be empty, so a warning about anything else, such as the email
    // this configuration lacks, would fail the test too.
    EXPECT_EQ(coded.err, "");
    // A missing configuration file is not an error: the run succeeds and the warning gives the
    // full path it looked at.
    fs::remove(home.host("config/pelkorv7/rmob.conf"));
    const ToolRun unset = rmob({"--drive-c", drive.root().string(), "--out", "out", "2004-02"});
    ASSERT_EQ(unset.exitCode, 0) << unset.err;
    EXPECT_NE(unset.err.find("no " + home.host("config/pelkorv7/rmob.conf").string() +
                             ": the files are named after"),
              std::string::npos)
        << unset.err;
    // Puts back the settings of stationMonth(), since the runs that follow are expected to use
    // names starting with Observer. The two picture checks just below read files that earlier runs
    // left behind.
    home.write("config/pelkorv7/rmob.conf", "lowpass-filter none\nemail ann@example.org\n");
    EXPECT_TRUE(isPng(home.read("out/Observer_022004rmob.png")));
    EXPECT_EQ(home.read("out/Observer_022004.jpg").substr(0, 3), "\xff\xd8\xff");
    fs::remove(home.host("out/Observer_022004.jpg"));
    ASSERT_EQ(rmob({"--drive-c", drive.root().string(), "--out", "out", "--no-picture", "2004-02"})
                  .exitCode,
              0);
    EXPECT_FALSE(home.exists("out/Observer_022004.jpg"));

    // The drive of the host configuration serves when none is given.
    home.write("config/pelkorv7/host.conf", "drive-c " + drive.root().string() + "\n");
    // With the old text file gone, the comparison below can pass only if this run found the drive
    // through host.conf and wrote the file anew.
    fs::remove(home.host("out/Observer_022004rmob.TXT"));
    ASSERT_EQ(rmob({"--out", "out", "2004-02"}).exitCode, 0);
    EXPECT_EQ(home.read("out/Observer_022004rmob.TXT"), toolsData("Observer_022004rmob.TXT"));

    // The day chart must be a day of the month.
    EXPECT_EQ(rmob({"--out", "out", "--colorgramme", "--day", "30", "2004-02"}).exitCode, 2);
}

TEST_F(ToolsCli, UploadFileFromTheStationsReport) {
    stationMonth();
    // The virtual clock stands at 23:00 on 29 February 2004, so the report written from it is the
    // one for February, with the month's last day included.
    VirtualPc pc(drive.root(), {2004, 2, 29, 23, 0, 0});
    AppState app;
    writeMonthlyReport(pc.drive, app.dayFiles, app.observer, pc.machine.getDate());
    // The report's name has the month before the year: RMOB0204 is February 2004, and March, asked
    // for at the end, would be RMOB0304.
    const std::string report = drive.host("pelkorv7/datas/rmob/RMOB0204.txt").string();
    // No month is given, yet the output must be named 022004. The observer file is passed by its
    // own option because there is no --drive-c to find it on.
    ToolRun run = rmob(
        {"--report", report, "--observer", drive.host(TOOLS_OBSERVER).string(), "--out", "out"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(home.read("out/Observer_022004rmob.TXT"), toolsData("Observer_022004rmob.TXT"));
    fs::remove(home.host("out/Observer_022004rmob.TXT"));
    // The second way to the same result: the report is found on the drive from the month. Both
    // ways must give the same bytes as the file made from the day files.
    run = rmob({"--drive-c", drive.root().string(), "--from-report", "--out", "out", "2004-02"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(home.read("out/Observer_022004rmob.TXT"), toolsData("Observer_022004rmob.TXT"));
    // No report of March.
    run = rmob({"--drive-c", drive.root().string(), "--from-report", "--out", "out", "2004-03"});
    // The arguments are well formed and the input is missing, hence 1 and not 2.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("RMOB0304.txt: no such report"), std::string::npos) << run.err;
}

TEST_F(ToolsCli, BadInputNamesTheFileAndTheLine) {
    stationMonth();
    const std::string root = drive.root().string();
    // Day files are named day, month, year, so this replaces 12 February. The first line is valid
    // and the second is not, which lets the check tell a true line count from a constant 1.
    drive.write(std::string(TOOLS_STA) + "12022004.sta", "0;1\r\n1;x\r\n");
    ToolRun run = rmob({"--drive-c", root, "--out", "out", "2004-02"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("12022004.sta:2: \"x\" is not an echo count"), std::string::npos)
        << run.err;
    // The error must come before the upload file is written, so no partial month is left behind.
    EXPECT_FALSE(home.exists("out/Observer_022004rmob.TXT"));

    // Without this the next run could stop at the same day file again. A day with no file is
    // accepted, as day 7 shows.
    fs::remove(drive.host(std::string(TOOLS_STA) + "12022004.sta"));
    std::vector<std::string> values = {"Ann", "Observer", "France", "Lyon", "004", "50",    "12",
                                       "E",   "45",       "45",     "36",   "+",   "f",     "a",
                                       "45",  "10",       " ",      "r",    "m",   "Laptop"};
    drive.write(TOOLS_OBSERVER, observerText(values));
    run = rmob({"--drive-c", root, "--out", "out", "2004-02"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("OBSERVER.CFG:16: \"E\" is not \"-\" (East) or \"+\" (West)"),
              std::string::npos)
        << run.err;

    fs::remove(drive.host(TOOLS_OBSERVER));
    run = rmob({"--drive-c", root, "--out", "out", "2004-02"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("OBSERVER.CFG: No such file or directory"), std::string::npos)
        << run.err;

    drive.write(TOOLS_OBSERVER, observerText());
    home.write("config/pelkorv7/rmob.conf", "lowpass-filter none\nftp-password hunter2\n");
    run = rmob({"--drive-c", root, "--out", "out", "2004-02"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("rmob.conf:2: no password is kept here"), std::string::npos) << run.err;
    // The message names the file and the line but must not repeat the value found there.
    EXPECT_EQ(run.err.find("hunter2"), std::string::npos);
}

TEST_F(ToolsCli, UploadToTheConfiguredFtpServer) {
    stationMonth();
    // The server has to exist before the configuration is put together, because its port is part
    // of the text.
    LoopbackFtpServer server;
    home.write("ftp-password", "s3cret word\n");
    // Read and write for the owner alone, mode 0600. It is set again below after the password file
    // has been rewritten.
    const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    fs::permissions(home.host("ftp-password"), ownerOnly);
    const std::string config =
        "lowpass-filter none\nemail ann@example.org\nftp-host 127.0.0.1\nftp-port " +
        std::to_string(server.port()) +
        "\nftp-user station\nftp-password-file ~/ftp-password\nftp-directory rmob\n";
    home.write("config/pelkorv7/rmob.conf", config);
    const std::string root = drive.root().string();
    ToolRun run = rmob({"--drive-c", root, "--out", "out", "--colorgramme", "--upload", "2004-02"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.find("s3cret"), std::string::npos);
    EXPECT_NE(run.out.find("sent to ftp://127.0.0.1:" + std::to_string(server.port()) + "/rmob\n"),
              std::string::npos)
        << run.out;
    // The stamp the station's pages read: the time of this upload.
    const std::string stamp = home.read(".local/state/pelkorv7/last-upload");
    // The stamp is a count of seconds since 1970. The tolerance of 60 s equals the longest time
    // runTool lets a child run. Text that is no number makes stoll throw, which also fails the
    // test.
    EXPECT_NEAR(std::stoll(stamp), static_cast<double>(std::time(nullptr)), 60) << stamp;
    const auto files = server.files();
    // Exactly these four files and no temporary ones. The keys include the configured
    // ftp-directory, and at() throws for a missing name, so a file sent to another folder fails
    // here.
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files.at("rmob/RMOB-0402.DAT"), home.read("out/RMOB-0402.DAT"));
    EXPECT_EQ(files.at("rmob/Observer_022004rmob.TXT"), toolsData("Observer_022004rmob.TXT"));
    EXPECT_EQ(files.at("rmob/Observer_022004.jpg"), home.read("out/Observer_022004.jpg"));
    EXPECT_EQ(files.at("rmob/Observer_022004rmob.png"), home.read("out/Observer_022004rmob.png"));
    // By default a file is stored under its final name, so no rename from a .part name may appear
    // among the commands.
    const auto commands = server.commands();
    EXPECT_EQ(std::find(commands.begin(), commands.end(), "RNFR Observer_022004.jpg.part"),
              commands.end());

    // Store-then-rename on request.
    LoopbackFtpServer renaming;
    home.write("config/pelkorv7/rmob.conf",
               "lowpass-filter none\nemail ann@example.org\nftp-host 127.0.0.1\nftp-port " +
                   std::to_string(renaming.port()) +
                   "\nftp-user station\nftp-password-file ~/ftp-password\n");
    run = rmob({"--drive-c", root, "--out", "out", "--upload", "--store-then-rename", "2004-02"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The server's own folder: one slash after the port.
    EXPECT_NE(run.out.find("sent to ftp://127.0.0.1:" + std::to_string(renaming.port()) + "/\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(renaming.files().at("Observer_022004.jpg"), home.read("out/Observer_022004.jpg"));
    const auto renames = renaming.commands();
    EXPECT_NE(std::find(renames.begin(), renames.end(), "RNTO Observer_022004.jpg"), renames.end());
    // Asking for the rename without --upload is a usage error.
    EXPECT_EQ(rmob({"--drive-c", root, "--store-then-rename", "2004-02"}).exitCode, 2);
    // Points back to the first server, which is still running, for the refused login below.
    home.write("config/pelkorv7/rmob.conf", config);

    // A wrong password: the files are written here, the upload fails without showing it.
    home.write("ftp-password", "not it\n");
    fs::permissions(home.host("ftp-password"), ownerOnly);
    // The stamp and the text file of the successful upload are removed, so the checks below see
    // only what the refused run does: it writes the files but leaves no stamp.
    fs::remove(home.host(".local/state/pelkorv7/last-upload"));
    fs::remove(home.host("out/Observer_022004rmob.TXT"));
    run = rmob({"--drive-c", root, "--out", "out", "--upload", "2004-02"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("the login was refused: 530"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("not it"), std::string::npos);
    EXPECT_TRUE(home.exists("out/Observer_022004rmob.TXT"));
    EXPECT_FALSE(home.exists(".local/state/pelkorv7/last-upload"));

    // No server named: an error, not a silent success.
    home.write("config/pelkorv7/rmob.conf", "code LYON\n");
    run = rmob({"--drive-c", root, "--out", "out", "--upload", "2004-02"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("no ftp-host"), std::string::npos) << run.err;
    EXPECT_TRUE(home.exists("out/LYON_022004rmob.TXT"));
}

TEST_F(ToolsCli, RawViewerOnAStationRecording) {
    StationSetup setup;
    // 33 is the scan time in seconds that the viewer must report, and 33 / 256.0, about 0.129, is
    // that time divided by 256.
    setup.settings = settingsFile("COM1", 6600, 33, 33 / 256.0, 10, "GB", 0, true);
    setup.marker = "05012004\r\n";
    Station station(setup);
    // Alt+X ends the station after 300 virtual seconds, enough for about nine scans of 33 s. The
    // recording lies on the drive of `station`, not on the fixture's own `drive`.
    station.keysAt(300, ALT_X);
    ASSERT_EQ(station.run(), 0);
    const std::string rawFile = station.drive.host("pelkorv7/datas/raw/05010414.RAW").string();

    ToolRun run = raw({rawFile});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("scan time 33 s\nline  seconds"), std::string::npos) << run.out;
    // The second scan starts one scan time in, at 33.0 s. It begins at offset 255, right after the
    // 255 points of the first scan, and has 255 points itself.
    EXPECT_NE(run.out.find("\n   2     33.0        255   255"), std::string::npos) << run.out;

    run = raw({rawFile, "--scan", "2", "--csv", "scan2.csv", "--png", "scan2.png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string csv = home.read("scan2.csv");
    // One header line and 255 points make 256 newlines.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 256);
    EXPECT_EQ(csv.substr(0, csv.find('\n', csv.find('\n') + 1)).substr(43, 10), "2,0,255,33");
    EXPECT_TRUE(isPng(home.read("scan2.png")));

    run = raw({rawFile, "--from", "40", "--to", "41", "--csv", "-"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("line,point,offset,seconds,level,hour_count\n2,", 0), 0u) << run.out;

    // A valid number that selects nothing is bad input, code 1. The three calls after it
    // contradict themselves or are out of range and give 2: a range that runs backwards, a scan
    // time of zero, and two options that both pick scans.
    run = raw({rawFile, "--scan", "999", "--csv", "-"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("no indexed scan in the selection"), std::string::npos) << run.err;
    EXPECT_EQ(raw({rawFile, "--scans", "3-1"}).exitCode, 2);
    EXPECT_EQ(raw({rawFile, "--scan-time", "0"}).exitCode, 2);
    EXPECT_EQ(raw({rawFile, "--scan", "1", "--scans", "1-2"}).exitCode, 2);

    // Without the station's settings the scan time must be given.
    home.write("alone/05010414.RAW", station.file("pelkorv7/datas/raw/05010414.RAW"));
    // On the station the index lies in a folder of its own, ndx next to raw. Here it sits beside
    // the recording, and the viewer must find it in both places.
    home.write("alone/05010414.NDX", station.file("pelkorv7/datas/ndx/05010414.NDX"));
    EXPECT_EQ(raw({"alone/05010414.RAW"}).exitCode, 2);
    EXPECT_EQ(raw({"alone/05010414.RAW", "--scan-time", "33"}).exitCode, 0);

    // A malformed index line and a missing index are bad input.
    home.write("alone/05010414.NDX",
               "0;       0;       0\r\n0;     255;     255\r\n0;   x;   1\r\n");
    run = raw({"alone/05010414.RAW", "--scan-time", "33"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("05010414.NDX:3: "), std::string::npos) << run.err;
    fs::remove(home.host("alone/05010414.NDX"));
    run = raw({"alone/05010414.RAW", "--scan-time", "33"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("no index file beside it"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace pk7::test
