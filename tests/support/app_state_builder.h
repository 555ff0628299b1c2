// The state record as a test needs it: a fresh AppState (the program's initial values) with only
// the parts a test names set, each part whole, so a test says what it is about and nothing else.
// A port comes with its base, a timed scan with its point period and its known mark, a clock
// time with its hour, its ten-minute slot and the day's and the hour's file names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/virtual/virtual_pc.h"
#include "state/app_state.h"

namespace pk7::test {

class AppStateBuilder {
  public:
    AppStateBuilder& language(std::string code);
    // comPortName and the port's base ("COM1".."COM4").
    AppStateBuilder& port(std::string_view comName);
    AppStateBuilder& window(double samplingCount);
    AppStateBuilder& thresholds(int high, int low);
    // referenceLevel and the flux text of the scan that gave it.
    AppStateBuilder& reference(int level);
    // A measured scan time: scanTime, pointPeriod (scanTime / 256) and scanTimeKnown.
    AppStateBuilder& timedScan(int seconds);
    AppStateBuilder& deadTime(int points);
    AppStateBuilder& saveEvery(int minutes);
    // currentHour, tenMinuteSlot and the day's names (in the language set, English when none)
    // and the hour's recording names, as the day's preparation leaves them at `when`.
    AppStateBuilder& at(const CivilDateTime& when);

    // Sets the parts named so far on `app` and leaves every other field as it is.
    void applyTo(AppState& app) const;

  private:
    std::optional<std::string> language_;
    std::optional<std::string> port_;
    std::optional<double> window_;
    std::optional<std::pair<int, int>> thresholds_;
    std::optional<int> reference_;
    std::optional<int> scanSeconds_;
    std::optional<int> deadTimePoints_;
    std::optional<int> saveMinutes_;
    std::optional<CivilDateTime> at_;
};

// A station acquiring on COM1 in English at 14:05 on 5 January 2004: the window of 6600 reads,
// thresholds 70 and 70 around a reference of 128, a measured scan of 30 s, a dead time of 10
// points, the hourly file saved every 15 minutes.
AppStateBuilder runningStation();

}  // namespace pk7::test
