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

// The same on a pseudo-terminal: each step waits until `expect` has appeared in the output
// since the previous step, then types `keys`. Stops early (exit code -1) when a wait exceeds
// 20 s. The output is what the terminal showed, escapes included.
struct TerminalStep {
    std::string expect;
    std::string keys;
};
ProcessResult runOnTerminal(const std::filesystem::path& program,
                            const std::filesystem::path& workingDirectory,
                            const std::map<std::string, std::string>& environment,
                            const std::vector<TerminalStep>& steps);

// Counts the non-overlapping occurrences of `needle`.
int countOf(const std::string& haystack, const std::string& needle);

}  // namespace pk7::test
