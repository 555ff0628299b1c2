// pk7-command: the command interpreter of the emulated PC (what COMSPEC names when the host
// environment has none). "pk7-command /C LINE" runs one command line; a program it names is
// started in place of the interpreter, in the current directory of drive C.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "install/command/drive_location.h"
#include "install/command/interpreter.h"

int main(int argc, char** argv) {
    int exitCode = 0;
    auto options = pk7::command::parseCommandOptions(argc, argv, std::cout, std::cerr, exitCode);
    if (!options) return exitCode;
    auto line = pk7::command::commandLineOfTail(options->commandTail);
    if (!line) {
        std::cerr << "pk7-command: give the command line after /C (see --help)\n";
        return 2;
    }

    pk7::DriveC drive(options->driveC);
    std::error_code ec;
    const auto startDirectory = std::filesystem::current_path(ec);
    pk7::command::Interpreter::Streams streams{
        std::cout, std::cerr, &std::cin, isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1};
    pk7::command::Interpreter interpreter(drive, startDirectory, streams);
    pk7::command::CommandResult result;
    try {
        result = interpreter.run(*line);
    } catch (const pk7::IoFailure& failure) {
        std::cerr << pk7::ioErrorReport(failure) << "\n";
        return 1;
    }
    if (!result.launch) return result.exitCode;

    const auto& launch = *result.launch;
    std::string program = launch.program.string();
    std::vector<std::string> arguments = launch.arguments;
    std::vector<char*> argvOut{program.data()};
    for (auto& argument : arguments) argvOut.push_back(argument.data());
    argvOut.push_back(nullptr);
    std::cout.flush();
    std::cerr.flush();
    if (::chdir(launch.workingDirectory.c_str()) != 0) {
        std::cerr << "Invalid directory\n";
        return 1;
    }
    ::execv(program.c_str(), argvOut.data());
    const int failure = errno;
    std::cerr << (failure == EACCES || failure == EPERM ? "Access denied"
                                                        : "Bad command or file name")
              << "\n";
    return 1;
}
