// Runs a program as the observer would from a shell: its own working directory, environment
// and keyboard input, with standard output and error captured together.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pk7::test {

struct ProcessResult {
    int exitCode = -1;  // -1 when killed or not started
    std::string output;
};

// `environment` is the child's whole environment. A child still running after 120 s is killed.
ProcessResult runProcess(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         const std::filesystem::path& workingDirectory,
                         const std::map<std::string, std::string>& environment,
                         const std::string& input);

// Counts the non-overlapping occurrences of `needle`.
int countOf(const std::string& haystack, const std::string& needle);

}  // namespace pk7::test
