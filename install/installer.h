// The installer: one confirmation, then the command lines that build the station's directory
// tree on drive C, unpack the distribution archive into it and start the main program there.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "platform/services.h"

namespace pk7 {

// What the installer takes from the system besides the console: the environment and program
// execution. The host realisation calls getEnvironment and runProgram; tests record the calls.
class ProgramExecution {
  public:
    virtual ~ProgramExecution() = default;
    virtual std::string getEnvironment(std::string_view name) = 0;
    virtual int runProgram(std::string_view path, std::string_view commandTail) = 0;
};

// Each program gets the terminal in the mode it had when this was made (the observer's own),
// not in the raw mode of the installer's key prompt, and the prompt's mode comes back after.
class HostProgramExecution final : public ProgramExecution {
  public:
    HostProgramExecution();
    ~HostProgramExecution() override;
    std::string getEnvironment(std::string_view name) override;
    int runProgram(std::string_view path, std::string_view commandTail) override;

  private:
    struct TerminalMode;
    std::unique_ptr<TerminalMode> terminalMode_;
};

// Each line goes to the command interpreter as "/C " + line, in this order.
inline constexpr std::array<std::string_view, 12> INSTALL_COMMAND_LINES = {
    "echo off",
    "md c:\\PELKORV7",
    "md c:\\PELKORV7\\DATAS",
    "md c:\\PELKORV7\\DATAS\\STA",
    "md c:\\PELKORV7\\DATAS\\RMOB",
    "md c:\\PELKORV7\\DATAS\\RAW",
    "md c:\\PELKORV7\\DATAS\\NDX",
    "md c:\\PELKORV7\\DATAS\\SHT",
    "pkunzip files.zip c:\\PELKORV7\\",
    "c:",
    "cd c:\\PELKORV7",
    "Pelkorv7.exe",
};

// The whole installer; its exit code, always 0.
int runInstaller(Console& console, ProgramExecution& execution);

}  // namespace pk7
