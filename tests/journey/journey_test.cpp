// The journey of a new observer, from the Debian package to a published month: the package
// unpacked into a scratch root, a station set up with its pk7-setup for an observer at
// 71°30′00″ W, 33°15′36″ S, its Pelkorv7 run on the virtual PC for 48 hours across a midnight
// and a month end, every hour's count held against the echoes the simulated box made, the
// month made by its pk7-rmob and uploaded over explicit FTPS to a local server with a private
// CA, and the web page of the running station fetched.
// The package is named by PK7_JOURNEY_DEB (scripts/test.sh sets it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/install/process_runner.h"
#include "tests/support/count_bounds.h"
#include "tests/support/ftps_server.h"
#include "tests/support/http_client.h"
#include "tests/support/test_drive.h"
#include "tests/support/truth.h"

namespace pk7::test {
namespace {

namespace fs = std::filesystem;

// Walks the journey once for the whole suite and lets each test examine a part of what it left
// behind. SetUpTestSuite unpacks the package, writes this station file, runs pk7-setup and then
// the station, and stores paths, outputs and the box's truth file in the one Journey that
// journey() returns. A stage that fails leaves its reason there, and SetUp then fails each test
// with it. Tests read the day files through hourCount, and the publishing test compares them with
// the month file cut up by uploadRows. The last test starts a station of its own on the same
// drive.
constexpr std::string_view STATION_FILE =
    "# a station near Santiago\n"
    "language GB\n"
    "port COM1\n"
    "first-name Ana\n"
    "name Durand\n"
    "country Chile\n"
    "city Santiago\n"
    "longitude 71 30 0 W\n"
    "latitude 33 15 36 S\n"
    "frequency 143.050 MHz\n"
    "antenna Yagi 3\n"
    "azimuth 180\n"
    "elevation 20\n";

// 48 hours from noon on 30 December: two midnights, the month end and the year end.
constexpr CivilDateTime RUN_FROM{2026, 12, 30, 12, 0, 0};
// The script run.txt in SetUpTestSuite spells out the same start and end as text, so a change here
// or in RUN_FROM needs the same change there; otherwise the count test asks for hours the station
// never ran.
constexpr int RUN_HOURS = 48;
constexpr VirtualTimeUs US_PER_HOUR = 3'600'000'000;

struct Journey {
    std::string failure;  // why the journey could not be walked; empty when it was
    fs::path base, root, drive;
    std::map<std::string, std::string> environment;
    std::string setupOutput, stationOutput;
    TruthFile truth;
    double stationSeconds = 0;  // wall time of the 48 virtual hours

    fs::path program(std::string_view name) const { return root / "usr" / "bin" / name; }
};

// The object is built at the first call and lives to the end of the program, so the static suite
// functions and the separate fixture object of each test share it.
Journey& journey() {
    static Journey j;
    return j;
}

// The day file's count of an hour, or nothing when the hour holds none ("?") or is missing.
std::optional<std::int64_t> hourCount(const fs::path& drive, const CivilDateTime& day, int hour) {
    char name[32];
    // Day, month, year: 30 December 2026 gives 30122026.sta.
    std::snprintf(name, sizeof name, "%02d%02d%04d.sta", day.day, day.month, day.year);
    const auto lines = splitCrlf(readHostFile(drive / "PELKORV7" / "DATAS" / "STA" / name));
    if (lines.size() != 24) return std::nullopt;
    const std::string& line = lines[static_cast<std::size_t>(hour)];
    const auto semicolon = line.find(';');
    // The count follows the semicolon. A question mark must be sorted out here, since std::stoll
    // throws on text without digits.
    if (semicolon == std::string::npos || line.substr(semicolon + 1) == "?") return std::nullopt;
    return std::stoll(line.substr(semicolon + 1));
}

CivilDateTime civilOf(VirtualTimeUs time) {
    return toCivil(time);
}

class ObserverJourney : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        Journey& j = journey();
        const char* deb = std::getenv("PK7_JOURNEY_DEB");
        if (deb == nullptr || !fs::is_regular_file(deb)) {
            j.failure = "PK7_JOURNEY_DEB names no package (scripts/test.sh sets it)";
            return;
        }
        std::random_device device;
        // The random number makes a clash between simultaneous runs unlikely. The path is set
        // before any folder is made, so TearDownTestSuite can also remove a walk that broke off
        // half-way.
        j.base = fs::temp_directory_path() / ("pk7-journey-" + std::to_string(device()));
        j.root = j.base / "root";
        j.drive = j.base / "drive c";
        fs::create_directories(j.base / "home");
        // HOME lies in the scratch folder, so the settings under .config belong to this journey
        // alone: the first test looks there for a host.conf, the publishing test puts its
        // rmob.conf there.
        j.environment = {{"HOME", (j.base / "home").string()}, {"PATH", "/usr/bin:/bin"}};
        // With -x, dpkg-deb only extracts the files; it neither registers the package nor runs its
        // maintainer scripts, so root rights are not needed.
        const auto unpacked =
            runProcess("/usr/bin/dpkg-deb", {"-x", fs::absolute(deb).string(), j.root.string()},
                       j.base, j.environment, "");
        if (unpacked.exitCode != 0) {
            j.failure = "dpkg-deb -x: " + unpacked.output;
            return;
        }

