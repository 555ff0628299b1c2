// The colorgramme picture, decoded from its PNG bytes: its size, the colour of every cell of a
// fixture month (no count black, zero dark blue, the maximum red), the legend, the title and
// the chosen day's bar chart.
#include "tools/colorgramme.h"

#include <png.h>

#include <cmath>

#include "platform/graphics.h"
#include "tests/tools/tools_fixture.h"

namespace pk7::test {
namespace {

namespace cg = tools::colorgramme;
using tools::Rgb;

struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    Rgb at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

Decoded decode(const std::string& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    image.format = PNG_FORMAT_RGB;
    Decoded out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr));
    return out;
}

constexpr Rgb DARK_BLUE{0, 0, 128};
constexpr Rgb CYAN{0, 255, 255};
constexpr Rgb GREEN{0, 255, 0};
constexpr Rgb YELLOW{255, 255, 0};
constexpr Rgb RED{255, 0, 0};
constexpr Rgb INK{0, 0, 0};

// February 2004: the largest count 40 on day 9 at 06 h; 0, 10, 20 and 30 at set cells; days
// 7 and 8 without a file, day 3 not counted before 05 h.
tools::MonthCounts fixtureMonth() {
    tools::MonthCounts month{2004, 2, {}};
    for (int day = 1; day <= 29; ++day) {
        tools::DayCounts counts;
        for (int h = 0; h < 24; ++h) {
            if (day == 7 || day == 8 || (day == 3 && h < 5)) continue;
            counts[h] = (day + h) % 5 + 3;  // 3 to 7
        }
        month.days.push_back(counts);
    }
    month.days[8][6] = 40;
    month.days[8][7] = 30;
    month.days[8][8] = 20;
    month.days[8][9] = 10;
    month.days[8][10] = 0;
    month.days[8][11] = std::nullopt;
    return month;
}

ObserverInfo observer() {
    ObserverInfo o;
    o.firstName = "Ann";
    o.name = "Observer";
    o.city = "Lyon";
    o.country = "France";
    return o;
}

// Every pixel of the cell has the colour.
void expectCell(const Decoded& image, int day, int hour, Rgb colour) {
    for (int y = 0; y < cg::CELL_HEIGHT - 1; ++y)
        for (int x = 0; x < cg::CELL_WIDTH - 1; ++x) {
            const Rgb got = image.at(cg::cellLeft(day) + x, cg::cellTop(hour) + y);
            ASSERT_EQ(got, colour) << "day " << day << " hour " << hour << " at +" << x << ",+" << y
                                   << ": " << int(got.r) << "," << int(got.g) << "," << int(got.b);
        }
}

TEST(ColorgrammeScale, RunsFromDarkBlueThroughCyanGreenYellowToRed) {
    EXPECT_EQ(cg::scaleColour(0, 40), DARK_BLUE);
    EXPECT_EQ(cg::scaleColour(10, 40), CYAN);
    EXPECT_EQ(cg::scaleColour(20, 40), GREEN);
    EXPECT_EQ(cg::scaleColour(30, 40), YELLOW);
    EXPECT_EQ(cg::scaleColour(40, 40), RED);
    EXPECT_EQ(cg::scaleColour(5, 40), (Rgb{0, 128, 192}));  // halfway from dark blue to cyan
    EXPECT_EQ(cg::scaleColour(0, 0), DARK_BLUE);            // a month of zeros
    EXPECT_EQ(cg::scaleColour(1, 1), RED);
}

TEST(Colorgramme, CellsOfTheFixtureMonthAndTheSize) {
    const tools::MonthCounts month = fixtureMonth();
    const Decoded image = decode(tools::encodePng(cg::draw(month, observer(), 9)));
    EXPECT_EQ(image.width, 958);
    EXPECT_EQ(image.height, 378);

    expectCell(image, 9, 6, RED);  // the month's maximum
    expectCell(image, 9, 7, YELLOW);
    expectCell(image, 9, 8, GREEN);
    expectCell(image, 9, 9, CYAN);
    expectCell(image, 9, 10, DARK_BLUE);  // counted, no echo
    expectCell(image, 9, 11, cg::NO_COUNT);
    for (int h = 0; h < 24; ++h) {
        expectCell(image, 7, h, INK);
        expectCell(image, 8, h, INK);
        expectCell(image, 3, h, h < 5 ? INK : cg::scaleColour((3 + h) % 5 + 3, 40));
        expectCell(image, 28, h, cg::scaleColour((28 + h) % 5 + 3, 40));
        // Days February does not have stay as the grid's background.
        expectCell(image, 30, h, cg::GRID_LINE);
        expectCell(image, 31, h, cg::GRID_LINE);
    }
    // A grid line between two cells.
    EXPECT_EQ(image.at(cg::cellLeft(10) - 1, cg::cellTop(6) + 3), cg::GRID_LINE);
    EXPECT_EQ(image.at(cg::cellLeft(9) + 3, cg::cellTop(7) - 1), cg::GRID_LINE);
    // The legend: red at the top, dark blue at the bottom.
    EXPECT_EQ(image.at(cg::LEGEND_LEFT + 4, cg::GRID_TOP), RED);
    EXPECT_EQ(image.at(cg::LEGEND_LEFT + 4, cg::GRID_TOP + cg::GRID_HEIGHT - 1), DARK_BLUE);
}

