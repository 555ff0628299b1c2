/*
 * Settles the host folder of drive C and the command tail before the interpreter runs. The command
 * line is read first; the configuration file is opened only if it named no folder, and the default
 * data folder is used only if the file named none either. Each early stop returns nullopt with
 * exitCode set, whereas exitCode is left alone on success.
 */
#include "install/command/drive_location.h"

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string_view>

namespace pk7::command {

namespace fs = std::filesystem;

namespace {

// A relative value is ignored as if unset: XDG_DATA_HOME=data with HOME=/h gives /h/.local/share.
std::optional<fs::path> fromEnvironment(const char* variable, const char* homeRelative) {
    if (const char* value = std::getenv(variable); value != nullptr && *value == '/')
        return fs::path(value);
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return fs::path(home) / homeRelative;
    return std::nullopt;
}

}  // namespace

// One option a line: its name (with or without the leading "--"), a space, and its value to the
// end of the line; "#" starts a comment line. Only drive-c concerns the interpreter.
std::optional<std::string> driveCOfHostConfig(const std::string& text) {
    std::optional<std::string> value;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // std::getline removes only LF, so a file with CR LF ends would leave CR in the folder
        // name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const auto space = line.find(' ');
        // Without a space, `space` is npos and the whole line becomes the name.
        std::string_view name = std::string_view(line).substr(0, space);
        if (name.substr(0, 2) == "--") name.remove_prefix(2);
        // A later drive-c line replaces an earlier one. The value may contain spaces, as it runs
        // to the end of the line.
        if (name == "drive-c" && space != std::string::npos) value = line.substr(space + 1);
    }
    return value;
}

std::optional<CommandOptions> parseCommandOptions(int argc, char** argv, std::ostream& out,
                                                  std::ostream& err, int& exitCode) {
    CommandOptions options;
    std::optional<fs::path> driveC;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The first argument without "--" ends the options, so the words of the command itself are
        // never read as options.
        if (arg.substr(0, 2) != "--") break;
        if (arg == "--help") {
            out << "Usage: pk7-command [--drive-c DIR] /C COMMAND LINE\n"
                   "Runs one command line on the emulated PC: echo, md, c:, cd, pkunzip ARCHIVE "
                   "DIR,\n"
                   "or a program of drive C by its name.\n"
                   "  --drive-c DIR   host folder of drive C (also the drive-c line of\n"
                   "                  $XDG_CONFIG_HOME/pelkorv7/host.conf)\n";
            exitCode = 0;
            return std::nullopt;
        }
        if (arg == "--version") {
            out << "pk7-command 7.1\n";
            exitCode = 0;
            return std::nullopt;
        }
        // As the last argument, --drive-c has no value and falls through to the error below.
        if (arg == "--drive-c" && i + 1 < argc) {
            driveC = fs::path(argv[++i]);
            continue;
        }
        err << "pk7-command: unknown or incomplete option " << arg << "\n";
        exitCode = 2;
        return std::nullopt;
    }
    for (; i < argc; ++i) {
        if (!options.commandTail.empty()) options.commandTail += ' ';
        options.commandTail += argv[i];
    }

    if (!driveC) {
        if (auto config = fromEnvironment("XDG_CONFIG_HOME", ".config")) {
            const fs::path file = *config / "pelkorv7" / "host.conf";
            std::error_code ec;
            if (fs::exists(file, ec)) {
                std::ifstream in(file, std::ios::binary);
                std::ostringstream text;
                text << in.rdbuf();
                // A failed open leaves `in` in a failed state. An empty file does not: inserting
                // no characters marks only `text`, so the file just sets nothing.
                if (!in) {
                    err << "pk7-command: cannot read " << file.string() << "\n";
                    exitCode = 2;
                    return std::nullopt;
                }
                if (auto value = driveCOfHostConfig(text.str())) driveC = fs::path(*value);
            }
        }
    }
    if (!driveC) {
        if (auto data = fromEnvironment("XDG_DATA_HOME", ".local/share"))
            driveC = *data / "pelkorv7" / "drive_c";
    }
    // An empty value, from --drive-c "" or a drive-c line ending in its space, still counts as
    // given: it skips the default folder and ends here.
    if (!driveC || driveC->empty()) {
        err << "pk7-command: no drive C (set HOME or give --drive-c)\n";
        exitCode = 2;
        return std::nullopt;
    }
    options.driveC = *driveC;
    return options;
}

}  // namespace pk7::command
