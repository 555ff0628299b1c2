// The installer over a memory console and a recording stand-in for program execution.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "install/installer.h"
#include "platform/virtual/virtual_pc.h"

namespace pk7 {
namespace {

// Forwards to a memory console and remembers every line written, with its colours.
class LoggingConsole final : public Console {
  public:
    struct Line {
        std::string text;
        int foreground, background;
    };
    // Both colour setters keep their own copy before forwarding, because writeConsoleLine and
    // clearConsole log the colours in force from these copies.
    void setTextColor(int colour) override {
        foreground = colour;
        screen.setTextColor(colour);
    }
    void setTextBackground(int colour) override {
        background = colour;
        screen.setTextBackground(colour);
    }
    void clearConsole() override {
        // Taken at the moment of the clear, so a background set to blue afterwards would leave 0
        // in the log where the test expects 1.
        clearBackgrounds.push_back(background);
        screen.clearConsole();
    }
    void moveConsoleCursor(int column, int row) override { screen.moveConsoleCursor(column, row); }
    void writeConsoleLine(std::string_view text) override {
        // The text is copied into a string, since the view may point at a buffer that is gone by
        // the time the test looks.
        lines.push_back({std::string(text), foreground, background});
        screen.writeConsoleLine(text);
    }
    std::uint8_t readConsoleKey() override {
        // Counted before the read, so the read that finds the queue empty and throws PowerOff
        // counts too: keys '1' and 'x' give 3 reads.
        ++keyReads;
        return screen.readConsoleKey();  // an exhausted key queue ends the run (PowerOff)
    }

    MemoryConsole screen;
    std::vector<Line> lines;
    int foreground = 7, background = 0;
    int keyReads = 0;
    std::vector<int> clearBackgrounds;  // the background in force at each clear
};

// Hands out a new COMSPEC value at each look, so a test sees which look each call used.
class RecordingExecution final : public ProgramExecution {
  public:
    std::string getEnvironment(std::string_view name) override {
        events.push_back("env " + std::string(name));
        // The counter is raised first, so the first look returns "interpreter-1" and the number
        // equals the 1-based step that asked. An interpreter looked up once and reused would show
        // up as a repeated number.
        return "interpreter-" + std::to_string(++lookups);
    }
    Outcome runProgram(std::string_view path, std::string_view commandTail) override {
        // Logged before the outcome is chosen, so a step that fails is still in the events.
        events.push_back("run " + std::string(path) + " " + std::string(commandTail));
        Outcome outcome;
        // Scripted outcomes are used up in order, one a run. Once the queue is empty a default
        // Outcome is returned, which the installer takes as success, so a case lists outcomes only
        // up to the last step that matters.
        if (!outcomes.empty()) {
            outcome = outcomes.front();
            outcomes.pop_front();
        }
        return outcome;
    }
    bool isDirectory(std::string_view dosPath) override {
        // An exact, case-sensitive match: the set must spell a directory as the installer asks for
        // it, with the small "c:" and no closing backslash. The question is not logged, so events
        // hold two entries a step whether or not a directory is looked up.
        return directories.count(std::string(dosPath)) > 0;
    }
    std::vector<std::string> events;
    std::deque<Outcome> outcomes;
    std::set<std::string> directories;
    int lookups = 0;
};

// The literal is split after \x82 because a hex escape takes in every hex digit that follows, and
// the "e" of "er" is one.
constexpr std::string_view FRENCH =
    " Install va cr\x82"
    "er le repertoire C:\\PELKORV7\\ ";
constexpr std::string_view ENGLISH = " Install going to create directory C:\\PELKORV7\\ ";
constexpr std::string_view PROMPT = "OK <enter>       Abandon/Cancel <ESC>";

// Compares character and foreground cell by cell from the given start. Columns and rows count from
// 1, as in the 80 by 25 loop below.
void expectTextAt(const MemoryConsole& screen, int column, int row, std::string_view text,
                  int foreground) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto& cell = screen.cell(column + static_cast<int>(i), row);
        EXPECT_EQ(cell.ch, text[i]) << "column " << column + i << " row " << row;
        EXPECT_EQ(cell.fg, foreground) << "column " << column + i << " row " << row;
    }
}

