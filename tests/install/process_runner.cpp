/*
 * Runs a program as a child process for the tests and hands back its exit code and everything it
 * wrote. One way feeds it prepared input from a file; the other puts it on a pseudo-terminal and
 * types keys as the expected texts appear. Both prepare arguments and environment before the fork,
 * poll for the child's end without blocking, and at a deadline kill its whole process group. After
 * such a kill the exit code in the result keeps its initial value.
 */
#include "tests/install/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace pk7::test {

// Input and output go through temporary files rather than pipes, so the child cannot block on a
// full pipe while the parent only waits. The child gets exactly the given environment and inherits
// no other variables.
ProcessResult runProcess(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         const std::filesystem::path& workingDirectory,
                         const std::map<std::string, std::string>& environment,
                         const std::string& input) {
    ProcessResult result;
    std::FILE* inputFile = std::tmpfile();
    std::FILE* outputFile = std::tmpfile();
    if (inputFile == nullptr || outputFile == nullptr) return result;
    std::fwrite(input.data(), 1, input.size(), inputFile);
    // The child shares this file's offset, so the text must be flushed and the offset set back to
    // the start, or the child would read the end of the file at once. Empty input gives it just
    // that.
    std::fflush(inputFile);
    std::rewind(inputFile);

    std::vector<std::string> argvText{program.string()};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envText;
    for (const auto& [name, value] : environment) envText.push_back(name + "=" + value);
    // These arrays point into argvText and envText, which must not change from here on; execve
    // needs a null pointer at the end of each.
    std::vector<char*> argv, envp;
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t child = fork();
    // The child leads its own process group, so that a kill of -child also reaches the programs it
    // starts. It leaves by _exit, which does not flush the stdio buffers copied from the parent.
    if (child == 0) {
        ::setpgid(0, 0);
        ::dup2(fileno(inputFile), STDIN_FILENO);
        ::dup2(fileno(outputFile), STDOUT_FILENO);
        ::dup2(fileno(outputFile), STDERR_FILENO);
        // Code 126 tells a folder that could not be entered, 127 a program that could not be
        // started.
        if (::chdir(workingDirectory.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (child > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int status = 0;
        for (;;) {
            pid_t done = ::waitpid(child, &status, WNOHANG);
            if (done == child) {
                // A child ended by a signal has no exit code and is reported as -1.
                result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(-child, SIGKILL);
                ::waitpid(child, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The child's writes moved the shared offset to the end, so reading must start over from the
    // beginning.
    std::rewind(outputFile);
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, outputFile)) > 0)
        result.output.append(buffer, n);
    std::fclose(inputFile);
    std::fclose(outputFile);
    return result;
}

// forkpty makes the child the leader of a new session with the terminal as its input, output and
// error. Steps are played in order, each waiting up to 20 seconds for its text.
ProcessResult runOnTerminal(const std::filesystem::path& program,
                            const std::filesystem::path& workingDirectory,
                            const std::map<std::string, std::string>& environment,
                            const std::vector<TerminalStep>& steps) {
    ProcessResult result;
    std::string programText = program.string();
    std::vector<std::string> envText;
    for (const auto& [name, value] : environment) envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {programText.data(), nullptr};

    int terminal = -1;
    pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0) return result;
    if (child == 0) {
        if (::chdir(workingDirectory.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    // Reads what the terminal shows for up to `milliseconds`; false once the child has gone.
    auto pump = [&](int milliseconds) {
        pollfd fd{terminal, POLLIN, 0};
        // Silence within the time counts as alive; only a failed or empty read means the other
        // side has closed.
        if (::poll(&fd, 1, milliseconds) <= 0) return true;
        char buffer[4096];
        ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0) return false;
        result.output.append(buffer, static_cast<std::size_t>(n));
        return true;
    };
    bool alive = true;
    // The search for each step starts behind the previous match, so an old prompt cannot answer
    // for a new one.
    std::size_t seen = 0;
    for (const auto& step : steps) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (alive && result.output.find(step.expect, seen) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            alive = pump(50);
        const auto found = result.output.find(step.expect, seen);
        // Reached by timeout or by the child's end; the output so far is returned for the test to
        // show.
        if (found == std::string::npos) {
            ::kill(-child, SIGKILL);  // the whole session on the terminal
            ::waitpid(child, nullptr, 0);
            ::close(terminal);
            return result;
        }
        seen = found + step.expect.size();
        // A prompt can be visible before the program is ready to read its answer, hence the short
        // pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        (void)!::write(terminal, step.keys.data(), step.keys.size());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    for (;;) {
        // Output is read while waiting, since a child writing to a full terminal would block and
        // never end.
        if (alive) alive = pump(20);
        if (::waitpid(child, &status, WNOHANG) == child) {
            while (pump(20) && alive) {
            }
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-child, SIGKILL);  // the whole session on the terminal
            ::waitpid(child, nullptr, 0);
            break;
        }
        // With the terminal closed pump no longer does the waiting, so this sleep keeps the loop
        // from spinning.
        if (!alive) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(terminal);
    return result;
}

// Counts matches that do not overlap: "aa" is found twice in "aaaa". The needle must not be empty,
// because the search moves on by its length.
int countOf(const std::string& haystack, const std::string& needle) {
    int count = 0;
    for (auto at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size()))
        ++count;
    return count;
}

}  // namespace pk7::test
