#include "install/command/shell_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <sstream>

#include "install/command/dos_path.h"
#include "platform/drive_c.h"

namespace pk7::command {

// Layout of the state file:
//   drive C          (or "drive start")
//   directory \PELKORV7
ShellState loadShellState(const std::filesystem::path& driveRoot) {
    ShellState state;
    std::string text;
    try {
        // Two short lines: anything else there (a FIFO, a huge file) reads as no state.
        text = DriveC(driveRoot).readFile(std::string("c:\\") + SHELL_STATE_FILE, 4096);
    } catch (const IoFailure&) {
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "drive C") {
            state.onDriveC = true;
        } else if (line == "drive start") {
            state.onDriveC = false;
        } else if (line.rfind("directory ", 0) == 0) {
            auto directory = absoluteDosPath("\\", line.substr(10));
            if (directory && line[10] == '\\') state.directory = *directory;
        }
    }
    return state;
}

bool saveShellState(const std::filesystem::path& driveRoot, const ShellState& state) {
    const std::string content = std::string("drive ") + (state.onDriveC ? "C" : "start") +
                                "\ndirectory " + state.directory + "\n";
    return replaceFile(driveRoot / SHELL_STATE_FILE, content, 0644, true) == 0;
}

}  // namespace pk7::command
