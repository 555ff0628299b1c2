#include "install/command/shell_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "install/command/dos_path.h"

namespace pk7::command {

// Layout of the state file:
//   drive C          (or "drive start")
//   directory \PELKORV7
ShellState loadShellState(const std::filesystem::path& driveRoot) {
    ShellState state;
    std::ifstream in(driveRoot / SHELL_STATE_FILE, std::ios::binary);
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
    const auto finalPath = driveRoot / SHELL_STATE_FILE;
    const auto temporary = driveRoot / (std::string(SHELL_STATE_FILE) + ".tmp");
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool written =
        ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), finalPath.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace pk7::command
