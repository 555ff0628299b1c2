// What the tools' command lines share: options "--name value" or "--name=value", flags, the
// exit codes, and the one place where an error is reported.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pk7::tools {

inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_BAD_INPUT = 1;  // bad input or a failed file or network operation
inline constexpr int EXIT_USAGE = 2;

// A command line that cannot be understood.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ParsedCommandLine {
    std::map<std::string, std::string> values;  // option name without "--" -> value
    std::set<std::string> flags;
    std::vector<std::string> positional;

    bool has(const std::string& flag) const { return flags.count(flag) > 0; }
    std::optional<std::string> value(const std::string& name) const;
};

// One option of a tool: the one list its parser, its --help and its man page's OPTIONS follow.
struct ToolOption {
    std::string_view name;       // without "--"
    std::string_view valueName;  // what its value is ("DIR"); empty: a flag
    std::string_view help;       // one paragraph, wrapped by optionsHelp
};

// Every option of `options`, "  --name VALUE" and its help wrapped beside it; "help" is shown
// as "-h, --help" (every tool takes -h for it).
std::string optionsHelp(std::span<const ToolOption> options);

// The options of `options` (a flag where it has no value name).
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args,
                                   std::span<const ToolOption> options);

// `valueOptions` take a value, `flagOptions` none; anything else starting with "--" is a
// UsageError, and so is an option given twice.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args,
                                   const std::set<std::string>& valueOptions,
                                   const std::set<std::string>& flagOptions);

// A whole number or a decimal number of an option; UsageError naming the option otherwise.
int integerOption(const std::string& name, const std::string& text);
double numberOption(const std::string& name, const std::string& text);

// Runs `body`, reporting a UsageError (with the usage line, exit 2), a ToolError or any other
// failure (exit 1) on standard error as "PROGRAM: ...".
int runTool(const std::string& program, const std::string& usage, const std::function<int()>& body);

}  // namespace pk7::tools
