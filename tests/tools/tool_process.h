// Runs a tool program as an observer runs it from a shell, standard output and standard error
// kept apart.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pk7::test {

struct ToolRun {
    int exitCode = -1;  // -1 when killed by a signal or not started
    std::string out;
    std::string err;
};

// `environment` is the child's whole environment; a child still running after 60 s is killed.
ToolRun runTool(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& workingDirectory,
                const std::map<std::string, std::string>& environment = {});

}  // namespace pk7::test
