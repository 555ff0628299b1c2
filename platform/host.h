// The host: reads the host options (command line and host configuration file), builds the
// emulated PC they describe (the live host or the virtual PC of a scenario script) and runs a
// program on it.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

#include "platform/host_options.h"
#include "platform/machine.h"

namespace pk7 {

using ProgramEntry = int (*)(Machine&);
// Puts the program's pages on the board of --http before the server starts, so that the first
// request finds them.
using PageOffer = void (*)(StationBoard&);

// Where the host reads its environment and writes its messages.
struct HostContext {
    EnvironmentLookup environment = processEnvironment();
    std::ostream* out = nullptr;     // standard output when null
    std::ostream* errors = nullptr;  // standard error when null
    std::string programName = "Pelkorv7";
    PageOffer offerPages = nullptr;  // none: the server gives only /screen.png
};

// Returns the process exit code: the program's own; 1 when a file operation failed (the I/O
// error report goes to standard error), drive C is in use by another program or no window
// could be opened; 2 for bad host options or a scenario script that is malformed or cannot be
// read; 3 when the virtual PC was switched off.
int runHosted(int argc, char** argv, ProgramEntry program, PageOffer offerPages = nullptr);
// `args` excludes the program name.
int runHosted(std::span<const std::string> args, ProgramEntry program, const HostContext& context);

// The text that ends the run after a failed file operation: the I/O error report, and for a
// missing drive C or missing station settings how to set a station up.
std::string failureReport(const IoFailure& failure, const std::filesystem::path& driveC);

}  // namespace pk7
