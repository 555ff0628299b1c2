// The environment and program execution of the emulated PC, used by the installer only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pk7 {

// The value of the environment variable, empty when it is not set. "COMSPEC" always names a
// command interpreter: when the host environment has none, the system's own one.
std::string getEnvironment(std::string_view name);

// The system's own command interpreter: the pk7-command program beside the running program.
std::filesystem::path ownCommandInterpreter();

// How a started program went: `dosError` is 0 when it could be started, else a DOS error code
// (2 file not found, 3 path not found, 5 access denied, 8 not enough memory, 11 invalid format);
// `exitCode` is its exit code once it ended (128 + the signal that ended it).
struct ProgramRun {
    int dosError = 0;
    int exitCode = 0;
};

// Starts the program (never through a shell) with `leadingArguments` and then the command tail
// as its arguments, and waits until it ends. The child shares the terminal; while it runs,
// Ctrl+C and Ctrl+\ reach the child alone, and a quit signal counted by this process
// (SIGTERM, SIGHUP) is passed on to it.
ProgramRun runProgram(std::string_view path, std::string_view commandTail,
                      const std::vector<std::string>& leadingArguments = {});

}  // namespace pk7
