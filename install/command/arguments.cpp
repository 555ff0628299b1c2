/*
 * Finds where the host options end and the DOS command begins, by asking the host option parser at
 * each "/C" candidate whether the arguments before it are complete.
 */
#include "install/command/arguments.h"

#include <span>

#include "platform/host_options.h"

namespace pk7::command {

InterpreterArguments splitArguments(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (arg.size() < 2 || arg[0] != '/' || (arg[1] != 'C' && arg[1] != 'c')) continue;
        const std::span<const std::string> before(arguments.data(), i);
        // With --drive-c /Cdrive /C cd, the option alone still lacks its value, so i = 1 is passed
        // over and i = 2 is taken.
        if (!parseCommandLine(before).ok()) continue;
        InterpreterArguments split;
        split.hostOptions.assign(arguments.begin(),
                                 arguments.begin() + static_cast<std::ptrdiff_t>(i));
        std::string tail;
        for (std::size_t k = i; k < arguments.size(); ++k) {
            if (k > i) tail += ' ';
            tail += arguments[k];
        }
        split.commandTail = tail;
        return split;
    }
    return {arguments, std::nullopt};
}

}  // namespace pk7::command
