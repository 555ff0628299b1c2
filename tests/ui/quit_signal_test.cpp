// The real program, headless on the live host, stopped by SIGTERM, SIGINT or SIGHUP on each of
// its screens: it ends within 2 s, with exit code 0, and leaves every file whole.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/station.h"

namespace pk7 {
namespace {

using Steady = std::chrono::steady_clock;

double secondsSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// Pelkorv7 --headless on a drive C, its standard error read as it comes.
class HeadlessRun {
  public:
    HeadlessRun(const std::filesystem::path& driveC, const std::string& com1,
                const std::filesystem::path& config) {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(pipeFds[1], 2);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);  // no host.conf of the user's
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            const std::string drive = driveC.string();
            ::execl(PK7_MAIN_PROGRAM, PK7_MAIN_PROGRAM, "--headless", "--drive-c", drive.c_str(),
                    "--com1", com1.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        err_ = pipeFds[0];
    }
    ~HeadlessRun() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (err_ >= 0) ::close(err_);
    }

    bool started() const { return pid_ > 0; }
    const std::string& stderrText() const { return stderr_; }

    // Reads standard error until `text` has appeared, `seconds` have passed or the output ends.
    bool waitForText(const std::string& text, double seconds) {
        const auto start = Steady::now();
        while (stderr_.find(text) == std::string::npos) {
            if (secondsSince(start) > seconds || !readSome(50)) return false;
        }
        return true;
    }

    // Reads standard error for `seconds`, or until the output ends.
    void readFor(double seconds) {
        const auto start = Steady::now();
        while (secondsSince(start) < seconds && readSome(10)) {
        }
    }

    // Sends `signal`; the exit code once the program has ended, -1 when it still ran after
    // `seconds` (it is then killed).
    int stopWith(int signal, double seconds, double& tookS) {
        const auto start = Steady::now();
        ::kill(pid_, signal);
        while (secondsSince(start) < seconds) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                tookS = secondsSince(start);
                while (readSome(0)) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            readSome(10);
        }
        tookS = secondsSince(start);
        return -1;
    }

  private:
    // False at the end of the output.
    bool readSome(int timeoutMs) {
        pollfd fd{err_, POLLIN, 0};
        if (::poll(&fd, 1, timeoutMs) <= 0) return true;
        char buffer[4096];
        const ssize_t n = ::read(err_, buffer, sizeof buffer);
        if (n <= 0) return false;
        stderr_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int err_ = -1;
    bool ended_ = false;
    std::string stderr_;
};

int crlfLines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The day files the run made (the host's date, whatever it is), each with its lines.
std::vector<std::pair<std::filesystem::path, int>> dayFiles(const test::TestDrive& drive,
                                                            const char* folder) {
    std::vector<std::pair<std::filesystem::path, int>> files;
    for (const auto& entry : std::filesystem::directory_iterator(drive.host(folder)))
        files.emplace_back(entry.path(), crlfLines(drive.read(std::string(folder) + "/" +
                                                              entry.path().filename().string())));
    return files;
}

struct ScreenCase {
    const char* screen;
    std::string settings;
    std::string observer;
    std::string com1;
    std::string readyText;  // on standard error once the screen is up; empty: the day's files
};

void PrintTo(const ScreenCase& c, std::ostream* out) {
    *out << c.screen;
}

class QuitSignal : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(QuitSignal, EndsTheHeadlessProgramWithinTwoSecondsAndItsFilesWhole) {
    const ScreenCase& c = GetParam();
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        test::TestDrive drive;
        test::TestDrive config(false);
        drive.write("pelkorv7/PK7.CFG", c.settings);
        drive.write("pelkorv7/OBSERVER.CFG", c.observer);
        drive.write("pelkorv7/sauve", "");
        HeadlessRun run(drive.root(), c.com1, config.root());
        ASSERT_TRUE(run.started());
        if (!c.readyText.empty()) {
            ASSERT_TRUE(run.waitForText(c.readyText, 30)) << run.stderrText();
        } else {
            const auto start = Steady::now();
            while (std::filesystem::is_empty(drive.host("pelkorv7/datas/sta")) &&
                   secondsSince(start) < 30)
                run.readFor(0.05);
            ASSERT_FALSE(std::filesystem::is_empty(drive.host("pelkorv7/datas/sta")));
            run.readFor(0.5);  // well inside the screen
        }

        double tookS = 0;
        EXPECT_EQ(run.stopWith(signal, 2.0, tookS), 0) << run.stderrText();
        EXPECT_LT(tookS, 2.0);

        // What a person would have entered is never made up; the settings are whole.
        EXPECT_EQ(drive.read("pelkorv7/OBSERVER.CFG"), c.observer);
        const std::string settings = drive.read("pelkorv7/PK7.CFG");
        const int settingsLines = crlfLines(settings);
        EXPECT_TRUE(settingsLines <= 1 || settingsLines == 10) << settings;
        for (const auto& [path, lines] : dayFiles(drive, "pelkorv7/datas/sta"))
            EXPECT_EQ(lines, 24) << path;
        for (const auto& [path, lines] : dayFiles(drive, "pelkorv7/datas/sht"))
            EXPECT_EQ(lines, 144) << path;
    }
}

const std::string CALIBRATED = test::settingsFile("COM1", 6600, 33, 33 / 256.0, 10, "GB");
const std::string OBSERVER = test::observerFile("Ann", "Observer");
const std::string NO_OBSERVER = test::observerFile("", "");  // as a new station has it

INSTANTIATE_TEST_SUITE_P(
    EveryScreen, QuitSignal,
    ::testing::Values(ScreenCase{"language", "*\r\n", NO_OBSERVER, "sim",
                                 "The language screen waits for a person"},
                      ScreenCase{"observer form", CALIBRATED, NO_OBSERVER, "sim",
                                 "The observer form waits for a person"},
                      ScreenCase{"port dialog", test::settingsFile("*", 0, 0, 0, 0, "GB"), OBSERVER,
                                 "sim", "The port dialog waits for a person"},
                      ScreenCase{"interface error", test::settingsFile("COM1", 0, 0, 0, 0, "GB"),
                                 OBSERVER, "sim:mode=saturate,read=1", "trying COM1 again in"},
                      ScreenCase{"calibration", test::settingsFile("COM1", 0, 0, 0, 0, "GB"),
                                 OBSERVER, "sim", ""},
                      ScreenCase{"acquisition", CALIBRATED, OBSERVER, "sim", ""}),
    [](const ::testing::TestParamInfo<ScreenCase>& param) {
        std::string name = param.param.screen;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

}  // namespace
}  // namespace pk7
