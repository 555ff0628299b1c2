// The interpreter's command line: the host options it shares with the main program (drive C),
// then the command tail "/C LINE".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pk7::command {

struct InterpreterArguments {
    std::vector<std::string> hostOptions;
    std::optional<std::string> commandTail;  // the arguments from "/C" on, joined by spaces
};

// The tail starts at the first argument beginning with "/C" (any case) before which the host
// options are complete, so an option value such as "--drive-c /Cdrive" stays a value.
InterpreterArguments splitArguments(const std::vector<std::string>& arguments);

}  // namespace pk7::command
