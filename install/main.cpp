// install: builds the station's directory tree on drive C, unpacks files.zip from the current
// directory into it and starts the main program there, through the command interpreter named by
// COMSPEC. It takes no arguments and always ends with exit code 0.
#include "install/installer.h"
#include "platform/terminal_console.h"

int main() {
    pk7::HostProgramExecution execution;  // first: it keeps the terminal mode found at start
    pk7::TerminalConsole console;
    return pk7::runInstaller(console, execution);
}
