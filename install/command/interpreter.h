// The system's small command interpreter: the command lines the installer sends with "/C ".
// It knows echo, md, a drive change ("c:"), cd and pkunzip, and runs a program of drive C by
// its name. Nothing ever goes through a host shell.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/command/shell_state.h"
#include "platform/drive_c.h"

namespace pk7::command {

// A program to start in place of the interpreter, as DOS starts it: in the current directory.
struct ProgramLaunch {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::filesystem::path workingDirectory;
};

struct CommandResult {
    int exitCode = 0;
    std::optional<ProgramLaunch> launch;
};

// The command line of a command tail "/C line" (any case, spaces optional); nullopt without /C.
std::optional<std::string> commandLineOfTail(std::string_view tail);

class Interpreter {
  public:
    struct Streams {
        std::ostream& out;
        std::ostream& err;
        std::istream* answers = nullptr;  // replies to questions (pkunzip's overwrite question)
        bool interactive = false;         // `answers` is a person at a terminal
        bool terminalOutput = false;      // echo text is shown on a UTF-8 terminal
    };

    // `startDirectory` stands for the drive the interpreter was started from (the host working
    // directory): archives named without a drive are read from there.
    Interpreter(DriveC& drive, std::filesystem::path startDirectory, Streams streams);

    // Runs one command line and keeps the current drive and directory for the next run.
    CommandResult run(std::string_view commandLine);

  private:
    int echo(std::string_view arguments);
    int makeDirectory(std::string_view arguments);
    int changeDirectory(std::string_view arguments);
    int changeDrive(std::string_view drive);
    int unpack(std::string_view arguments);
    CommandResult startProgram(std::string_view name, std::string_view arguments);

    // The absolute drive C directory a path argument names, or nullopt after the DOS message.
    std::optional<std::string> onDriveC(std::string_view argument, std::string_view failureMessage);
    bool ensureDriveExists();
    bool remember();

    DriveC& drive_;
    std::filesystem::path startDirectory_;
    Streams streams_;
    ShellState state_;
};

}  // namespace pk7::command
