/*
 * Draws the about panel on the virtual screen of the fixture and checks it by its texts, colours
 * and pixels. One test goes through language codes and compares each screen with the first English
 * one; the other compares the screen before, after and between repeated drawings. Both work on
 * copies of the Graphics object, so an earlier picture can be held against a later one.
 */
#include "ui/about_box.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/cp437.h"
#include "tests/ui/dialog_fixture.h"

namespace pk7 {
namespace {

using test::DialogTest;

class AboutBoxTest : public DialogTest {};

TEST_F(AboutBoxTest, OnlyFrGivesFrenchEveryOtherCodeEnglish) {
    struct Case {
        const char* language;
        bool french;
    };
    // Filled by the first English case and used by the later ones, so "GB" must stay ahead of "FR"
    // in the list. "fr" comes after "FR" to show that the English panel covers the French one
    // without a trace.
    std::optional<Graphics> english;
    for (const Case& c :
         {Case{"GB", false}, Case{"}", false}, Case{"FR", true}, Case{"fr", false}}) {
        SCOPED_TRACE(c.language);
        app.language = c.language;
        showAbout(pc.gfx, app.language);
        // The colour of the panel's last line stays set after the call.
        EXPECT_EQ(pc.gfx.drawColor(), BROWN);
        if (c.french) {
            EXPECT_TRUE(test::textShown(pc.gfx, 350, 130, "A propos de PELKOR V 7.1", MAGENTA));
            EXPECT_TRUE(
                test::textShown(pc.gfx, 324, 180, "des nombreuses versions BETA à:"_cp437, YELLOW));
            EXPECT_TRUE(test::textShown(pc.gfx, 324, 300, "Aide est documentation sur :", MAGENTA));
            EXPECT_TRUE(test::textShown(pc.gfx, 324, 330, "Cliquez sur le bouton <?>", BROWN));
            ASSERT_TRUE(english);
            EXPECT_FALSE(test::sameArea(pc.gfx, *english, 320, 120, 574, 345));
        } else {
            EXPECT_TRUE(test::textShown(pc.gfx, 380, 130, "About PELKOR V 7.1", MAGENTA));
            EXPECT_TRUE(
                test::textShown(pc.gfx, 324, 170, "Special Thank\"s for their Help ", YELLOW));
            EXPECT_TRUE(
                test::textShown(pc.gfx, 324, 180, "and many tests of BETA versions", YELLOW));
            EXPECT_TRUE(test::textShown(pc.gfx, 324, 190, "to :", YELLOW));
            EXPECT_TRUE(test::textShown(pc.gfx, 324, 300, "Help and documentation on :", MAGENTA));
            EXPECT_TRUE(test::textShown(pc.gfx, 324, 330, "Click on <?> button to exit", BROWN));
            if (!english) english = pc.gfx;
            EXPECT_EQ(pc.gfx.pixels(), english->pixels());
        }
        // The documentation pointer names the project's own README, in both languages.
        EXPECT_TRUE(test::textShown(pc.gfx, 324, 310, "README.md", MAGENTA));
    }
}

TEST_F(AboutBoxTest, DrawsOnlyOverTheCountersAreaAndTheSameWhateverWasUnder) {
    app.language = "GB";
    const Graphics before = pc.gfx;
    showAbout(pc.gfx, app.language);
    const Graphics once = pc.gfx;
    // Nothing outside the grey panel is touched: every line fits in 31 characters.
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            // The panel runs from 320 to 574 and from 120 to 345 with both ends included, hence
            // the strict comparisons.
            if (x < 320 || x > 574 || y < 120 || y > 345) {
                ASSERT_EQ(once.pixel(x, y), before.pixel(x, y)) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(once.pixel(320, 120), LIGHT_GREY);
    EXPECT_EQ(once.pixel(574, 345), LIGHT_GREY);

    showAbout(pc.gfx, app.language);
    EXPECT_EQ(pc.gfx.pixels(), once.pixels());

    // Scribbles under the panel leave no trace.
    pc.gfx.setFill(RED);
    // The red fill covers exactly the panel and the text lies inside it, so the whole screen can
    // be compared again. The fill and draw colours are changed too, so the panel must not depend
    // on those it finds.
    pc.gfx.fillRect(320, 120, 574, 345);
    pc.gfx.setDrawColor(YELLOW);
    pc.gfx.drawText(330, 200, "counters 12345");
    showAbout(pc.gfx, app.language);
    EXPECT_EQ(pc.gfx.pixels(), once.pixels());
}

}  // namespace
}  // namespace pk7
