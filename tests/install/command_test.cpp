// The command interpreter: DOS paths, the builtins, the machine-wide current drive and
// directory, and finding a program of drive C.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "install/command/arguments.h"
#include "install/command/dos_path.h"
#include "install/command/interpreter.h"
#include "install/dist/distribution.h"
#include "tests/support/test_drive.h"

namespace pk7::command {
namespace {

namespace fs = std::filesystem;

// Tests the interpreter from its helpers up to whole command lines. Tables check DOS path
// resolution, drive letters, the /C tail and the split of host arguments; the fixture then runs
// lines against a temporary drive C and a separate start folder. Every line gets a fresh
// Interpreter, so the current drive and directory have to survive outside that object, and a test
// that needs drive C current runs c: first. The output streams are emptied before each run, so a
// check sees the last command alone.
TEST(DosPath, AbsolutePathsFollowDosRules) {
    struct Case {
        std::string_view directory, path;
        std::optional<std::string> expected;
    };
    // A dot component and a trailing backslash vanish, a slash counts as a backslash, and an empty
    // path gives the directory itself. Going above the root gives no path at all instead of
    // stopping there: from \A, ..\.. uses up A and then has nothing left to leave. The wildcard,
    // quote, pipe and tab are refused too.
    const Case cases[] = {
        {"\\", "PELKORV7", "\\PELKORV7"}, {"\\PELKORV7", "DATAS\\STA", "\\PELKORV7\\DATAS\\STA"},
        {"\\PELKORV7", "\\X", "\\X"},     {"\\A\\B", "..", "\\A"},
        {"\\A", "..\\..", std::nullopt},  // above the root
        {"\\", "..", std::nullopt},       {"\\A", ".\\B\\.\\C\\", "\\A\\B\\C"},
        {"\\A", "B/C", "\\A\\B\\C"},      {"\\", "", "\\"},
        {"\\", "a*b", std::nullopt},      {"\\", "a\"b", std::nullopt},
        {"\\", "a|b", std::nullopt},      {"\\", "a\tb", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(absoluteDosPath(c.directory, c.path), c.expected)
            << c.directory << " + " << c.path;
}

TEST(DosPath, DriveLetters) {
    struct Case {
        std::string_view argument;
        PathArgument::Drive drive;
        std::string_view rest;
    };
    // The letter matches in either case and the rest keeps its form: c:DATAS leaves DATAS without
    // a leading backslash, so it stays relative. Without a colon the drive is Current, which is
    // not the same answer as C.
    const Case cases[] = {
        {"c:\\PELKORV7", PathArgument::Drive::C, "\\PELKORV7"},
        {"C:", PathArgument::Drive::C, ""},
        {"c:DATAS", PathArgument::Drive::C, "DATAS"},
        {"a:\\X", PathArgument::Drive::Other, "\\X"},
        {"files.zip", PathArgument::Drive::Current, "files.zip"},
        {"\\X", PathArgument::Drive::Current, "\\X"},
    };
    for (const auto& c : cases) {
        const auto split = splitDrive(c.argument);
        EXPECT_EQ(split.drive, c.drive) << c.argument;
        EXPECT_EQ(split.rest, c.rest) << c.argument;
    }
}

// An empty line and no line are different results: /C alone gives an empty string, a tail without
// /C gives nullopt. Blanks before the switch are skipped and none is needed after it, so /Cecho
// gives echo.
TEST(CommandTail, TheLineFollowsSlashC) {
    EXPECT_EQ(commandLineOfTail("/C echo off"), "echo off");
    EXPECT_EQ(commandLineOfTail("/c md c:\\X"), "md c:\\X");
    EXPECT_EQ(commandLineOfTail("  /Cecho"), "echo");
    EXPECT_EQ(commandLineOfTail("/C"), "");
    EXPECT_EQ(commandLineOfTail("echo off"), std::nullopt);
    EXPECT_EQ(commandLineOfTail(""), std::nullopt);
}

TEST(CommandArguments, HostOptionsComeBeforeTheTail) {
    using Args = std::vector<std::string>;
    struct Case {
        Args arguments;
        Args hostOptions;
        std::optional<std::string> tail;
    };
    // Separate arguments from /C on are joined with single blanks. --drive-c takes the next
    // argument as its value, so in --drive-c /Cdrive /C cd the tail begins at the third argument;
    // written as --drive-c=/x it takes no further one. Without /C everything stays a host option.
    const Case cases[] = {
        {{"/C md c:\\X"}, {}, "/C md c:\\X"},
        {{"/C", "md", "c:\\X"}, {}, "/C md c:\\X"},
        {{"--drive-c", "/tmp/d", "/c", "echo"}, {"--drive-c", "/tmp/d"}, "/c echo"},
        {{"--drive-c", "/Cdrive", "/C", "cd"},
         {"--drive-c", "/Cdrive"},
         "/C cd"},  // a value, not the tail
        {{"--drive-c=/x", "/C", "c:"}, {"--drive-c=/x"}, "/C c:"},
        {{"--help"}, {"--help"}, std::nullopt},
        {{"md", "x"}, {"md", "x"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto split = splitArguments(c.arguments);
        EXPECT_EQ(split.hostOptions, c.hostOptions) << c.arguments.front();
        EXPECT_EQ(split.commandTail, c.tail) << c.arguments.front();
    }
}

// Each command is a new interpreter run, as the installer starts one per line.
class InterpreterTest : public ::testing::Test {
  protected:
    // The start folder is a sibling of the drive's root, so anything written there is outside
    // drive C.
    InterpreterTest()
        : drive(false),
          start(drive.root().parent_path() / (drive.root().filename().string() + "-start")) {
        fs::create_directories(start);
        driveC.emplace(drive.root());
    }
    ~InterpreterTest() override { fs::remove_all(start); }

    // Runs one line in an interpreter of its own, with answers as its input. Both streams are
    // cleared first, so output must be checked before the next call.
    CommandResult run(std::string_view line, std::string answers = {}, bool interactive = false) {
        out.str("");
        err.str("");
        std::istringstream in(answers);
        Interpreter interpreter(*driveC, start, {out, err, &in, interactive, false});
        return interpreter.run(line);
    }
    // Mode 0644 gives a file with a program's content but no execute bit, for a name that must not
    // be launched. The tests read the returned launch and do not start the script.
    void makeProgram(std::string_view relative, bool executable = true) {
        drive.write(relative, "#!/bin/true\n");
        fs::permissions(drive.host(relative), executable ? fs::perms(0755) : fs::perms(0644));
    }

    // Declared before start, whose initializer calls drive.root(); members are built in this
    // order.
    test::TestDrive drive;
    fs::path start;
    std::optional<DriveC> driveC;
    std::ostringstream out, err;
};

TEST_F(InterpreterTest, EchoPrintsItsTextAndOffPrintsNothing) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"echo off", ""}, {"@echo off", ""},
        {"ECHO ON", ""},  {"echo hello world", "hello world\n"},
        {"echo.", "\n"},  {"echo", "ECHO is on\n"},
    };
    for (const auto& [line, printed] : cases) {
        EXPECT_EQ(run(line).exitCode, 0) << line;
        EXPECT_EQ(out.str(), printed) << line;
        EXPECT_EQ(err.str(), "") << line;
    }
}

TEST_F(InterpreterTest, MdBuildsTheTreeAndReportsWhatItCannotMake) {
    EXPECT_EQ(run("md c:\\PELKORV7").exitCode, 0);
    EXPECT_EQ(run("md c:\\PELKORV7\\DATAS").exitCode, 0);
    EXPECT_TRUE(fs::is_directory(drive.host("PELKORV7/DATAS")));

    struct Case {
        std::string_view line, message;
    };
    const Case failures[] = {
        {"md c:\\PELKORV7", "Unable to create directory\n"},         // exists
        {"md c:\\pelkorv7\\datas", "Unable to create directory\n"},  // exists, case-blind
        {"md c:\\NONE\\X", "Unable to create directory\n"},          // parent missing
        {"md c:\\..\\OUT", "Unable to create directory\n"},          // above the root
        {"md c:\\", "Unable to create directory\n"},
        {"md a:\\X", "Invalid drive\n"},
        {"md", "Required parameter missing\n"},
        {"md X", "Unable to create directory\n"},  // the start drive is not written
    };
    for (const auto& f : failures) {
        EXPECT_NE(run(f.line).exitCode, 0) << f.line;
        EXPECT_EQ(err.str(), f.message) << f.line;
    }
    // The two places a wrong md would have written to: ..\OUT from the root lands beside the
    // drive's folder, a bare X in the start folder.
    EXPECT_FALSE(fs::exists(drive.root().parent_path() / "OUT"));
    EXPECT_FALSE(fs::exists(start / "X"));
}

TEST_F(InterpreterTest, CurrentDriveAndDirectoryHoldFromOneRunToTheNext) {
    ASSERT_EQ(run("md c:\\PELKORV7").exitCode, 0);
    EXPECT_EQ(run("a:").exitCode, 1);
    EXPECT_EQ(err.str(), "Invalid drive\n");
    // Still on the start drive: names without a drive are not on drive C.
    EXPECT_EQ(run("md DATAS").exitCode, 1);

    EXPECT_EQ(run("c:").exitCode, 0);
    EXPECT_EQ(run("cd c:\\pelkorv7").exitCode, 0);
    EXPECT_EQ(run("cd").exitCode, 0);
    EXPECT_EQ(out.str(), "C:\\PELKORV7\n");  // as the directory is named on the disk

    EXPECT_EQ(run("md DATAS").exitCode, 0);  // relative to c:\PELKORV7
    EXPECT_TRUE(fs::is_directory(drive.host("PELKORV7/DATAS")));
    EXPECT_EQ(run("cd DATAS").exitCode, 0);
    EXPECT_EQ(run("cd..").exitCode, 0);
    EXPECT_EQ(run("cd").exitCode, 0);
    EXPECT_EQ(out.str(), "C:\\PELKORV7\n");

    EXPECT_EQ(run("cd c:\\MISSING").exitCode, 1);
    EXPECT_EQ(err.str(), "Invalid directory\n");
    // From \PELKORV7 two steps up pass the root; like the missing directory before it, this fails
    // and leaves the current directory alone, as the last cd shows.
    EXPECT_EQ(run("cd ..\\..").exitCode, 1);
    EXPECT_EQ(run("cd").exitCode, 0);
    EXPECT_EQ(out.str(), "C:\\PELKORV7\n");
}

TEST_F(InterpreterTest, NothingLeadsOutOfDriveCThroughALink) {
    const fs::path outside = start / "outside";
    fs::create_directories(outside);
    // The link's name is inside drive C but its target is in the start folder, so a check of the
    // DOS path alone would pass it.
    fs::create_directory_symlink(outside, drive.host("LINK"));
    EXPECT_EQ(run("md c:\\LINK\\X").exitCode, 1);
    EXPECT_EQ(run("cd c:\\LINK").exitCode, 1);
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(InterpreterTest, FindsAProgramOfDriveCByItsName) {
    ASSERT_EQ(run("md c:\\PELKORV7").exitCode, 0);
    makeProgram("PELKORV7/Pelkorv7");
    makeProgram("PELKORV7/TOOL.EXE");
    makeProgram("PELKORV7/DATA", false);
    drive.write("PELKORV7/README.TXT", "text");
    run("c:");
    run("cd \\PELKORV7");

    struct Case {
        std::string_view line;
        std::optional<std::string_view> program;  // relative to drive C
    };
    // Pelkorv7.exe finds a host file that has no extension, and tool finds TOOL.EXE, so the
    // extension may be missing on either side. data has no execute bit, and a:prog names a drive
    // other than C.
    const Case cases[] = {
        {"Pelkorv7.exe", "PELKORV7/Pelkorv7"},
        {"PELKORV7.EXE", "PELKORV7/Pelkorv7"},
        {"pelkorv7", "PELKORV7/Pelkorv7"},
        {"c:\\PELKORV7\\Pelkorv7.exe", "PELKORV7/Pelkorv7"},
        {"tool", "PELKORV7/TOOL.EXE"},
        {"tool.exe", "PELKORV7/TOOL.EXE"},
        {"data", std::nullopt},
        {"readme.txt", std::nullopt},
        {"nothing.exe", std::nullopt},
        {"a:prog", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto result = run(c.line);
        if (!c.program) {
            EXPECT_FALSE(result.launch) << c.line;
            EXPECT_EQ(result.exitCode, 1) << c.line;
            EXPECT_FALSE(err.str().empty()) << c.line;
            continue;
        }
        ASSERT_TRUE(result.launch) << c.line << ": " << err.str();
        EXPECT_EQ(result.launch->program, drive.host(*c.program)) << c.line;
        EXPECT_EQ(result.launch->workingDirectory, drive.host("PELKORV7")) << c.line;
    }

    const auto withArguments = run("Pelkorv7.exe --x  y;z");
    ASSERT_TRUE(withArguments.launch);
    EXPECT_EQ(withArguments.launch->arguments, (std::vector<std::string>{"--x", "y;z"}));
    EXPECT_EQ(run("unknown").exitCode, 1);
    EXPECT_EQ(err.str(), "Bad command or file name\n");
}

TEST_F(InterpreterTest, ProgramsRunOnlyFromDriveC) {
    // Same name and execute bit as a program that would be found on drive C; no c: has run, so the
    // start drive is current.
    fs::path onStart = start / "Pelkorv7";
    std::ofstream(onStart) << "#!/bin/true\n";
    fs::permissions(onStart, fs::perms(0755));
    const auto result = run("Pelkorv7.exe");
    EXPECT_FALSE(result.launch);
    EXPECT_EQ(err.str(), "Bad command or file name\n");
}

// Names after the target choose the entries: the installer replaces the program alone and
// unpacks the first copies only where the station has none.
TEST_F(InterpreterTest, PkunzipUnpacksOnlyTheEntriesNamedAfterTheTarget) {
    // The archive is in the start folder, which is current, so files.zip needs no path. The target
    // folder does not exist yet and the first run makes it.
    writeZipArchive(start / "files.zip", {{"Pelkorv7", "program", true},
                                          {"PK7.CFG", "*\r\n", false},
                                          {"OBSERVER.CFG", "observer", false}});
    EXPECT_EQ(run("pkunzip files.zip c:\\PELKORV7\\ pk7.cfg Observer.cfg").exitCode, 0)
        << err.str();
    EXPECT_EQ(drive.read("PELKORV7/PK7.CFG"), "*\r\n");
    EXPECT_EQ(drive.read("PELKORV7/OBSERVER.CFG"), "observer");
    EXPECT_FALSE(fs::exists(drive.host("PELKORV7/Pelkorv7")));

    // A changed copy shows that -o reaches the named entry alone; overwriting the unnamed PK7.CFG
    // would bring back the archive's text.
    drive.write("PELKORV7/PK7.CFG", "the station's own");
    EXPECT_EQ(run("pkunzip -o files.zip c:\\PELKORV7\\ Pelkorv7").exitCode, 0) << err.str();
    EXPECT_EQ(drive.read("PELKORV7/Pelkorv7"), "program");
    EXPECT_EQ(drive.read("PELKORV7/PK7.CFG"), "the station's own");

    // A name the archive lacks writes nothing, not even the entries it has.
    fs::remove(drive.host("PELKORV7/OBSERVER.CFG"));
    // The copy from the first run has been removed, so OBSERVER.CFG can only be there again if
    // this run wrote it.
    EXPECT_EQ(run("pkunzip files.zip c:\\PELKORV7\\ OBSERVER.CFG PK7.EXE").exitCode, 1);
    EXPECT_EQ(err.str(), "files.zip: no entry PK7.EXE; nothing unpacked\n");
    EXPECT_FALSE(fs::exists(drive.host("PELKORV7/OBSERVER.CFG")));
}

}  // namespace
}  // namespace pk7::command
