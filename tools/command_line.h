// What the tools' command lines share: options "--name value" or "--name=value", flags, the
// exit codes, and the one place where an error is reported.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_options.h"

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

// The options of `options` (a flag where it has no value name); "-h" before "--" stands for
// "--help" where the table has it. Anything else starting with "--" is a UsageError, and so is
// an option given twice.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args,
                                   std::span<const ToolOption> options);

// A whole number or a decimal number of an option; UsageError naming the option otherwise.
int integerOption(const std::string& name, const std::string& text);
double numberOption(const std::string& name, const std::string& text);

// What a tool says of itself; its --help is the usage, a blank line, `about`, the options'
// help and, after a blank line, `exitCodes`.
struct ToolDescription {
    const char* program;
    const char* usage;
    const char* about;
    std::span<const ToolOption> options;
    const char* exitCodes;
};

// A tool's whole run: `args` parsed with its options, the help or the version printed for
// --help or --version, else `body` run on the line. A UsageError is reported with the usage
// line (exit 2), a ToolError or any other failure alone (exit 1), on standard error as
// "PROGRAM: ...".
int runTool(const ToolDescription& tool, const std::vector<std::string>& args,
            const std::function<int(const ParsedCommandLine&)>& body);

// The drive C of --drive-c, else the host configuration's, else the default one.
std::filesystem::path driveCFolder(const ParsedCommandLine& line, const EnvironmentLookup& env);

}  // namespace pk7::tools
