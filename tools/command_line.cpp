/*
 * Turns a tool's option table into its parser and its help text, and runs the tool under one set
 * of exception handlers. runTool parses the arguments, answers help and version itself and
 * otherwise calls the tool's body. Failures travel to it as exceptions, and their type decides the
 * message and the exit code. The number readers and driveCFolder throw the same types, so a body
 * that calls them needs no error reporting for them.
 */
#include "tools/command_line.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "platform/host_options.h"
#include "tools/readers.h"

namespace pk7::tools {

namespace {

// `valueOptions` take a value, `flagOptions` none.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args,
                                   const std::set<std::string>& valueOptions,
                                   const std::set<std::string>& flagOptions) {
    // A constant of the same type as the arguments, so the conditional below yields a reference
    // and copies no string.
    static const std::string LONG_HELP = "--help";
    const bool shortHelp = flagOptions.count("help") > 0;
    ParsedCommandLine parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg =
            !optionsEnded && shortHelp && args[i] == "-h" ? LONG_HELP : args[i];
        // A lone "-" or a single-dash word such as "-5" is positional too, as is everything after
        // a bare "--".
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            parsed.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        // In "--year=2024" the sign is at index 6, so four characters from index 2 give "year".
        // Only the first "=" splits, so a value may contain more of them.
        const std::string name =
            arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        if (flagOptions.count(name)) {
            if (equals != std::string::npos) throw UsageError("--" + name + " takes no value");
            if (!parsed.flags.insert(name).second) throw UsageError("--" + name + " given twice");
        } else if (valueOptions.count(name)) {
            std::string value;
            if (equals != std::string::npos) {
                // "--name=" is accepted and stores an empty value.
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // The next argument is taken as it stands, even "-h", "--" or another option's
                // name, and the increment keeps the loop from reading it again.
                value = args[++i];
            } else {
                throw UsageError("--" + name + " needs a value");
            }
            // emplace does not overwrite, so a repeated name shows up as a failed insertion.
            if (!parsed.values.emplace(name, value).second)
                throw UsageError("--" + name + " given twice");
        } else {
            throw UsageError("unknown option --" + name);
        }
    }
    return parsed;
}

}  // namespace

std::optional<std::string> ParsedCommandLine::value(const std::string& name) const {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args,
                                   std::span<const ToolOption> options) {
    std::set<std::string> valueOptions;
    std::set<std::string> flagOptions;
    for (const ToolOption& option : options)
        (option.valueName.empty() ? flagOptions : valueOptions).emplace(option.name);
    return parseCommandLine(args, valueOptions, flagOptions);
}

std::string optionsHelp(std::span<const ToolOption> options) {
    constexpr std::size_t HELP_COLUMN = 21;
    constexpr std::size_t LINE_WIDTH = 79;
    std::string text;
    for (const ToolOption& option : options) {
        std::string left =
            option.name == "help" ? "  -h, --help" : "  --" + std::string(option.name);
        if (!option.valueName.empty()) left += " " + std::string(option.valueName);
        // A long option name puts its help on the next line.
        if (left.size() + 2 > HELP_COLUMN) {
            text += left + "\n";
            left.clear();
        }
        // Pads to the help column. A name longer than the column would be cut here if it had not
        // been written out and cleared above.
        left.resize(HELP_COLUMN, ' ');
        std::string line = left;
        std::string_view rest = option.help;
        while (!rest.empty()) {
            const std::size_t space = rest.find(' ');
            const std::string_view word = rest.substr(0, space);
            // The first test is true once the line holds a word, so an overlong word gets a line
            // of its own without an empty one before it. The added 1 is the joining space.
            if (line.size() > HELP_COLUMN && line.size() + 1 + word.size() > LINE_WIDTH) {
                text += line + "\n";
                line.assign(HELP_COLUMN, ' ');
            }
            if (line.size() > HELP_COLUMN) line += ' ';
            line += word;
            // After the last word, npos + 1 would wrap to 0 and the same word would be read
            // forever, so the rest is emptied instead.
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        }
        text += line + "\n";
    }
    return text;
}

int integerOption(const std::string& name, const std::string& text) {
    int value = 0;
    // from_chars skips no blanks and takes no leading "+". It stops at the first character that
    // does not fit, so "12a" is caught by comparing the end, and a number too large for int by the
    // error code.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        throw UsageError("--" + name + ": \"" + text + "\" is not a whole number");
    return value;
}

double numberOption(const std::string& name, const std::string& text) {
    double value = 0;
    // from_chars also reads "inf" and "nan", which the isfinite test refuses. It ignores the
    // locale, so the decimal sign is a point everywhere.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        !std::isfinite(value))
        throw UsageError("--" + name + ": \"" + text + "\" is not a number");
    return value;
}

int runTool(const ToolDescription& tool, const std::vector<std::string>& args,
            const std::function<int(const ParsedCommandLine&)>& body) {
    try {
        // Parsing comes first, so an unknown option is a usage error even beside --help.
        const ParsedCommandLine line = parseCommandLine(args, tool.options);
        if (line.has("help")) {
            // Nothing is written between the about text and the option list, or after the exit
            // codes, so line breaks there must be in the texts themselves.
            std::cout << tool.usage << "\n\n"
                      << tool.about << optionsHelp(tool.options) << "\n"
                      << tool.exitCodes;
            return EXIT_DONE;
        }
        if (line.has("version")) {
            std::cout << versionText(tool.program) << "\n";
            return EXIT_DONE;
        }
        return body(line);
    } catch (const UsageError& error) {
        std::cerr << tool.program << ": " << error.what() << "\n" << tool.usage << "\n";
        return EXIT_USAGE;
    } catch (const ToolError& error) {
        std::cerr << tool.program << ": " << error.report() << "\n";
        return EXIT_BAD_INPUT;
    } catch (const std::exception& error) {
        // This handler has to stay last: UsageError is a std::exception too and would otherwise
        // lose its usage line and its own exit code.
        std::cerr << tool.program << ": " << error.what() << "\n";
        return EXIT_BAD_INPUT;
    }
}

std::filesystem::path driveCFolder(const ParsedCommandLine& line, const EnvironmentLookup& env) {
    // When the option is given, the host configuration is not loaded at all, so an error in it
    // cannot stop the tool.
    if (auto given = line.value("drive-c")) return *given;
    const ParsedOptions host = loadHostOptions({}, env);
    if (!host.ok()) throw ToolError("", 0, host.error);
    return driveCOf(host.options, env);
}

}  // namespace pk7::tools