        std::ofstream(j.base / "station.txt", std::ios::binary) << STATION_FILE;
        const auto setup =
            runProcess(j.program("pk7-setup"), {"--drive-c", j.drive.string(), "station.txt"},
                       j.base, j.environment, "");
        j.setupOutput = setup.output;
        if (setup.exitCode != 0) {
            j.failure =
                "pk7-setup ended with " + std::to_string(setup.exitCode) + ": " + setup.output;
            return;
        }

        std::ofstream(j.base / "run.txt")
            << "start 2026-12-30 12:00:00\nat 2027-01-01 12:00:00 key Alt+X\n";
        const auto started = std::chrono::steady_clock::now();
        const auto station = runProcess(
            j.program("Pelkorv7"),
            {"--drive-c", j.drive.string(), "--com1",
             "sim:truth=" + (j.base / "truth.txt").string(), "--script", "run.txt", "--headless"},
            j.base, j.environment, "");
        j.stationSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        j.stationOutput = station.output;
        if (station.exitCode != 0) {
            j.failure =
                "Pelkorv7 ended with " + std::to_string(station.exitCode) + ": " + station.output;
            return;
        }
        j.truth = readTruthFile(j.base / "truth.txt");
        std::cout << "[   NOTE   ] 48 virtual hours in " << j.stationSeconds << " s, "
                  << j.truth.echoes.size() << " echoes made by the box\n";
    }
    static void TearDownTestSuite() {
        if (!journey().base.empty()) fs::remove_all(journey().base);
    }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test works on a walk
    // that broke off.
    void SetUp() override { ASSERT_EQ(journey().failure, ""); }
};

TEST_F(ObserverJourney, TheNewStationIsSetUpWithTheDialogsThresholds) {
    const Journey& j = journey();
    const auto settings = splitCrlf(readHostFile(j.drive / "PELKORV7" / "PK7.CFG"));
    ASSERT_GE(settings.size(), 10u);
    EXPECT_EQ(settings[0], "COM1");
    // The station file names no thresholds, so 70 for both is what pk7-setup puts in by itself.
    EXPECT_EQ(settings[2], "70");
    EXPECT_EQ(settings[3], "70");
    EXPECT_FALSE(fs::exists(j.base / "home" / ".config" / "pelkorv7" / "host.conf"));
    EXPECT_TRUE(j.truth.badLines.empty()) << j.truth.badLines.front();
}