TEST(Installer, ShowsTheBlueScreenAndEscRunsNothing) {
    LoggingConsole console;
    // Esc is the single key queued, so an installer that asked for another would run into PowerOff
    // and fail the test.
    console.screen.keys = {27};
    RecordingExecution execution;

    EXPECT_EQ(runInstaller(console, execution), 0);

    // A terminal erases in the background in force: blue before the clear, not after it.
    EXPECT_EQ(console.clearBackgrounds, std::vector<int>{1});
    // ASSERT stops at the first wrong cell, where EXPECT could report up to 2000 of them.
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            ASSERT_EQ(console.screen.cell(column, row).bg, 1)
                << "column " << column << " row " << row;
    expectTextAt(console.screen, 13, 10, FRENCH, 14);
    expectTextAt(console.screen, 13, 12, ENGLISH, 14);
    expectTextAt(console.screen, 23, 14, PROMPT, 15);
    // The rows next to the three texts and the screen's first and last rows must be blank, which
    // catches text that is shifted or has wrapped.
    for (int row : {1, 9, 11, 13, 15, 25})
        EXPECT_EQ(console.screen.rowText(row), std::string(80, ' ')) << "row " << row;

    EXPECT_TRUE(execution.events.empty());
    ASSERT_EQ(console.lines.size(), 32u);  // 29 blank lines, two lines, the prompt; nothing after
    EXPECT_EQ(console.lines.back().text, PROMPT);
    // Each blank line is 84 characters, wider than the 80 columns of the screen, so its length can
    // be checked in the log but not on the screen.
    for (int i = 0; i < 29; ++i) EXPECT_EQ(console.lines[i].text, std::string(84, ' '));
}

TEST(Installer, IgnoresEveryKeyButEnterAndEsc) {
    struct Case {
        std::deque<std::uint8_t> keys;
        std::size_t expectedRuns;
        int expectedKeyReads;
    };
    const Case cases[] = {
        {{'a', ' ', 10, 0, 59, 27}, 0, 6},  // letters, Ctrl+J, F1 as 0 and its scan code, then Esc
        {{'y', 'o', 13}, 13, 3},
        {{0, 28, 13, 27}, 13, 3},  // the read stops at Enter; the Esc behind it stays unread
        {{'1', 'x'}, 0, 3},        // no Enter nor Esc: the installer waits on
    };
    for (const auto& c : cases) {
        LoggingConsole console;
        // The queue is copied, so c.keys still holds its last key for the checks after the run has
        // used up the console's own.
        console.screen.keys = c.keys;
        RecordingExecution execution;
        bool waitedOn = false;
        try {
            runInstaller(console, execution);
        } catch (const PowerOff&) {
            waitedOn = true;  // the key queue ran dry while the installer was still waiting
        }
        // Each step logs one "env" and one "run" event, so 13 runs make 26 events.
        EXPECT_EQ(execution.events.size(), 2 * c.expectedRuns)
            << "keys ending " << int(c.keys.back());
        EXPECT_EQ(console.keyReads, c.expectedKeyReads);
        // Waiting on is expected when nothing ran and the last key was not Esc. The first case
        // also has 0 runs but ends in 27, so there the installer must return by itself.
        EXPECT_EQ(waitedOn, c.expectedRuns == 0 && c.keys.back() != 27);
    }
}

TEST(Installer, EnterRunsTheLinesThroughComspecReadAfreshEachTime) {
    LoggingConsole console;
    console.screen.keys = {13};
    RecordingExecution execution;

    EXPECT_EQ(runInstaller(console, execution), 0);

    std::vector<std::string> expected;
    // The expected log alternates lookup and run. Step i + 1 must use the value of lookup i + 1,
    // so reading COMSPEC once up front would fail at the second step.
    for (std::size_t i = 0; i < INSTALL_COMMAND_LINES.size(); ++i) {
        expected.push_back("env COMSPEC");
        expected.push_back("run interpreter-" + std::to_string(i + 1) + " /C " +
                           std::string(INSTALL_COMMAND_LINES[i]));
    }
    EXPECT_EQ(execution.events, expected);
    EXPECT_EQ(console.lines.size(), 32u);  // no failure message
}

