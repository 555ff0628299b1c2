#include "install/installer.h"

#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/cp437.h"
#include "platform/program_exec.h"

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

}  // namespace

struct HostProgramExecution::TerminalMode {
    termios mode;
};

HostProgramExecution::HostProgramExecution() {
    termios mode;
    if (isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &mode) == 0)
        terminalMode_ = std::make_unique<TerminalMode>(TerminalMode{mode});
}

HostProgramExecution::~HostProgramExecution() = default;

std::string HostProgramExecution::getEnvironment(std::string_view name) {
    return pk7::getEnvironment(name);
}

int HostProgramExecution::runProgram(std::string_view path, std::string_view commandTail) {
    termios prompt;
    const bool handOver = terminalMode_ && tcgetattr(STDIN_FILENO, &prompt) == 0;
    if (handOver) tcsetattr(STDIN_FILENO, TCSANOW, &terminalMode_->mode);
    const int code = pk7::runProgram(path, commandTail);
    if (handOver) tcsetattr(STDIN_FILENO, TCSANOW, &prompt);
    return code;
}

int runInstaller(Console& console, ProgramExecution& execution) {
    console.clearConsole();
    console.setTextBackground(BLUE);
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

    int lastError = 0;
    if (key == KEY_ENTER) {
        for (std::string_view line : INSTALL_COMMAND_LINES) {
            const std::string interpreter = execution.getEnvironment("COMSPEC");
            lastError = execution.runProgram(interpreter, "/C " + std::string(line));
        }
    }
    if (lastError != 0) {
        console.writeConsoleLine(FAILURE_LINE);
        console.writeConsoleLine("");
    }
    return 0;
}

}  // namespace pk7
