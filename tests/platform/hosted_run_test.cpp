// Whole runs through runHosted: host options, the scenario script on the virtual PC, exit codes
// and the I/O error report, with tiny programs in place of the station.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/drive_c.h"
#include "platform/host.h"
#include "platform/png.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/support/test_drive.h"

namespace pk7 {
namespace {

namespace fs = std::filesystem;

// What the test programs saw, for the tests to look at afterwards.
struct Seen {
    std::int64_t atUs;
    int key;
};
// The programs are plain functions without access to the fixture, so they leave their results in
// globals.
std::vector<Seen> seenKeys;
std::vector<MouseReading> seenMice;
std::int64_t lastElapsedUs = 0;
bool programRan = false;

// Draws every key at a place of its own and every mouse reading as a pixel; Esc ends with 5.
int echoProgram(Machine& pc) {
    programRan = true;
    pc.openGraphics();
    pc.gfx.clearScreen();
    pc.gfx.setDrawColor(YELLOW);
    pc.gfx.drawText(8, 8, "keys:");
    int column = 0;
    for (;;) {
        MouseReading mouse = pc.mouse->read();
        // Idle polls add nothing: a reading is kept when a button is down, when it is the first,
        // or when x has changed. Only x is compared, so a script that wants a move without buttons
        // recorded has to change x.
        if (mouse.buttons != 0 || seenMice.empty() || mouse.x != seenMice.back().x) {
            seenMice.push_back(mouse);
            // The colour carries the button state for the screenshot checks: buttons 1 gives
            // colour 9, buttons 2 gives 10.
            pc.gfx.putPixel(mouse.x, mouse.y, 8 + mouse.buttons);
        }
        while (pc.keyPressed()) {
            int key = pc.readKey();
            seenKeys.push_back({pc.clock->elapsedUs(), key});
            // Esc is recorded before the return, so it is the last entry in seenKeys.
            if (key == 27) return 5;
            // The result lies between 1 and 15, so a key is never drawn in colour 0. For 'a', 97 %
            // 15 is 7 and the colour is 8.
            pc.gfx.setDrawColor(1 + key % 15);
            // Rows hold 78 characters of 8 pixels. Key number 78, counting from zero, goes back to
            // x = 8 and down to y = 32.
            pc.gfx.drawText(8 + 8 * (column % 78), 24 + 8 * (column / 78),
                            std::string(1, char(key)));
            ++column;
        }
        // The length of this pause sets how late an event can be noticed; the timing limits in the
        // tests rely on it.
        pc.pauseMs(10);
        lastElapsedUs = pc.clock->elapsedUs();
    }
}

// Pauses forever, writing nothing.
int foreverProgram(Machine& pc) {
    programRan = true;
    for (;;) {
        // The program never returns and has to be stopped from outside. The time is noted after
        // each pause, so at the stop it can lag by up to one minute.
        pc.pauseMs(60'000);
        lastElapsedUs = pc.clock->elapsedUs();
    }
}

// Waits for a key; Alt+X writes a file the way a shutdown would.
int shutdownProgram(Machine& pc) {
    programRan = true;
    for (;;) {
        std::uint8_t key = pc.readKey();
        // Alt+X arrives as two bytes, 0 and then 45. The 0 matches nothing and the loop simply
        // reads on.
        if (key == 45) {
            pc.drive->writeFile("c:\\shutdown.txt", "written\r\n");
            return 0;
        }
    }
}

int readSettingsProgram(Machine& pc) {
    programRan = true;
    // The failure is not caught here; it leaves the program and is turned into the report and exit
    // code by runHosted.
    pc.drive->readFile("c:\\pelkorv7\\PK7.CFG");
    return 0;
}

int writeBadPathProgram(Machine& pc) {
    pc.drive->writeFile("c:\\pelkorv7\\datas\\sta\\05012004.sta", "x");
    return 0;
}

bool seenRecordEvents = false;
bool seenWarnings = false;
int eventsProgram(Machine& pc) {
    seenRecordEvents = pc.recordEvents;
    seenWarnings = pc.warnings != nullptr;
    return 0;
}

struct RunOutput {
    int code;
    std::string out;
    std::string errors;
};

class HostedRun : public ::testing::Test {
  protected:
    // Runs once per test, not once per run(). In a test with several runs the lists keep growing,
    // and programRan stays true once a program has started.
    void SetUp() override {
        seenKeys.clear();
        seenMice.clear();
        lastElapsedUs = 0;
        programRan = false;
    }

    // Runs with a configuration folder of the test's own and every port on nothing.
    RunOutput run(std::vector<std::string> args, ProgramEntry program) {
        for (int n = 1; n <= 4; ++n) {
            args.push_back("--com" + std::to_string(n));
            args.push_back("none");
        }
        std::ostringstream out, errors;
        HostContext context;
        const std::string config = folder.root().string();
        context.environment = [config](std::string_view name) -> std::optional<std::string> {
            if (name == "XDG_CONFIG_HOME") return config;
            // Points HOME at a folder that should not exist, so nothing from the real home folder
            // can get into a run.
            if (name == "HOME") return "/nonexistent";
            return std::nullopt;
        };
        context.out = &out;
        context.errors = &errors;
        int code = runHosted(args, program, context);
        // The streams are local to this function, so their text is copied out before they go.
        return {code, out.str(), errors.str()};
    }

    // Returns the path on the host, which error messages quote. Relative screenshot names in a
    // script are placed beside the script, so "shots/seven.png" in "s/run.txt" ends up as
    // "s/shots/seven.png".
    std::string script(std::string_view name, std::string_view text) {
        folder.write(name, text);
        return folder.host(name).string();
    }

    test::TestDrive folder{false};
    test::TestDrive drive{false};
};

TEST_F(HostedRun, EveryScriptEventReachesTheProgramWhenTheClockGetsThere) {
    std::string path = script("s/run.txt",
                              "start 2004-01-31 23:50:00\n"
                              "at +1s type \"ab\xC3\xA9\"\n"
                              "at +2s key F2\n"
                              "at +2500ms key code 19\n"
                              "at +3s mouse 200 30\n"
                              "at +4s click 100 40\n"
                              "at +5s down 50 60 2\n"
                              "at +6s mouse 51 61\n"
                              "at +7s screenshot shots/seven.png\n"
                              "at 23:51:00 key Esc\n");
    RunOutput r = run({"--script", path, "--drive-c", drive.root().string()}, echoProgram);
    EXPECT_EQ(r.code, 5) << r.errors;
    // Times count from the start of the run, so 23:51:00 after a start at 23:50:00 is 60 seconds.
    // F2 arrives as the two bytes 0 and 60, and the UTF-8 "é" as the single code page byte 130.
    const std::vector<std::pair<int, std::int64_t>> expected = {
        {'a', 1'000'000}, {'b', 1'000'000}, {130, 1'000'000}, {0, 2'000'000},
        {60, 2'000'000},  {19, 2'500'000},  {27, 60'000'000}};
    ASSERT_EQ(seenKeys.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seenKeys[i].key, expected[i].first) << i;
        // Seen at the program's first poll after the event: within one 10 ms pause.
        EXPECT_GE(seenKeys[i].atUs, expected[i].second) << i;
        // The upper limit is one 10 ms pause plus 100 microseconds of slack.
        EXPECT_LT(seenKeys[i].atUs, expected[i].second + 10'100) << i;
    }
    // The click shows once, the held button until the next mouse event.
    int clicks = 0, held = 0;
    for (const auto& m : seenMice) {
        if (m.buttons == 1) {
            ++clicks;
            EXPECT_EQ(m.x, 100);
            EXPECT_EQ(m.y, 40);
        }
        if (m.buttons == 2) {
            ++held;
            EXPECT_EQ(m.x, 50);
        }
    }
    EXPECT_EQ(clicks, 1);
    // The button is down from +5s to +6s, about 100 polls, so 50 leaves a wide margin.
    EXPECT_GT(held, 50);  // a second of 10 ms pauses
    EXPECT_EQ(seenMice.back().buttons, 0);
    // The move at +6s has no button, so it is recorded only because x goes from 50 to 51.
    EXPECT_EQ(seenMice.back().x, 51);

    auto shot = readPng(folder.host("s/shots/seven.png"));
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->pixel(100, 40), 8 + 1);  // the click's pixel
    EXPECT_EQ(shot->pixel(50, 60), 8 + 2);
    // The keys typed before the picture get other colours, so yellow shows that the "keys:" label
    // is in it.
    EXPECT_GT(std::count(shot->pixels().begin(), shot->pixels().end(), YELLOW), 0);
}

TEST_F(HostedRun, EndSwitchesOffAtOnceWithoutTheShutdown) {
    // The key stands after the end line on purpose: if end did not stop the run, Alt+X would write
    // the file a second later.
    std::string path = script("end.txt",
                              "at +3s end\n"
                              "at +4s key Alt+X\n");
    RunOutput r = run({"--script", path, "--drive-c", drive.root().string()}, shutdownProgram);
    EXPECT_EQ(r.code, 3);
    EXPECT_FALSE(drive.exists("shutdown.txt"));
    // Without the end line, Alt+X reaches the program and it shuts down.
    path = script("quit.txt", "at +4s key Alt+X\n");
    r = run({"--script", path, "--drive-c", drive.root().string()}, shutdownProgram);
    EXPECT_EQ(r.code, 0) << r.errors;
    EXPECT_EQ(drive.read("shutdown.txt"), "written\r\n");
}

TEST_F(HostedRun, AnExhaustedScriptStopsTheProgram24VirtualHoursLater) {
    std::string path = script("idle.txt", "at +10s mouse 1 1\n");
    RunOutput r = run({"--script", path, "--drive-c", drive.root().string()}, foreverProgram);
    EXPECT_EQ(r.code, 3);
    // The 24 hours count from the last event, not from the start: 10 s + 86,400 s = 86,410 s.
    const std::int64_t limit = 10'000'000 + 24LL * 3600 * 1'000'000;
    EXPECT_LE(lastElapsedUs, limit);
    // The program looks at the clock only after each one-minute pause. Its last look comes at
    // about 86,400 s, inside the minute before the limit.
    EXPECT_GT(lastElapsedUs, limit - 60'000'000);
}

TEST_F(HostedRun, AMalformedScriptStopsTheRunBeforeItStarts) {
    std::string path = script("bad.txt",
                              "# fine\n"
                              "at +1s key F2\n"
                              "at +2s key F22\n");
    RunOutput r = run({"--script", path, "--drive-c", drive.root().string()}, echoProgram);
    EXPECT_EQ(r.code, 2);
    EXPECT_FALSE(programRan);
    EXPECT_NE(r.errors.find(path + ":3: unknown key name 'F22'"), std::string::npos) << r.errors;

    r = run({"--script", folder.host("missing.txt").string()}, echoProgram);
    EXPECT_EQ(r.code, 2);
    // Still covers both runs, because the flag is not reset between them.
    EXPECT_FALSE(programRan);
}

TEST_F(HostedRun, TheSameScriptGivesTheSameScreenshotBytes) {
    // The run crosses midnight into 29 February at +2s.
    std::string path = script("replay/run.txt",
                              "start 2004-02-28 23:59:58\n"
                              "at +1s type \"Hello\"\n"
                              "at +2s click 300 200\n"
                              "at +3s down 10 10 1\n"
                              "at +4s screenshot a.png\n"
                              "at +5s key Esc\n");
    std::string firstShot, firstExit;
    for (int round = 0; round < 2; ++round) {
        // Each round gets an empty drive, so files left by one round cannot influence the next.
        test::TestDrive fresh(false);
        // The exit picture gets a name per round, while the script's own a.png has the same name
        // each time and is removed after the round. Otherwise a second round that drew nothing
        // would be compared with the old file.
        fs::path exitShot = folder.host("exit" + std::to_string(round) + ".png");
        RunOutput r = run({"--script", path, "--drive-c", fresh.root().string(), "--screenshot",
                           exitShot.string()},
                          echoProgram);
        ASSERT_EQ(r.code, 5) << r.errors;
        std::string shot = folder.read("replay/a.png");
        std::string atExit = folder.read(exitShot.filename().string());
        if (round == 0) {
            firstShot = shot;
            firstExit = atExit;
            // Makes sure there is a picture at all, since two empty files would also compare
            // equal.
            EXPECT_GT(shot.size(), 100u);
        } else {
            // EXPECT_TRUE on the comparison keeps the raw PNG bytes out of the message when it
            // fails.
            EXPECT_TRUE(shot == firstShot);
            EXPECT_TRUE(atExit == firstExit);
        }
        fs::remove(folder.host("replay/a.png"));
    }
    // Watching the run in a window changes nothing of it.
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    // SDL's dummy video driver needs no display, so the window run also works on a machine without
    // a screen.
    test::TestDrive fresh(false);
    RunOutput r =
        run({"--script", path, "--drive-c", fresh.root().string(), "--window"}, echoProgram);
    ::unsetenv("SDL_VIDEODRIVER");
    // The variable is unset before this check because a failing ASSERT leaves the test at once and
    // would leave it set for later tests in the process.
    ASSERT_EQ(r.code, 5) << r.errors;
    EXPECT_TRUE(folder.read("replay/a.png") == firstShot);
}

TEST_F(HostedRun, AFailedFileOperationEndsWithItsReport) {
    std::string path = script("s.txt", "at +1s end\n");
    // The drive is still empty. The pelkorv7 folder itself is absent, which gives error 3 for the
    // path and not a missing file.
    RunOutput r = run({"--script", path, "--drive-c", drive.root().string()}, readSettingsProgram);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.errors.find("I/O error 3 (path not found): c:\\pelkorv7\\PK7.CFG"),
              std::string::npos)
        << r.errors;
    EXPECT_NE(r.errors.find("run install"), std::string::npos) << r.errors;