TEST_F(ObserverJourney, EveryHourCountsWithinTheBoundsOfTheBoxsTruth) {
    const Journey& j = journey();
    const auto made = echoesPerHour(j.truth.echoes);
    const VirtualTimeUs from = toVirtualTime(RUN_FROM);
    std::int64_t madeTotal = 0, countedTotal = 0;
    for (int h = 0; h < RUN_HOURS; ++h) {
        // Hours are stepped in virtual time and turned into a date afterwards, which carries them
        // over the month and year end: h = 12 is 31 December 00h, h = 36 is 1 January 2027 00h.
        const VirtualTimeUs hourStart = from + h * US_PER_HOUR;
        const CivilDateTime when = civilOf(hourStart);
        const auto counted = hourCount(j.drive, when, when.hour);
        const auto found = made.find(hourStart);
        const std::int64_t echoes = found == made.end() ? 0 : found->second;
        char label[32];
        std::snprintf(label, sizeof label, "%04d-%02d-%02d %02dh", when.year, when.month, when.day,
                      when.hour);
        ASSERT_TRUE(counted) << label << ": no count in the day file";
        EXPECT_TRUE(hourCountWithinBounds(echoes, *counted))
            << label << ": the box made " << echoes << " echoes, the station counted " << *counted;
        madeTotal += echoes;
        countedTotal += *counted;
    }
    std::cout << "[   NOTE   ] " << RUN_HOURS << " hours: " << madeTotal << " echoes made, "
              << countedTotal << " counted\n";
    EXPECT_GT(madeTotal, 0);
}

// The month's upload file, as RMOB receives it, read into its day rows.
std::map<int, std::vector<std::string>> uploadRows(const std::string& text) {
    std::map<int, std::vector<std::string>> rows;
    for (const std::string& line : splitCrlf(text)) {
        // A day row has the day in columns 1 and 2 and a bar in column 3, as in " 30|"; lines of
        // another shape are passed over. The length is tested first so that the indexes exist.
        if (line.size() < 4 || line[0] != ' ' || line[3] != '|') continue;
        std::vector<std::string> cells;
        for (std::size_t at = 4; at < line.size();) {
            const auto bar = line.find('|', at);
            if (bar == std::string::npos) break;
            std::string cell = line.substr(at, bar - at);
            while (!cell.empty() && cell.back() == ' ') cell.pop_back();
            while (!cell.empty() && cell.front() == ' ') cell.erase(0, 1);
            // A blank cell is kept as an empty string, so the position in the vector remains the
            // hour.
            cells.push_back(cell);
            at = bar + 1;
        }
        rows[std::stoi(line.substr(1, 2))] = cells;
    }
    return rows;
}

TEST_F(ObserverJourney, TheMonthIsPublishedOverFtpsWithAPrivateCaByteForByte) {
    const Journey& j = journey();
    fs::create_directories(j.base / "served");
    fs::create_directories(j.base / "certificates");
    // Comes before rmob.conf is written, because the port and the CA file named there are taken
    // from this server object.
    FtpsServer server(PK7_SOURCE_DIR "/tests/support/ftps_server.py", j.base / "served",
                      j.base / "certificates", "station", "meteor 143");
    ASSERT_NE(server.port(), 0) << server.log();
    const fs::path home = j.base / "home";
    std::ofstream(home / "ftp-password") << "meteor 143\n";
    fs::permissions(home / "ftp-password", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(home / ".config" / "pelkorv7");
    // The ~ stands for HOME in the journey's environment, the folder the password file was just
    // written to. The CA file is named because the system's own list does not hold a private CA.
    std::ofstream(home / ".config" / "pelkorv7" / "rmob.conf")
        << "ftp-host 127.0.0.1\nftp-port " << server.port()
        << "\nftp-user station\nftp-password-file ~/ftp-password\nftp-tls explicit\n"
        << "ftp-ca-file " << server.caFile().string() << "\nftp-retries 0\n";
    fs::create_directories(j.base / "out");
    const auto rmob =
        runProcess(j.program("pk7-rmob"),
                   {"--drive-c", j.drive.string(), "--out", "out", "--upload", "2026-12"}, j.base,
                   j.environment, "");
    ASSERT_EQ(rmob.exitCode, 0) << rmob.output << server.log();

    // What was uploaded is what was written, file for file.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(j.base / "out")) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(readHostFile(j.base / "served" / name), readHostFile(entry.path())) << name;
        ++files;
    }
    // The count also fails an empty out folder, for which the loop above would compare nothing and
    // pass.
    EXPECT_EQ(files, 3);  // the table, its picture and the hour lines
    const std::string text = readHostFile(j.base / "served" / "Durand_122026rmob.TXT");
    EXPECT_NE(text.find("[Longitude]071d3000 W\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Latitude ]033d1536 S\r\n"), std::string::npos) << text;
    // Decimal degrees, west and south negative: 71 + 30/60 = 71.5 and 33 + 15/60 + 36/3600 =
    // 33.26.
    EXPECT_NE(text.find("[Longitude GMAP]-71.50000\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Latitude GMAP]-33.26000\r\n"), std::string::npos) << text;

    // Its hours are the station's: the two December days it ran, hour by hour, in the table and
    // in the hour lines.
    const std::string hours = readHostFile(j.base / "served" / "RMOB-2612.DAT");
    const auto rows = uploadRows(text);
    ASSERT_EQ(rows.size(), 31u);
    for (int day : {30, 31}) {
        ASSERT_EQ(rows.at(day).size(), 24u) << day;
        for (int hour = 0; hour < 24; ++hour) {
            const auto counted = hourCount(j.drive, {2026, 12, day, 0, 0, 0}, hour);
            const std::string expected = counted ? std::to_string(*counted) : "???";
            EXPECT_EQ(rows.at(day)[static_cast<std::size_t>(hour)], expected)
                << "December " << day << ", " << hour << "h";
            if (!counted) continue;
            char line[32];
            // A count of 57 at 13h on 30 December makes 26123013,13,57. The CR LF belongs to the
            // search text: without it 57 would also match 570.
            std::snprintf(line, sizeof line, "2612%02d%02d,%02d,%d\r\n", day, hour, hour,
                          static_cast<int>(*counted));
            EXPECT_NE(hours.find(line), std::string::npos) << line;
        }
    }
}

