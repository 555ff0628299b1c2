// Where drive C lies for the command interpreter: the host options it shares with the main
// program (--drive-c on the command line, else the drive-c line of the host configuration
// file, else the default folder).
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace pk7::command {

struct CommandOptions {
    std::filesystem::path driveC;
    std::string commandTail;  // the arguments after the host options, joined by spaces
};

// nullopt when the interpreter should stop at once with `exitCode`: 0 after --help or
// --version, 2 for a bad option or an unreadable host configuration file.
std::optional<CommandOptions> parseCommandOptions(int argc, char** argv, std::ostream& out,
                                                  std::ostream& err, int& exitCode);

// The drive-c value of a host configuration file's text, nullopt when it sets none.
std::optional<std::string> driveCOfHostConfig(const std::string& text);

}  // namespace pk7::command
