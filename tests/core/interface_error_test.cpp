// The interface error of a whole station on the virtual PC: a box that does not answer on COM1,
// and what the screen shows once the calibration has failed and the port dialog is back.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/graphics.h"
#include "tests/support/screen_checks.h"
#include "tests/support/station.h"

namespace pk7 {
namespace {

// The status strip after an interface error holds "ERROR !" on its own: the day's acquisition
// message, drawn when the files were prepared, is gone (texts are drawn transparently).
TEST(InterfaceErrorStatus, TheStatusStripIsClearedBeforeTheErrorIsShown) {
    for (const char* language : {"GB", "FR"}) {
        SCOPED_TRACE(language);
        test::StationSetup setup;
        setup.settings = test::settingsFile("COM1", 0, 0, 0, 0, language);
        setup.marker = "05012004\r\n";
        setup.com1 = "sim:mode=none,read=1";
        test::Station station(setup);
        station.captureAt(400);  // the port dialog after the error
        station.keysAt(401, test::ESC);
        EXPECT_EQ(station.run(), 0);
        const Graphics* shot = station.capture(400);
        ASSERT_NE(shot, nullptr);
        Graphics expected = *shot;
        expected.setDrawColor(LIGHT_GREY);
        for (int x = 110; x <= 608; ++x) expected.drawLine(x, 65, x, 85);
        expected.setDrawColor(BLACK);
        expected.drawText(110, 75, pick({"ERREUR !", "ERROR !"}, language));
        EXPECT_TRUE(test::sameArea(*shot, expected, 110, 65, 608, 85));
    }
}

// The interface error of a whole station: the configuration cycle that follows prepares the day
// (trace frame, counters) before the port dialog comes up again. None of that may cut through
// the explanation, in either language.
TEST(InterfaceErrorScreen, TheExplanationStandsOnAnEmptyWorkArea) {
    struct Case {
        const char* language;
        std::vector<int> textRows;  // y of each line of the explanation
        std::string_view line130;
    };
    const Case cases[] = {
        {"FR",
         {110, 130, 150, 170, 190, 200},
         "Soit il n'y à pas d'interface sur le port com choisi ?"_cp437},
        {"GB", {110, 130, 150, 170, 190, 210}, "NO INTERFACE on your COM port ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        test::StationSetup setup;
        setup.settings = test::settingsFile("COM1", 0, 0, 0, 0, c.language);
        setup.marker = "05012004\r\n";
        setup.com1 = "none";
        test::Station station(setup);
        station.captureAt(5);
        station.keysAt(6, test::ESC);
        EXPECT_EQ(station.run(), 0);
        const Graphics* shot = station.capture(5);
        ASSERT_NE(shot, nullptr);
        EXPECT_TRUE(test::textShown(*shot, 38, 130, c.line130, RED)) << "the error screen";
        for (int y : c.textRows)
            EXPECT_EQ(test::countColour(*shot, 30, y, 608, y + 7, WHITE), 0) << "row " << y;
        // Under the port buttons: no counter lines, no grey patches, no frame.
        EXPECT_TRUE(test::allColour(*shot, 30, 300, 608, 356, CYAN));
    }
}

}  // namespace
}  // namespace pk7
