/*
 * Puts a bilingual confirmation on a blue screen, waits for Enter or Esc, then passes the command
 * lines one at a time to the interpreter that COMSPEC names, stopping at the first real failure.
 * The sequence touches the system only through Console and ProgramExecution. The host side of the
 * latter starts real programs and lends them the terminal mode it saved in its constructor, so it
 * has to be made before the console changes that mode.
 */
#include "install/installer.h"

#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/cp437.h"
#include "platform/drive_c.h"
#include "platform/live/program_exec.h"

namespace pk7 {

namespace {

constexpr int BLUE = 1;
constexpr int YELLOW = 14;
constexpr int WHITE = 15;
constexpr std::uint8_t KEY_ENTER = 13;
constexpr std::uint8_t KEY_ESC = 27;

constexpr std::string_view FRENCH_LINE = " Install va créer le repertoire C:\\PELKORV7\\ "_cp437;
constexpr std::string_view ENGLISH_LINE =
    " Install going to create directory C:\\PELKORV7\\ "_cp437;
constexpr std::string_view KEY_PROMPT = "OK <enter>       Abandon/Cancel <ESC>"_cp437;
constexpr std::string_view FAILURE_LINE = "Could not execute COMMAND.COM"_cp437;
// The trailing space counts: runInstaller cuts these three characters off "md c:\PELKORV7" to get
// the path it looks up.
constexpr std::string_view MAKE_DIRECTORY = "md ";

}  // namespace

// Defined here so that the header needs no <termios.h>.
struct HostProgramExecution::TerminalMode {
    termios mode;
};

HostProgramExecution::HostProgramExecution(std::filesystem::path driveCFolder)
    : driveCFolder_(std::move(driveCFolder)) {
    termios mode;
    // Where standard input is a pipe or a file the pointer stays null, and runProgram then leaves
    // the terminal modes alone.
    if (isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &mode) == 0)
        terminalMode_ = std::make_unique<TerminalMode>(TerminalMode{mode});
}

// Defaulted here, where TerminalMode is complete: the unique_ptr cannot delete a type that is only
// declared.
HostProgramExecution::~HostProgramExecution() = default;

std::string HostProgramExecution::getEnvironment(std::string_view name) {
    return pk7::getEnvironment(name);
}

ProgramExecution::Outcome HostProgramExecution::runProgram(std::string_view path,
                                                           std::string_view commandTail) {
    termios prompt;
    // Read again at each call, so what comes back afterwards is the mode in force just before this
    // program.
    const bool handOver = terminalMode_ && tcgetattr(STDIN_FILENO, &prompt) == 0;
    if (handOver) tcsetattr(STDIN_FILENO, TCSANOW, &terminalMode_->mode);
    const auto run = pk7::runProgram(path, commandTail, {"--drive-c", driveCFolder_.string()});
    if (handOver) tcsetattr(STDIN_FILENO, TCSANOW, &prompt);
    return {run.dosError, run.exitCode};
}

bool HostProgramExecution::isDirectory(std::string_view dosPath) {
    try {
        return DriveC(driveCFolder_).isDirectory(dosPath);
    } catch (const IoFailure&) {
        // A look that fails counts as "not there", so runInstaller still reports the failed "md".
        return false;
    }
}

int runInstaller(Console& console, ProgramExecution& execution) {
    // Cleared in blue: terminals fill an erase with the background in force, not the one after.
    console.setTextBackground(BLUE);
    console.clearConsole();
    // Lines of 84 spaces wrap past column 80 and scroll until the whole screen is blue.
    const std::string blankLine(84, ' ');
    for (int i = 0; i < 29; ++i) console.writeConsoleLine(blankLine);

    console.setTextColor(YELLOW);
    console.moveConsoleCursor(13, 10);
    console.writeConsoleLine(FRENCH_LINE);
    console.moveConsoleCursor(13, 12);
    console.writeConsoleLine(ENGLISH_LINE);
    console.moveConsoleCursor(23, 14);
    console.setTextColor(WHITE);
    console.writeConsoleLine(KEY_PROMPT);

    std::uint8_t key = 0;
    do {
        key = console.readConsoleKey();
    } while (key != KEY_ENTER && key != KEY_ESC);
    // Esc leaves before the first command line, so drive C is untouched.
    if (key == KEY_ESC) return 0;

    for (std::size_t step = 0; step < INSTALL_COMMAND_LINES.size(); ++step) {
        const std::string_view line = INSTALL_COMMAND_LINES[step];
        const std::string interpreter = execution.getEnvironment("COMSPEC");
        const auto outcome = execution.runProgram(interpreter, "/C " + std::string(line));
        if (outcome.startError == 0 && outcome.exitCode == 0) continue;
        // A directory that is there already (a second install, an upgrade) is what "md" is for.
        if (outcome.startError == 0 && line.starts_with(MAKE_DIRECTORY) &&
            execution.isDirectory(line.substr(MAKE_DIRECTORY.size())))
            continue;
        if (outcome.startError != 0) {
            console.writeConsoleLine(FAILURE_LINE);
            console.writeConsoleLine("");
        }
        // A start error goes first: without a running interpreter there is no exit code to report.
        const std::string reason = outcome.startError != 0
                                       ? "DOS error " + std::to_string(outcome.startError)
                                       : "exit code " + std::to_string(outcome.exitCode);
        // Steps count from 1 here: "pkunzip -o", at index 8, is reported as step 9.
        console.writeConsoleLine("Install failed at step " + std::to_string(step + 1) + " (" +
                                 std::string(line) + "): " + reason);
        console.writeConsoleLine("");
        return 1;
    }
    return 0;
}

}  // namespace pk7