    // A drive C folder that does not exist says so too.
    r = run({"--script", path, "--drive-c", (drive.root() / "nothing").string()},
            readSettingsProgram);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.errors.find("does not exist"), std::string::npos) << r.errors;

    // Another failing file gives the report alone.
    drive.write("pelkorv7/x", "");
    r = run({"--script", path, "--drive-c", drive.root().string()}, writeBadPathProgram);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.errors.find("I/O error 3 (path not found): c:\\pelkorv7\\datas\\sta\\05012004.sta"),
              std::string::npos)
        << r.errors;
    EXPECT_EQ(r.errors.find("install"), std::string::npos) << r.errors;
}

TEST_F(HostedRun, TheEventRecordOptionsReachTheProgram) {
    const std::string path = script("e.txt", "at +1s end\n");
    struct Case {
        const char* hostConf;
        std::vector<std::string> args;
        bool recordEvents;
    };
    // The first case shows the default: with nothing said in either place, the record is on.
    const Case cases[] = {
        {"", {}, true},
        {"", {"--no-events"}, false},
        {"events off\n", {}, false},
        {"events off\n", {"--events", "on"}, true},
    };
    for (const Case& c : cases) {
        // The folder lasts for the whole loop, so the file is rewritten for each case; an empty
        // text clears what the case before left.
        folder.write("pelkorv7/host.conf", c.hostConf);
        std::vector<std::string> args = {"--script", path, "--drive-c", drive.root().string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Starts from the opposite of the expected value, so a program that never ran cannot pass
        // by accident.
        seenRecordEvents = !c.recordEvents;
        seenWarnings = false;
        EXPECT_EQ(run(args, eventsProgram).code, 0) << c.hostConf;
        EXPECT_EQ(seenRecordEvents, c.recordEvents) << c.hostConf;
        EXPECT_TRUE(seenWarnings);
    }
}

TEST_F(HostedRun, OptionsThatEndTheRunBeforeItStarts) {
    RunOutput r = run({"--version"}, echoProgram);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "Pelkorv7 7.1\n");
    r = run({"--help"}, echoProgram);
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("--screenshot FILE"), std::string::npos);
    r = run({"--colour", "red"}, echoProgram);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.errors.find("unknown option '--colour'"), std::string::npos);
    EXPECT_NE(r.errors.find("usage: Pelkorv7"), std::string::npos);
    folder.write("pelkorv7/host.conf", "# mine\n--com1 sim\n--speed 9\n");
    // Even --version reads the configuration first, so a bad line there ends with code 2 and not
    // with the version.
    r = run({"--version"}, echoProgram);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.errors.find("host.conf:3: unknown option 'speed'"), std::string::npos) << r.errors;
    // Covers all four runs above, as the flag is cleared only in SetUp.
    EXPECT_FALSE(programRan);
}

