// The current drive and the current directory of drive C: machine-wide state of the emulated
// PC, so a "cd" in one interpreter run holds for the next one, as on DOS. It is kept in a small
// file in the drive C folder.
#pragma once

#include <filesystem>
#include <string>

namespace pk7::command {

inline constexpr const char* SHELL_STATE_FILE = ".pk7-command-state";

struct ShellState {
    // false: the drive the interpreter was started from (the host working directory).
    bool onDriveC = false;
    std::string directory = "\\";  // current directory of drive C, absolute, without the drive
};

// The stored state; the first-start state when none is stored or the file is unreadable.
ShellState loadShellState(const std::filesystem::path& driveRoot);
// Replaces the stored state atomically; false when it could not be written.
bool saveShellState(const std::filesystem::path& driveRoot, const ShellState& state);

}  // namespace pk7::command
