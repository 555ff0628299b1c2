#include "ui/status_line.h"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/cp437.h"
#include "platform/machine.h"
#include "tests/support/screen_checks.h"
#include "tests/support/station.h"
#include "ui/main_screen.h"

namespace pk7 {
namespace {

constexpr std::string_view FRENCH_LABEL = "ETAT  :";
constexpr std::string_view ENGLISH_LABEL = "STATUS :";

// The strip left of the message area, (30,66)-(109,89), holds `label` at (34,75) in black and
// nothing else: every other pixel light grey.
bool stripReadsExactly(const Graphics& g, std::string_view label) {
    int ink = 0;
    for (unsigned char code : label)
        for (std::uint8_t row : glyphRows(code))
            for (int bit = 0; bit < 8; ++bit) ink += (row >> bit) & 1;
    return test::textShown(g, 34, 75, label, BLACK) &&
           test::countColour(g, 30, 66, 109, 89, BLACK) == ink &&
           test::countColour(g, 30, 66, 109, 89, LIGHT_GREY) == 80 * 24 - ink;
}

// A label drawn after the other language's: only the new one shows, whichever was longer.
TEST(StatusLabel, ReadsOnlyTheLanguageDrawnLast) {
    const struct {
        const char* before;
        const char* after;
        std::string_view shown;
    } cases[] = {
        {"GB", "FR", FRENCH_LABEL},
        {"FR", "GB", ENGLISH_LABEL},
        {"FR", "FR", FRENCH_LABEL},
        {"}", "FR", FRENCH_LABEL},  // no language yet: the English label stood there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " then " + c.after);
        Machine pc;
        AppState app;
        buildMainScreen(pc.gfx, app.images);
        app.language = c.before;
        drawStatusLabel(pc.gfx, app);
        app.language = c.after;
        drawStatusLabel(pc.gfx, app);
        EXPECT_TRUE(stripReadsExactly(pc.gfx, c.shown));
        EXPECT_EQ(pc.gfx.drawColor(), BLACK);
    }
}

// An English station reset (Alt+R) and set to French on the language screen: the port dialog
// that follows shows the French label alone.
TEST(StatusLabel, AfterAResetToFrenchTheStripReadsEtat) {
    test::StationSetup setup;
    setup.settings = test::settingsFile("COM1", 647, 33, 33 / 256.0, 10, "GB");
    setup.marker = "05012004\r\n";
    setup.com1 = "sim:seed=3,read=200";
    test::Station station(setup);
    station.keysAt(60, test::ALT_R);
    station.keysAt(65, "F");
    station.captureAt(70);  // the port dialog
    station.keysAt(71, test::ESC);
    EXPECT_EQ(station.run(), 0);
    const Graphics* shot = station.capture(70);
    ASSERT_NE(shot, nullptr);
    ASSERT_TRUE(test::textShown(*shot, 110, 75, "Sélection du Port COM ?"_cp437, BLACK));
    EXPECT_TRUE(stripReadsExactly(*shot, FRENCH_LABEL));
}

}  // namespace
}  // namespace pk7