TEST_F(HostedRun, TheConsoleOfAScriptedRunIsEchoedAndReadsTheScriptedKeys) {
    std::string path = script("console.txt", "at +1s type \"y\"\n");
    // The lambda captures nothing, so it can stand in for a plain program function.
    RunOutput r =
        run({"--script", path, "--drive-c", drive.root().string()}, [](Machine& pc) -> int {
            // Byte 0x82 is "é" in the PC code page; the echo on the host has to come out as UTF-8,
            // the two bytes C3 A9.
            pc.console->writeConsoleLine("Caf\x82");
            // The key becomes the exit code, which lets the test check it without a global.
            return pc.console->readConsoleKey();
        });
    EXPECT_EQ(r.code, 'y');
    EXPECT_EQ(r.out, "Caf\xC3\xA9\n");
}

// A second program on the same drive C refuses at start and touches nothing; a holder that is
// killed leaves the drive free for the next start.
TEST_F(HostedRun, DriveCServesOneProgramAtATime) {
    drive.write("pelkorv7/PK7.CFG", "station\r\n");
    const std::string path = script("quit.txt", "at +4s key Alt+X\n");
    // Over the first pipe the child says that it has the lock; the second only keeps it waiting.
    // Nothing is ever written to hold, and the child has its own copy of the write end, so its
    // read does not end by itself.
    int ready[2], hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t station = ::fork();
    ASSERT_GE(station, 0);
    // The child leaves through _exit or by being killed. A normal return would run the fixture's
    // cleanup in the child and go on with the remaining tests there.
    if (station == 0) {
        DriveLock::Outcome outcome{};
        std::string message;
        // The lock needs a name so that it lives until the process ends; a temporary would be gone
        // after this line.
        const DriveLock lock = DriveLock::take(DriveC(drive.root()), outcome, message);
        char answer = outcome == DriveLock::Outcome::Held ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        (void)!::read(hold[0], &answer, 1);  // until killed
        ::_exit(0);
    }
    char answer = 0;
    // Blocks until the child has answered, so the run below cannot start before the lock is taken.
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');

    RunOutput r = run({"--script", path, "--drive-c", drive.root().string()}, shutdownProgram);
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(programRan);
    // The pid in the message must be the child's, which shows that the refusal names the actual
    // holder.
    EXPECT_NE(
        r.errors.find("Pelkorv7: drive C (" + drive.root().string() +
                      ") is in use by another Pelkorv7 (pid " + std::to_string(station) + ")"),
        std::string::npos)
        << r.errors;
    EXPECT_FALSE(drive.exists("shutdown.txt"));
    EXPECT_EQ(drive.read("pelkorv7/PK7.CFG"), "station\r\n");

    ::kill(station, SIGKILL);
    ::waitpid(station, nullptr, 0);
    // waitpid has returned by now, so the holder is gone before the next run tries for the drive.
    for (int fd : {ready[0], ready[1], hold[0], hold[1]}) ::close(fd);
    r = run({"--script", path, "--drive-c", drive.root().string()}, shutdownProgram);
    EXPECT_EQ(r.code, 0) << r.errors;
    EXPECT_EQ(drive.read("shutdown.txt"), "written\r\n");
    // After a normal end no lock file stays behind, even though the holder before this run was
    // killed.
    EXPECT_FALSE(drive.exists("pelkorv7/PK7.LCK"));
}

// A script that cannot be read stops the run before it starts, whatever stands at its name.
TEST_F(HostedRun, AScriptThatCannotBeReadIsRefused) {
    // A folder is a case of its own: on Linux opening one for reading can succeed, and only the
    // read itself fails.
    fs::create_directories(folder.host("scripts"));
    const std::string cases[] = {folder.host("missing.txt").string(),
                                 folder.host("scripts").string()};
    for (const std::string& path : cases) {
        RunOutput r = run({"--script", path, "--drive-c", drive.root().string()}, foreverProgram);
        EXPECT_EQ(r.code, 2) << path;
        EXPECT_FALSE(programRan) << path;
        EXPECT_NE(r.errors.find("cannot read the script " + path), std::string::npos) << r.errors;
    }
}

}  // namespace
}  // namespace pk7