// The first failing step ends the run with exit code 1 and its name, so nothing is started on a
// half-built station; an "md" of a directory that is there already is no failure.
TEST(Installer, TheFirstFailedStepEndsTheRunAndIsNamed) {
    using Outcome = ProgramExecution::Outcome;
    // An outcome pair is the DOS error, then the exit code: {2, 0} is reported as "DOS error 2"
    // and {0, 1} as "exit code 1". Empty strings in messages are blank lines that the installer
    // writes.
    struct Case {
        std::string what;
        std::deque<Outcome> outcomes;
        std::set<std::string> directories;
        int exitCode;
        std::size_t runs;
        std::vector<std::string> messages;  // the lines written after the prompt
    };
    // Step 1 succeeds, then steps 2 to 8 return exit code 1, one for each of the seven directories
    // in tree. Steps 9 and 10 succeed, and 11 to 13 fall back to the default outcome.
    const std::deque<Outcome> secondRun = {{0, 0}, {0, 1}, {0, 1}, {0, 1}, {0, 1},
                                           {0, 1}, {0, 1}, {0, 1}, {0, 0}, {0, 0}};
    const std::set<std::string> tree = {"c:\\PELKORV7",
                                        "c:\\PELKORV7\\DATAS",
                                        "c:\\PELKORV7\\DATAS\\STA",
                                        "c:\\PELKORV7\\DATAS\\RMOB",
                                        "c:\\PELKORV7\\DATAS\\RAW",
                                        "c:\\PELKORV7\\DATAS\\NDX",
                                        "c:\\PELKORV7\\DATAS\\SHT"};
    const Case cases[] = {
        {"every step works", {}, {}, 0, 13, {}},
        {"COMSPEC names nothing",
         {{2, 0}},
         {},
         1,
         1,
         {"Could not execute COMMAND.COM", "", "Install failed at step 1 (echo off): DOS error 2",
          ""}},
        {"a second run over the whole tree", secondRun, tree, 0, 13, {}},
        {"md of a directory that is not there after",
         {{0, 0}, {0, 0}, {0, 1}},
         {"c:\\PELKORV7"},
         1,
         3,
         {"Install failed at step 3 (md c:\\PELKORV7\\DATAS): exit code 1", ""}},
        {"a corrupt or missing archive",
         {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 1}},
         {},
         1,
         9,
         {"Install failed at step 9 (pkunzip -o files.zip c:\\PELKORV7\\ Pelkorv7): exit code 1",
          ""}},
        {"the program started and failed",
         {{0, 0},
          {0, 0},
          {0, 0},
          {0, 0},
          {0, 0},
          {0, 0},
          {0, 0},
          {0, 0},
          {0, 0},
          {0, 0},
          {0, 0},
          {0, 0},
          {0, 3}},
         {},
         1,
         13,
         {"Install failed at step 13 (Pelkorv7.exe): exit code 3", ""}},
        {"the interpreter could not start the last time",
         {{0, 0},
          {0, 0},
          {0, 0},
          {0, 0},
          {0, 0},
          {0, 0},
          {0, 0},
          {0, 0},
          {0, 0},
          {0, 0},
          {0, 0},
          {0, 0},
          {5, 0}},
         {},
         1,
         13,
         {"Could not execute COMMAND.COM", "",
          "Install failed at step 13 (Pelkorv7.exe): DOS error 5", ""}},
    };
    for (const auto& c : cases) {
        LoggingConsole console;
        console.screen.keys = {13};
        RecordingExecution execution;
        execution.outcomes = c.outcomes;
        execution.directories = c.directories;

        EXPECT_EQ(runInstaller(console, execution), c.exitCode) << c.what;

        // The count shows that nothing was started after the failing step: a failure at step 3
        // leaves 6 events.
        EXPECT_EQ(execution.events.size(), 2 * c.runs) << c.what;
        std::vector<std::string> messages;
        // The first 32 lines are the opening screen up to the prompt, so what follows is the
        // failure report, and it must keep the prompt's colours, 15 on 1.
        for (std::size_t i = 32; i < console.lines.size(); ++i) {
            messages.push_back(console.lines[i].text);
            EXPECT_EQ(console.lines[i].foreground, 15) << c.what;
            EXPECT_EQ(console.lines[i].background, 1) << c.what;
        }
        EXPECT_EQ(messages, c.messages) << c.what;
    }
}

}  // namespace
}  // namespace pk7
