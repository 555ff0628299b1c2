// The installer: one confirmation, then the command lines that build the station's directory
// tree on drive C, unpack the distribution archive into it and start the main program there.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/services.h"

namespace pk7 {

// What the installer takes from the system besides the console: the environment, program
// execution and a look at drive C. The host realisation calls getEnvironment and runProgram;
// tests record the calls.
class ProgramExecution {
  public:
    // How one command line went: `startError` is a DOS error code when the interpreter could
    // not be started (0 when it could), `exitCode` what it ended with.
    struct Outcome {
        int startError = 0;
        int exitCode = 0;
    };
    virtual ~ProgramExecution() = default;
    virtual std::string getEnvironment(std::string_view name) = 0;
    virtual Outcome runProgram(std::string_view path, std::string_view commandTail) = 0;
    // Whether a drive C directory ("c:\PELKORV7") exists: an "md" of one that is already there
    // is no failure.
    virtual bool isDirectory(std::string_view dosPath) = 0;
};

// Each program gets the terminal in the mode it had when this was made (the observer's own),
// not in the raw mode of the installer's key prompt, and the prompt's mode comes back after.
// Every interpreter is given the drive C folder first ("--drive-c DIR", absolute), so that it and
// the program it starts use the installer's drive C whatever their working folder.
class HostProgramExecution final : public ProgramExecution {
  public:
    explicit HostProgramExecution(std::filesystem::path driveCFolder);
    ~HostProgramExecution() override;
    std::string getEnvironment(std::string_view name) override;
    Outcome runProgram(std::string_view path, std::string_view commandTail) override;
    bool isDirectory(std::string_view dosPath) override;

  private:
    struct TerminalMode;
    std::unique_ptr<TerminalMode> terminalMode_;
    std::filesystem::path driveCFolder_;
};

// Each line goes to the command interpreter as "/C " + line, in this order. The program is
// always replaced (an upgrade reaches the station); the settings, observer and marker files are
// first copies, unpacked only where the station has none (or the observer says so).
inline constexpr std::array<std::string_view, 13> INSTALL_COMMAND_LINES = {
    "echo off",
    "md c:\\PELKORV7",
    "md c:\\PELKORV7\\DATAS",
    "md c:\\PELKORV7\\DATAS\\STA",
    "md c:\\PELKORV7\\DATAS\\RMOB",
    "md c:\\PELKORV7\\DATAS\\RAW",
    "md c:\\PELKORV7\\DATAS\\NDX",
    "md c:\\PELKORV7\\DATAS\\SHT",
    "pkunzip -o files.zip c:\\PELKORV7\\ Pelkorv7",
    "pkunzip files.zip c:\\PELKORV7\\ PK7.CFG OBSERVER.CFG sauve",
    "c:",
    "cd c:\\PELKORV7",
    "Pelkorv7.exe",
};

// The whole installer. Exit code 0 after Esc or when every step worked (the main program
// included); 1 after the first step that failed, which is named on the console and ends the run,
// so nothing runs on a half-built station.
int runInstaller(Console& console, ProgramExecution& execution);

}  // namespace pk7
