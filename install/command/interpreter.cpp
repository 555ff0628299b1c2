/*
 * Carries out one DOS command line against drive C. Interpreter::run takes the first word and
 * tries it as a drive change, then as a built-in command, then as a program; built-ins act at
 * once, while a program is only described in a ProgramLaunch for the caller. The current directory
 * and whether C is the current drive live in state_, loaded at construction and saved by remember
 * after a change, so they carry over to the next interpreter. Paths for md, cd and the unpack
 * target pass through onDriveC, which reports its own errors.
 */
#include "install/command/interpreter.h"

#include <unistd.h>

#include <algorithm>
#include <istream>
#include <ostream>

#include "install/command/dos_path.h"
#include "install/command/unzip.h"
#include "platform/cp437.h"

namespace pk7::command {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view BAD_COMMAND = "Bad command or file name";
constexpr std::string_view INVALID_DRIVE = "Invalid drive";
constexpr std::string_view INVALID_DIRECTORY = "Invalid directory";
constexpr std::string_view CANNOT_MAKE_DIRECTORY = "Unable to create directory";
constexpr std::string_view PARAMETER_MISSING = "Required parameter missing";
constexpr std::string_view TOO_MANY_PARAMETERS = "Too many parameters";

// The empty second member tells the caller that there is no program to launch.
CommandResult finished(int exitCode) {
    return {exitCode, std::nullopt};
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// CR and LF go as well, so a line end left on the command does not become part of its last
// argument.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (isBlank(text.front()) || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Runs of blanks count as one separator. Quotes have no meaning, so a name with a space becomes
// two words.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (isBlank(c)) {
            if (!current.empty()) out.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

// Only the bare two characters match; "c:\X" is left for the program search.
bool isDriveChange(std::string_view word) {
    return word.size() == 2 && word[1] == ':' &&
           ((word[0] >= 'a' && word[0] <= 'z') || (word[0] >= 'A' && word[0] <= 'Z'));
}

bool endsWithCaseBlind(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           equalsCaseBlind(text.substr(text.size() - suffix.size()), suffix);
}

struct Builtin {
    std::string_view name;
    enum Kind { Echo, MakeDirectory, ChangeDirectory, Unpack } kind;
};
// The names are compared with the whole first word, so "mdx" is not taken for "md" and the order
// of the entries does not matter.
constexpr Builtin BUILTINS[] = {
    {"echo", Builtin::Echo},
    {"md", Builtin::MakeDirectory},
    {"mkdir", Builtin::MakeDirectory},
    {"cd", Builtin::ChangeDirectory},
    {"chdir", Builtin::ChangeDirectory},
    {"pkunzip", Builtin::Unpack},
};

}  // namespace

// "/Cecho hi" and "/C echo hi" both give "echo hi". A bare "/C" gives an empty line, which run
// accepts as success, whereas nullopt means there was no "/C".
std::optional<std::string> commandLineOfTail(std::string_view tail) {
    tail = trim(tail);
    if (tail.size() < 2 || tail[0] != '/' || (tail[1] != 'C' && tail[1] != 'c'))
        return std::nullopt;
    return std::string(trim(tail.substr(2)));
}

Interpreter::Interpreter(DriveC& drive, fs::path startDirectory, Streams streams)
    : drive_(drive),
      startDirectory_(std::move(startDirectory)),
      streams_(streams),
      state_(loadShellState(drive.root())) {}

CommandResult Interpreter::run(std::string_view commandLine) {
    std::string_view line = trim(commandLine);
    // In DOS a leading "@" only stops the line from being shown. Nothing is shown here, so it is
    // dropped.
    if (!line.empty() && line[0] == '@') line = trim(line.substr(1));
    if (line.empty()) return finished(0);

    std::size_t end = 0;
    while (end < line.size() && !isBlank(line[end])) ++end;
    const std::string_view word = line.substr(0, end);
    // "c:" followed by more text is no drive change and goes on to the program search.
    if (isDriveChange(word) && trim(line.substr(end)).empty()) return finished(changeDrive(word));

    for (const auto& builtin : BUILTINS) {
        // DOS also takes "cd\", "cd.." and "echo." without a space after the name.
        const bool glued =
            word.size() > builtin.name.size() &&
            std::string_view("\\./").find(word[builtin.name.size()]) != std::string_view::npos &&
            equalsCaseBlind(word.substr(0, builtin.name.size()), builtin.name) &&
            builtin.kind != Builtin::Unpack;
        if (!equalsCaseBlind(word, builtin.name) && !glued) continue;
        // Cut after the built-in's name, not after the first word, so that "cd\DATAS" keeps
        // "\DATAS" as its argument and "cd DATAS" gives " DATAS".
        std::string_view arguments = line.substr(builtin.name.size());
        switch (builtin.kind) {
            case Builtin::Echo:
                return finished(echo(arguments));
            case Builtin::MakeDirectory:
                return finished(makeDirectory(arguments));
            case Builtin::ChangeDirectory:
                return finished(changeDirectory(arguments));
            case Builtin::Unpack:
                return finished(unpack(arguments));
        }
    }
    // Reached only when no built-in matched, so a program on drive C named like a built-in cannot
    // be started by that bare name.
    return startProgram(word, line.substr(end));
}

int Interpreter::echo(std::string_view arguments) {
    if (arguments.empty()) {
        streams_.out << "ECHO is on\n";
        return 0;
    }
    // The character right after "echo" only separates; "echo." gives an empty line.
    std::string_view text = arguments.substr(1);
    // The on and off words count only after a blank: "echo off" prints nothing, while "echo.off"
    // prints "off". The setting itself is not kept.
    if (isBlank(arguments[0]) &&
        (equalsCaseBlind(trim(text), "off") || equalsCaseBlind(trim(text), "on")))
        return 0;
    if (isBlank(arguments[0]) && trim(text).empty()) {
        streams_.out << "ECHO is on\n";
        return 0;
    }
    // A terminal gets the text converted to UTF-8; redirected output keeps the original bytes, as
    // a DOS program reading the file would expect.
    streams_.out << (streams_.terminalOutput ? cp437ToUtf8(text) : std::string(text)) << "\n";
    return 0;
}

// Gives the absolute path without a drive letter; callers put "c:" in front again. On nullopt the
// message is already printed, so they only have to return 1.
std::optional<std::string> Interpreter::onDriveC(std::string_view argument,
                                                 std::string_view failureMessage) {
    const PathArgument path = splitDrive(argument);
    if (path.drive == PathArgument::Drive::Other) {
        streams_.err << INVALID_DRIVE << "\n";
        return std::nullopt;
    }
    // The drive the interpreter started from is only read (the distribution archive).
    if (path.drive == PathArgument::Drive::Current && !state_.onDriveC) {
        streams_.err << failureMessage << "\n";
        return std::nullopt;
    }
    auto absolute = absoluteDosPath(state_.directory, path.rest);
    // Both tests are needed: absoluteDosPath stops ".." above the root, and staysInside catches a
    // symbolic link that leads out of the drive folder.
    if (!absolute || !staysInside(drive_.root(), drive_.resolve("c:" + *absolute))) {
        streams_.err << failureMessage << "\n";
        return std::nullopt;
    }
    return absolute;
}

// Success is judged by looking at the folder again, because create_directories also returns false
// when the directory already exists.
bool Interpreter::ensureDriveExists() {
    std::error_code ec;
    if (fs::is_directory(drive_.root(), ec)) return true;
    fs::create_directories(drive_.root(), ec);
    return fs::is_directory(drive_.root(), ec);
}

// Call it after changing state_. The folder has to exist first, since the state is saved under the
// drive's root.
bool Interpreter::remember() {
    if (ensureDriveExists() && saveShellState(drive_.root(), state_)) return true;
    streams_.err << "Cannot keep the current directory in " << drive_.root().string() << "\n";
    return false;
}

int Interpreter::makeDirectory(std::string_view arguments) {
    const auto args = words(arguments);
    if (args.empty()) {
        streams_.err << PARAMETER_MISSING << "\n";
        return 1;
    }
    if (args.size() > 1) {
        streams_.err << TOO_MANY_PARAMETERS << " - " << args[1] << "\n";
        return 1;
    }
    auto target = onDriveC(args[0], CANNOT_MAKE_DIRECTORY);
    if (!target) return 1;
    // The root cannot be made by md. The drive folder has to exist before the parent test below:
    // on a new drive, "md \PELKORV7" has the root as its parent.
    if (*target == "\\" || !ensureDriveExists()) {
        streams_.err << CANNOT_MAKE_DIRECTORY << "\n";
        return 1;
    }
    try {
        // Only the last component is created: "md A\B" fails while A does not exist.
        const std::string parent = parentOf(*target);
        if (!drive_.isDirectory("c:" + parent) ||
            !staysInside(drive_.root(), drive_.resolve("c:" + parent))) {
            streams_.err << CANNOT_MAKE_DIRECTORY << "\n";
            return 1;
        }
        drive_.makeDirectory("c:" + *target);
    } catch (const IoFailure&) {
        streams_.err << CANNOT_MAKE_DIRECTORY << "\n";
        return 1;
    }
    return 0;
}

int Interpreter::changeDirectory(std::string_view arguments) {
    const auto args = words(arguments);
    if (args.size() > 1) {
        streams_.err << TOO_MANY_PARAMETERS << " - " << args[1] << "\n";
        return 1;
    }
    // Without an argument the drive is Current and the rest empty, which leads to showing the
    // directory below.
    const PathArgument path = args.empty() ? PathArgument{} : splitDrive(args[0]);
    if (path.drive == PathArgument::Drive::Other) {
        streams_.err << INVALID_DRIVE << "\n";
        return 1;
    }
    if (path.rest.empty()) {
        // "cd" and "cd c:" show the current directory.
        if (path.drive == PathArgument::Drive::C || state_.onDriveC)
            streams_.out << "C:" << state_.directory << "\n";
        else
            streams_.out << startDirectory_.string() << "\n";
        return 0;
    }
    // With another drive current, "cd c:\X" still sets the directory of C but does not switch to
    // it; "c:" does that. A plain "cd X" is refused there.
    auto target = onDriveC(args[0], INVALID_DIRECTORY);
    if (!target) return 1;
    if (!drive_.isDirectory("c:" + *target)) {
        streams_.err << INVALID_DIRECTORY << "\n";
        return 1;
    }
    // Kept with the names as they are on the disk, as DOS shows them.
    std::string onDisk;
    // The root relative to itself is ".", which is skipped, leaving onDisk empty for the fallback
    // to "\".
    for (const auto& component : drive_.resolve("c:" + *target).lexically_relative(drive_.root()))
        if (component != ".") onDisk += "\\" + component.string();
    state_.directory = onDisk.empty() ? "\\" : onDisk;
    return remember() ? 0 : 1;
}

// C is the only drive that can be chosen, so there is no way back to the starting drive once the
// change is saved.
int Interpreter::changeDrive(std::string_view drive) {
    if (splitDrive(drive).drive != PathArgument::Drive::C) {
        streams_.err << INVALID_DRIVE << "\n";
        return 1;
    }
    state_.onDriveC = true;
    return remember() ? 0 : 1;
}

int Interpreter::unpack(std::string_view arguments) {
    UnpackOptions options;
    options.answers = streams_.answers;
    options.answersInteractive = streams_.interactive;
    std::vector<std::string> names;
    for (const auto& arg : words(arguments)) {
        // Options count only before the first name, and a lone "-" is taken as a name.
        if (arg.size() > 1 && arg[0] == '-' && names.empty()) {
            for (char flag : std::string_view(arg).substr(1)) {
                // Letters can be combined, so "-od" sets overwrite and accepts the d. One unknown
                // letter refuses the whole command before anything is unpacked.
                if (flag == 'o' || flag == 'O') {
                    options.overwrite = true;
                } else if (flag != 'd' && flag != 'D') {  // directories are always restored
                    streams_.err << "Invalid option: " << arg << "\n";
                    return 1;
                }
            }
        } else {
            names.push_back(arg);
        }
    }
    if (names.empty()) {
        streams_.err << PARAMETER_MISSING << "\n";
        return 1;
    }
    // Names after the target directory choose the entries to unpack.
    const std::vector<std::string> only(
        names.begin() + std::min<std::ptrdiff_t>(2, std::ssize(names)), names.end());

    // An archive named without a drive lies on the drive the interpreter was started from: the
    // distribution folder. On drive C it is found like any other file.
    fs::path archive;
    const PathArgument archiveArgument = splitDrive(names[0]);
    if (archiveArgument.drive == PathArgument::Drive::Other) {
        streams_.err << INVALID_DRIVE << "\n";
        return 1;
    }
    if (archiveArgument.drive == PathArgument::Drive::C) {
        auto onC = absoluteDosPath(state_.directory, archiveArgument.rest);
        if (!onC) {
            streams_.err << "Archive not found: " << names[0] << "\n";
            return 1;
        }
        archive = drive_.resolve("c:" + *onC);
    } else {
        // Resolved against "\", so ".." cannot climb above the start folder. A result of just "\"
        // names no file.
        auto onStart = absoluteDosPath("\\", archiveArgument.rest);
        if (!onStart || *onStart == "\\") {
            streams_.err << "Archive not found: " << names[0] << "\n";
            return 1;
        }
        archive = startDirectory_;
        // Rebuilds the DOS path from host components: "\DISK1\A.ZIP" appends DISK1, then A.ZIP. At
        // the last component `cut` is npos, which empties `rest` and ends the loop.
        for (std::string_view rest = std::string_view(*onStart).substr(1); !rest.empty();) {
            const auto cut = rest.find('\\');
            archive /= std::string(rest.substr(0, cut));
            rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        }
    }

    std::optional<std::string> target;
    if (names.size() >= 2) {
        target = onDriveC(names[1], "The target directory must be on drive C");
    } else if (state_.onDriveC) {
        // With only an archive named, the files go to the current directory, provided C is the
        // current drive.
        target = state_.directory;
    } else {
        streams_.err << "The target directory must be on drive C\n";
    }
    if (!target || !ensureDriveExists()) return 1;
    // names[0] goes along as the user typed it, next to the host path in `archive`.
    return unpackArchive(drive_, archive, names[0], *target, options, only, streams_.out,
                         streams_.err);
}

// Starts nothing itself: the result carries the host path, the arguments and the working
// directory, with 0 as the exit code.
CommandResult Interpreter::startProgram(std::string_view name, std::string_view arguments) {
    const PathArgument path = splitDrive(name);
    if (path.drive == PathArgument::Drive::Other) {
        streams_.err << INVALID_DRIVE << "\n";
        return finished(1);
    }
    if (path.drive == PathArgument::Drive::Current && !state_.onDriveC) {
        streams_.err << BAD_COMMAND << "\n";
        return finished(1);
    }
    auto absolute = absoluteDosPath(state_.directory, path.rest);
    // The root is a directory, never a program. This also covers "c:" with more text after it
    // while the current directory is the root.
    if (!absolute || *absolute == "\\") {
        streams_.err << BAD_COMMAND << "\n";
        return finished(1);
    }
    // Host programs have no extension, so "Pelkorv7.exe" also finds "Pelkorv7".
    const std::string last = lastComponent(*absolute);
    std::vector<std::string> candidates;
    // Both suffixes have four characters, so dropping four from "\Pelkorv7.exe" leaves
    // "\Pelkorv7". The name as typed is tried first.
    if (endsWithCaseBlind(last, ".exe") || endsWithCaseBlind(last, ".com")) {
        candidates = {*absolute, absolute->substr(0, absolute->size() - 4)};
    } else if (last.find('.') == std::string::npos) {
        // Without an extension, .com comes before .exe, the order DOS uses. A name with any other
        // extension, such as "A.TXT", gets no candidates and ends as a bad command.
        candidates = {*absolute, *absolute + ".com", *absolute + ".exe"};
    }
    for (const auto& candidate : candidates) {
        const fs::path host = drive_.resolve("c:" + candidate);
        std::error_code ec;
        // A directory or a file without execute permission does not end the search; the next
        // candidate may still fit.
        if (!fs::is_regular_file(host, ec) || ::access(host.c_str(), X_OK) != 0) continue;
        // A link leading out of the drive folder is passed over in the same way.
        if (!staysInside(drive_.root(), host)) continue;
        ProgramLaunch launch;
        launch.program = host;
        launch.arguments = words(arguments);
        launch.workingDirectory = drive_.resolve("c:" + state_.directory);
        // The remembered directory may have been removed since it was saved, so it is checked
        // before the program is handed over.
        if (!fs::is_directory(launch.workingDirectory, ec)) {
            streams_.err << INVALID_DIRECTORY << "\n";
            return finished(1);
        }
        return {0, std::move(launch)};
    }
    streams_.err << BAD_COMMAND << "\n";
    return finished(1);
}

}  // namespace pk7::command
