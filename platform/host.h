// The host: reads the host options (command line and host configuration file), builds the
// emulated PC they describe (the live host or the virtual PC of a scenario script) and runs a
// program on it.
#pragma once

#include "platform/machine.h"

namespace pk7 {

using ProgramEntry = int (*)(Machine&);

// Returns the process exit code: the program's own, 2 for bad host options, 3 when a script
// switched the virtual PC off.
int runHosted(int argc, char** argv, ProgramEntry program);

}  // namespace pk7
