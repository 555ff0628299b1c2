// Plays a parsed scenario on a virtual PC: keys and mouse events go to the scripted input,
// screenshots and `end` happen when the virtual clock reaches them, and the PC is switched off
// 24 virtual hours after the last event if the program still runs.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <vector>

#include "platform/virtual/scenario_script.h"
#include "platform/virtual/virtual_pc.h"

namespace pk7 {

inline constexpr std::int64_t SCRIPT_GRACE_US = 24LL * 3600 * 1'000'000;

class ScenarioRunner {
  public:
    // Schedules the scenario on `pc` (whose clock must stand at the scenario's start) and takes
    // over its clock's onAdvance. Screenshot paths are relative to `scriptFolder`; a screenshot
    // that cannot be written is reported on `errors` and the run goes on.
    ScenarioRunner(VirtualPc& pc, const Scenario& scenario, std::filesystem::path scriptFolder,
                   std::ostream& errors);

    // Called on every clock advance after the scenario's own work (the window of --window).
    std::function<void()> afterAdvance;

  private:
    void advance(VirtualTimeUs now);

    VirtualPc& pc_;
    std::vector<ScenarioEvent> clockEvents_;  // screenshots and ends, in time order
    std::size_t nextClockEvent_ = 0;
    VirtualTimeUs powerOffAt_;
    std::filesystem::path scriptFolder_;
    std::ostream& errors_;
};

}  // namespace pk7
