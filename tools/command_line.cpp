/*
 * Gives command-line tools their argument parsing and their exit codes. parseCommandLine() sorts
 * the arguments into positionals, flags and named values, which stay text until integerOption() or
 * numberOption() converts them. All three throw UsageError on bad input, so they belong inside the
 * body handed to runTool(), which turns exceptions into a message on stderr and an exit code.
 */
#include "tools/command_line.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "tools/readers.h"

namespace pk7::tools {

std::optional<std::string> ParsedCommandLine::value(const std::string& name) const {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args,
                                   const std::set<std::string>& valueOptions,
                                   const std::set<std::string>& flagOptions) {
    ParsedCommandLine parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A single dash does not start an option, so "-5" and "-" are positional.
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            parsed.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        // Only the first '=' separates: "--out=a=b" gives the name "out" and the value "a=b", and
        // "--out=" gives an empty value.
        const std::string name =
            arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        if (flagOptions.count(name)) {
            if (equals != std::string::npos) throw UsageError("--" + name + " takes no value");
            if (!parsed.flags.insert(name).second) throw UsageError("--" + name + " given twice");
        } else if (valueOptions.count(name)) {
            std::string value;
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // Advancing i keeps the loop from reading the value again as an argument. It is
                // taken as it stands, even when it starts with "--".
                value = args[++i];
            } else {
                throw UsageError("--" + name + " needs a value");
            }
            // emplace() leaves an existing entry alone and reports false, which is how a repeated
            // option is noticed.
            if (!parsed.values.emplace(name, value).second)
                throw UsageError("--" + name + " given twice");
        } else {
            throw UsageError("unknown option --" + name);
        }
    }
    return parsed;
}

int integerOption(const std::string& name, const std::string& text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "12x" is caught by the end check,
    // while a number too large for int sets error. Leading spaces and a plus sign are refused too.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        throw UsageError("--" + name + ": \"" + text + "\" is not a whole number");
    return value;
}

double numberOption(const std::string& name, const std::string& text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan", which the finite check turns away.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        !std::isfinite(value))
        throw UsageError("--" + name + ": \"" + text + "\" is not a number");
    return value;
}

int runTool(const std::string& program, const std::string& usage,
            const std::function<int()>& body) {
    // Handlers are tried in order, so the general std::exception one has to stay last. Only a
    // usage error prints the usage text.
    try {
        return body();
    } catch (const UsageError& error) {
        std::cerr << program << ": " << error.what() << "\n" << usage << "\n";
        return EXIT_USAGE;
    } catch (const ToolError& error) {
        std::cerr << program << ": " << error.report() << "\n";
        return EXIT_BAD_INPUT;
    } catch (const std::exception& error) {
        std::cerr << program << ": " << error.what() << "\n";
        return EXIT_BAD_INPUT;
    }
}

}  // namespace pk7::tools
