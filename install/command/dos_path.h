// DOS path arguments of the command interpreter: the drive part and the absolute directory they
// name on drive C, with "." and ".." taken as DOS takes them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pk7::command {

struct PathArgument {
    enum class Drive { Current, C, Other };
    Drive drive = Drive::Current;
    std::string rest;  // the path after the drive letter and colon
};

PathArgument splitDrive(std::string_view argument);

// `path` made absolute against the absolute `directory` ("\" or "\PELKORV7\DATAS"), in the same
// form; nullopt when ".." climbs above the root or a component holds a character DOS names
// cannot hold.
std::optional<std::string> absoluteDosPath(std::string_view directory, std::string_view path);

// The last component of an absolute path ("" for the root) and the path without it.
std::string lastComponent(std::string_view absolute);
std::string parentOf(std::string_view absolute);

// True when `host`, with the symbolic links of its existing part followed, lies inside `root`.
bool staysInside(const std::filesystem::path& root, const std::filesystem::path& host);

bool equalsCaseBlind(std::string_view a, std::string_view b);

}  // namespace pk7::command
