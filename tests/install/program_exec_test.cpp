// Program execution of the emulated PC: the environment, and programs started without a shell.
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "platform/live/program_exec.h"
#include "platform/live/quit_signals.h"

namespace pk7 {
namespace {

namespace fs = std::filesystem;

class ProgramExecution : public ::testing::Test {
  protected:
    ProgramExecution() {
        std::random_device device;
        folder = fs::temp_directory_path() / ("pk7-exec-" + std::to_string(device()));
        fs::create_directories(folder);
    }
    ~ProgramExecution() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(ProgramExecution, TheTailIsOneArgumentThatNoShellSees) {
    const fs::path made = folder / "a file; $(echo x) 'q' \"r\" *";
    EXPECT_EQ(runProgram("/usr/bin/touch", made.string()).dosError, 0);
    EXPECT_TRUE(fs::exists(made));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // Leading arguments come first, each one argument, then the tail.
    const fs::path first = folder / "first one";
    const auto both = runProgram("/usr/bin/touch", made.string(), {first.string()});
    EXPECT_EQ(both.dosError, 0);
    EXPECT_EQ(both.exitCode, 0);
    EXPECT_TRUE(fs::exists(first));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

TEST_F(ProgramExecution, TheExitCodeOfAStartedProgramIsKept) {
    struct Case {
        std::vector<std::string> leading;
        int exitCode;
    };
    const Case cases[] = {
        {{"-c", "exit 0"}, 0},
        {{"-c", "exit 7"}, 7},
        {{"-c", "kill -TERM $$"}, 128 + 15},
    };
    for (const auto& c : cases) {
        // The tail becomes $0 of the script.
        const auto run = runProgram("/bin/sh", "name", c.leading);
        EXPECT_EQ(run.dosError, 0) << c.leading[1];
        EXPECT_EQ(run.exitCode, c.exitCode) << c.leading[1];
    }
}

// A service manager stopping the installer while a step waits (an unanswered question) ends the
// step, which then counts as failed.
TEST_F(ProgramExecution, AQuitSignalWhileAProgramRunsIsPassedOnToIt) {
    installQuitSignalHandlers();
    const pthread_t waiting = pthread_self();
    std::thread stopper([waiting] {
        ::usleep(200 * 1000);
        pthread_kill(waiting, SIGTERM);  // to the waiting thread, as a lone process gets it
    });
    const auto run = runProgram("/bin/sleep", "60");
    stopper.join();
    EXPECT_EQ(run.dosError, 0);
    EXPECT_EQ(run.exitCode, 128 + SIGTERM);
}

TEST_F(ProgramExecution, AProgramThatCannotStartGivesADosErrorCode) {
    const fs::path plain = folder / "plain.txt";
    std::ofstream(plain) << "not a program";
    const fs::path junk = folder / "junk";
    std::ofstream(junk) << "\x01\x02\x03 not an executable format";
    fs::permissions(junk, fs::perms(0755));

    struct Case {
        std::string path;
        int code;
    };
    const Case cases[] = {
        {"", 2},
        {"no-such-program-here", 2},
        {(folder / "missing").string(), 2},
        {(folder / "missing" / "deeper").string(), 3},
        {(plain / "below").string(), 3},  // a file used as a folder
        {plain.string(), 5},              // not executable
        {folder.string(), 5},             // a folder
        {junk.string(), 11},              // executable bit, unknown format
        {"/bin/true", 0},
        {"/bin/false", 0},  // it started; its own exit code is kept apart
    };
    for (const auto& c : cases) EXPECT_EQ(runProgram(c.path, "/C echo").dosError, c.code) << c.path;
}

TEST(Environment, ComspecNamesTheSystemsOwnInterpreterWhenTheHostHasNone) {
    const char* saved = std::getenv("COMSPEC");
    const std::string previous = saved ? saved : "";

    ::setenv("COMSPEC", "/opt/other/interpreter", 1);
    EXPECT_EQ(getEnvironment("COMSPEC"), "/opt/other/interpreter");
    ::unsetenv("COMSPEC");
    const fs::path own = getEnvironment("COMSPEC");
    EXPECT_EQ(own.filename(), "pk7-command");
    EXPECT_EQ(own.parent_path(), fs::read_symlink("/proc/self/exe").parent_path());
    ::unsetenv("PK7_NOT_SET_ANYWHERE");
    EXPECT_EQ(getEnvironment("PK7_NOT_SET_ANYWHERE"), "");

    if (saved) ::setenv("COMSPEC", previous.c_str(), 1);
}

}  // namespace
}  // namespace pk7
