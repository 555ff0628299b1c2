// What the tests of the observation files share: a temporary drive C with the station's tree,
// a virtual PC whose clock a test sets, and small builders of count files.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/day_steps.h"
#include "platform/virtual/virtual_pc.h"
#include "state/app_state.h"
#include "tests/support/test_drive.h"

namespace pk7::test {

inline constexpr const char* STA = "pelkorv7/datas/sta/";
inline constexpr const char* SHT = "pelkorv7/datas/sht/";
inline constexpr const char* RMOB = "pelkorv7/datas/rmob/";
inline constexpr const char* RAW = "pelkorv7/datas/raw/";
inline constexpr const char* NDX = "pelkorv7/datas/ndx/";
inline constexpr const char* MARKER = "pelkorv7/sauve";
inline constexpr const char* OBSERVER = "pelkorv7/OBSERVER.CFG";

// `count` lines "i;?", with the given lines' count texts in place of "?".
inline std::string countLines(int count, const std::map<int, std::string>& values = {}) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        auto found = values.find(i);
        text += std::to_string(i) + ";" + (found == values.end() ? "?" : found->second) + "\r\n";
    }
    return text;
}

class FilesTest : public ::testing::Test {
  protected:
    TestDrive drive;
    std::unique_ptr<VirtualPc> virtualPc;
    AppState app;

    FilesTest() { startAt({2004, 3, 9, 7, 15, 0}); }

    void startAt(const CivilDateTime& when) {
        virtualPc = std::make_unique<VirtualPc>(drive.root(), when);
        app.language = "GB";
    }
    void setClock(const CivilDateTime& when) { virtualPc->clock.setNow(toVirtualTime(when)); }
    Machine& pc() { return virtualPc->machine; }
    Graphics& screen() { return virtualPc->machine.gfx; }

    // The day's hourly and ten-minute files under the names in force.
    std::string sta() { return drive.read(std::string(STA) + app.dayFiles.hourlyFileName); }
    std::string sht() { return drive.read(std::string(SHT) + app.dayFiles.tenMinuteFileName); }
    void storeSta(std::string_view content) {
        drive.write(std::string(STA) + app.dayFiles.hourlyFileName, content);
    }
    void storeSht(std::string_view content) {
        drive.write(std::string(SHT) + app.dayFiles.tenMinuteFileName, content);
    }
    // The program started at `when` on a drive whose marker holds `marker`, its day files named.
    void prepareAt(const CivilDateTime& when, std::string_view marker) {
        startAt(when);
        drive.write(MARKER, marker);
        prepareDayFiles(pc(), app);
    }
};

}  // namespace pk7::test
