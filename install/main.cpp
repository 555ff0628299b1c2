// install: builds the station's directory tree on drive C, unpacks files.zip from its own folder
// into it and starts the main program there, through the command interpreter named by COMSPEC.
// Of the host options it takes the drive C folder; it ends with exit code 0 when everything
// worked or the observer cancelled, 1 when a step failed, 2 for bad host options.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "install/installer.h"
#include "platform/host_options.h"
#include "platform/live/terminal_console.h"

namespace {

constexpr const char* NAME = "pk7-install";

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto environment = pk7::processEnvironment();
    const auto parsed = pk7::loadHostOptions(arguments, environment);
    if (!parsed.ok()) {
        std::cerr << NAME << ": " << parsed.error << "\n" << pk7::usageLine(NAME) << "\n";
        return 2;
    }
    if (parsed.options.help) {
        std::cout << "Usage: " << NAME << " [--drive-c DIR]\n\n"
                  << NAME << " sets up or upgrades the station on drive C: its folders, the program"
                  << " (always replaced),\nthe first settings, observer and marker files (kept"
                  << " when the station has them), then starts the program.\nOf the host "
                  << "options, it uses the drive C folder.\n\nOptions:\n"
                  << pk7::optionsHelp({"drive-c", "help", "version"});
        return 0;
    }
    if (parsed.options.version) {
        std::cout << pk7::versionText(NAME) << "\n";
        return 0;
    }
    const std::filesystem::path driveC = pk7::driveCOf(parsed.options, environment);
    if (driveC.empty()) {
        std::cerr << NAME << ": no drive C folder (no home folder; give --drive-c)\n";
        return 2;
    }
    // files.zip lies beside the installer, wherever it was started from.
    std::error_code ec;
    const auto ownFolder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec || ::chdir(ownFolder.c_str()) != 0) {
        std::cerr << NAME << ": cannot find the folder of the installer\n";
        return 1;
    }

    pk7::HostProgramExecution execution(
        driveC);  // first: it keeps the terminal mode found at start
    pk7::TerminalConsole console;
    return pk7::runInstaller(console, execution);
}
