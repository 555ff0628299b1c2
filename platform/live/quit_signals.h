// SIGINT, SIGTERM and SIGHUP as requests to quit: the handler only counts them, and the input
// services turn each one into a key the program understands (Alt+X on the keyboard).
#pragma once

#include <cstdint>

namespace pk7 {

// Installs the handlers (once per process) and ignores SIGPIPE, so a closed output pipe cannot
// kill the program before its files are written. A blocking call the signal interrupts is not
// restarted: it fails with EINTR.
void installQuitSignalHandlers();
// How many quit signals have arrived since the process started.
std::uint64_t quitSignalCount();

// Hands out each quit signal once to one reader.
class QuitSignalReader {
  public:
    QuitSignalReader() : seen_(quitSignalCount()) {}
    bool take() {
        if (quitSignalCount() == seen_) return false;
        ++seen_;
        return true;
    }

  private:
    std::uint64_t seen_;
};

}  // namespace pk7