TEST_F(ObserverJourney, TheRunningStationsWebPageIsServed) {
    const Journey& j = journey();
    int errors[2];
    ASSERT_EQ(::pipe(errors), 0);
    // What execve needs is built before the fork, and these strings must stay unchanged while argv
    // points into them. Port 0 lets the system pick a free port, which the test learns from the
    // station's message.
    std::vector<std::string> args = {j.program("Pelkorv7").string(),
                                     "--drive-c",
                                     j.drive.string(),
                                     "--com1",
                                     "sim",
                                     "--headless",
                                     "--http",
                                     "0"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string home = "HOME=" + (j.base / "home").string();
    std::vector<char*> envp = {const_cast<char*>(home.c_str()),
                               const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(errors[1], 2);
        ::close(errors[0]);
        const int nothing = ::open("/dev/null", O_WRONLY);
        if (nothing >= 0) ::dup2(nothing, 1);  // the farewell screen
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(errors[1]);
    // "Pelkorv7: web pages at http://127.0.0.1:PORT/" once it listens.
    std::string said;
    int port = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (port == 0 && std::chrono::steady_clock::now() < deadline) {
        char buffer[256];
        const ssize_t n = ::read(errors[0], buffer, sizeof buffer);
        // Zero means end of file: the parent has closed its own write end, so the pipe ends when
        // the station does, and a failed start leaves the loop early.
        if (n <= 0) break;
        said.append(buffer, static_cast<std::size_t>(n));
        const auto at = said.find("web pages at http://127.0.0.1:");
        // The text searched for is 30 characters long, so the port begins at at + 30. Waiting for
        // the slash after it avoids taking 80 from a half-received 8080/; atoi stops at the slash.
        if (at != std::string::npos && said.find('/', at + 30) != std::string::npos)
            port = std::atoi(said.c_str() + at + 30);
    }
    // The replies are only collected here and checked after the station has been stopped and
    // reaped; an assertion that returned earlier would leave the process running.
    HttpReply page, status;
    if (port != 0) {
        page = httpGet(port, "/");
        status = httpGet(port, "/status.json");
    }
    ::kill(pid, SIGTERM);
    int wait = 0;
    ::waitpid(pid, &wait, 0);
    ::close(errors[0]);
    ASSERT_NE(port, 0) << said;
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.header("Content-Type").find("text/html"), std::string::npos) << page.headers;
    EXPECT_EQ(status.status, 200);
    EXPECT_NE(status.body.find("\"state\""), std::string::npos) << status.body;
    // SIGTERM must lead to an ordinary exit with code 0: a station killed by the signal itself
    // would make WIFEXITED false.
    EXPECT_TRUE(WIFEXITED(wait) && WEXITSTATUS(wait) == 0) << said;
}

}  // namespace
}  // namespace pk7::test
