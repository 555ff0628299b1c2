// pk7-command: the command interpreter of the emulated PC (what COMSPEC names when the host
// environment has none). "pk7-command [HOST OPTIONS] /C LINE" runs one command line on drive C
// of the host options; a program it names is started in place of the interpreter, in the
// current directory of drive C, with "--drive-c DIR" first so that it runs on the same drive C.
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "install/command/arguments.h"
#include "install/command/interpreter.h"
#include "platform/host_options.h"

namespace {

constexpr const char* NAME = "pk7-command";

int startInPlace(const pk7::command::ProgramLaunch& launch, const std::filesystem::path& driveC) {
    std::string program = launch.program.string();
    std::vector<std::string> arguments{"--drive-c", driveC.string()};
    arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv{program.data()};
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::cout.flush();
    std::cerr.flush();
    if (::chdir(launch.workingDirectory.c_str()) != 0) {
        std::cerr << "Invalid directory\n";
        return 1;
    }
    ::execv(program.c_str(), argv.data());
    const int failure = errno;
    std::cerr << (failure == EACCES || failure == EPERM ? "Access denied"
                                                        : "Bad command or file name")
              << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const auto split =
        pk7::command::splitArguments(std::vector<std::string>(argv + 1, argv + argc));
    const auto environment = pk7::processEnvironment();
    const auto parsed = pk7::loadHostOptions(split.hostOptions, environment);
    if (!parsed.ok()) {
        std::cerr << NAME << ": " << parsed.error << "\n" << pk7::usageLine(NAME) << " /C LINE\n";
        return 2;
    }
    if (parsed.options.help) {
        std::cout << NAME << " [HOST OPTIONS] /C LINE runs one command line on the emulated PC:\n"
                  << "echo, md, c:, cd, pkunzip ARCHIVE DIR, or a program of drive C by its name.\n"
                  << "Of the host options, it uses the drive C folder.\n\n"
                  << pk7::helpText(NAME);
        return 0;
    }
    if (parsed.options.version) {
        std::cout << pk7::versionText(NAME) << "\n";
        return 0;
    }
    const auto line =
        split.commandTail ? pk7::command::commandLineOfTail(*split.commandTail) : std::nullopt;
    if (!line) {
        std::cerr << NAME << ": give the command line after /C\n"
                  << pk7::usageLine(NAME) << " /C LINE\n";
        return 2;
    }
    const auto driveFolder = pk7::driveCOf(parsed.options, environment);
    if (driveFolder.empty()) {
        std::cerr << NAME << ": no drive C folder (no home folder; give --drive-c)\n";
        return 2;
    }

    pk7::DriveC drive(driveFolder);
    std::error_code ec;
    const auto startDirectory = std::filesystem::current_path(ec);
    pk7::command::Interpreter::Streams streams{
        std::cout, std::cerr, &std::cin, isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1};
    pk7::command::Interpreter interpreter(drive, startDirectory, streams);
    try {
        const auto result = interpreter.run(*line);
        return result.launch ? startInPlace(*result.launch, driveFolder) : result.exitCode;
    } catch (const pk7::IoFailure& failure) {
        std::cerr << pk7::ioErrorReport(failure) << "\n";
        return 1;
    }
}