TEST(Colorgramme, TitleIsDrawnWithTheStationsGlyphs) {
    const Decoded image = decode(tools::encodePng(cg::draw(fixtureMonth(), observer(), 9)));
    // "Ann Observer - Lyon, France" from the top-left; the first glyph pixel for pixel.
    const int left = cg::GRID_LEFT - 36;
    const auto& rows = glyphRows('A');
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool ink = rows[y] & (0x80 >> x);
            EXPECT_EQ(image.at(left + x, 6 + y), ink ? INK : cg::BACKGROUND) << x << "," << y;
        }
    // "F" of "February" starts the heading's month name after "Radio meteor echoes per hour, ".
    const int monthLeft = left + 8 * 30;
    const auto& f = glyphRows('F');
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(image.at(monthLeft + x, 20 + y), (f[y] & (0x80 >> x)) ? INK : cg::BACKGROUND);
}

TEST(Colorgramme, DayChartBarsFollowTheChosenDay) {
    const tools::MonthCounts month = fixtureMonth();
    const Decoded image = decode(tools::encodePng(cg::draw(month, observer(), 9)));
    const int baseline = cg::GRID_TOP + cg::GRID_HEIGHT - 1;
    const auto barLeft = [](int hour) { return cg::CHART_LEFT + hour * cg::CHART_BAR_WIDTH; };
    const int tallest = cg::GRID_HEIGHT - 12;
    // 06 h holds the day's maximum: the tallest bar, red.
    EXPECT_EQ(image.at(barLeft(6) + 2, baseline), RED);
    EXPECT_EQ(image.at(barLeft(6) + 2, baseline - tallest + 1), RED);
    EXPECT_EQ(image.at(barLeft(6) + 2, baseline - tallest), cg::BACKGROUND);
    // 08 h: 20 of 40, half as tall, green.
    EXPECT_EQ(image.at(barLeft(8) + 2, baseline - tallest / 2 + 1), GREEN);
    EXPECT_EQ(image.at(barLeft(8) + 2, baseline - tallest / 2 - 1), cg::BACKGROUND);
    // 10 h: counted, no echo: no bar; 11 h: not counted: the black mark under the axis.
    EXPECT_EQ(image.at(barLeft(10) + 2, baseline), cg::BACKGROUND);
    EXPECT_EQ(image.at(barLeft(10) + 2, baseline + 4), cg::BACKGROUND);
    EXPECT_EQ(image.at(barLeft(11) + 2, baseline + 4), INK);

    // Another day gives other bars: day 1 has 3 to 7 echoes an hour, 7 the tallest.
    const Decoded first = decode(tools::encodePng(cg::draw(month, observer(), 1)));
    for (int h = 0; h < 24; ++h) {
        const int count = (1 + h) % 5 + 3;
        const int height = static_cast<int>(std::lround(count * tallest / 7.0));
        EXPECT_EQ(first.at(barLeft(h) + 2, baseline - height + 1), cg::scaleColour(count, 40)) << h;
        EXPECT_EQ(first.at(barLeft(h) + 2, baseline - height), cg::BACKGROUND) << h;
    }
    EXPECT_EQ(cg::latestCountedDay(month), 29);
    EXPECT_EQ(cg::largestCount(month), 40);
    tools::MonthCounts empty{2004, 2, std::vector<tools::DayCounts>(29)};
    EXPECT_EQ(cg::latestCountedDay(empty), 1);
    // A month without any count still draws: every cell black.
    const Decoded blank = decode(tools::encodePng(cg::draw(empty, observer(), 1)));
    expectCell(blank, 15, 12, INK);
}

}  // namespace
}  // namespace pk7::test
