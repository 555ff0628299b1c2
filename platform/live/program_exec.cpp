#include "platform/live/program_exec.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/live/quit_signals.h"

extern char** environ;

namespace pk7 {

namespace {

int dosErrorOfSpawn(int hostErrno) {
    switch (hostErrno) {
        case ENOENT:
            return 2;
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG:
            return 3;
        case EACCES:
        case EPERM:
        case ETXTBSY:
            return 5;
        case ENOMEM:
        case E2BIG:
        case EAGAIN:
            return 8;
        case ENOEXEC:
            return 11;
        default:
            return 31;  // general failure
    }
}

// Until the child ends, a quit signal to this process (SIGTERM from a service manager, a
// closed terminal) is passed on to the child as SIGTERM, so a child waiting for an answer
// ends too. poll is never restarted after a signal, so each one is seen at once.
void waitPassingOnQuitSignals(pid_t child) {
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (pidFd < 0) return;  // no pidfd: the plain wait that follows
    QuitSignalReader quits;
    for (;;) {
        pollfd ended{pidFd, POLLIN, 0};
        const int ready = ::poll(&ended, 1, -1);
        while (quits.take()) ::kill(child, SIGTERM);
        if (ready > 0 || (ready < 0 && errno != EINTR)) break;
    }
    ::close(pidFd);
}

}  // namespace

std::filesystem::path ownCommandInterpreter() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return self.parent_path() / "pk7-command";
}

std::string getEnvironment(std::string_view name) {
    const std::string key(name);
    const char* value = std::getenv(key.c_str());
    if (value != nullptr && *value != '\0') return value;
    if (key == "COMSPEC") return ownCommandInterpreter().string();
    return {};
}

ProgramRun runProgram(std::string_view path, std::string_view commandTail,
                      const std::vector<std::string>& leadingArguments) {
    if (path.empty()) return {2, 0};
    std::string program(path);
    std::vector<std::string> arguments = leadingArguments;
    arguments.emplace_back(commandTail);
    std::vector<char*> argv{program.data()};
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // As a DOS parent waits for its child, the interrupt keys go to the child alone.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInt {
    }, oldQuit{};
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t child = -1;
    int failure = posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    int exitCode = 0;
    if (failure == 0) {
        waitPassingOnQuitSignals(child);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) exitCode = 128 + WTERMSIG(status);
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    std::filesystem::path folder = std::filesystem::path(program).parent_path();
    if (failure == ENOENT && !std::filesystem::is_directory(folder.empty() ? "." : folder))
        return {3, 0};  // path not found: the folder itself is missing
    return {failure == 0 ? 0 : dosErrorOfSpawn(failure), exitCode};
}

}  // namespace pk7
