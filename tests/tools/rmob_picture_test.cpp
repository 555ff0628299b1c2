// The month's JPEG picture, decoded with the library: its size, the colours of chosen cells
// (no count, zero, the maximum) within what JPEG keeps, the station block's text glyph for
// glyph in the picture before encoding, and the JPEG as close to that picture as it should be.
#include "tools/rmob_picture.h"

#include <cstdio>

#include <jpeglib.h>

#include <cmath>
#include <cstdlib>

#include "platform/graphics.h"
#include "tests/tools/tools_fixture.h"
#include "tools/jpeg.h"

namespace pk7::test {
namespace {

namespace rp = tools::rmob_picture;
namespace cg = tools::colorgramme;
using tools::Rgb;
using tools::RgbImage;

struct Decoded {
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<std::uint8_t> rgb;
    Rgb at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

Decoded decodeJpeg(const std::string& bytes) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    Decoded out;
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) {
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        out.width = static_cast<int>(info.output_width);
        out.height = static_cast<int>(info.output_height);
        out.components = info.output_components;
        out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row =
                out.rgb.data() + static_cast<std::size_t>(info.output_scanline) * out.width * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return out;
}

// February 2004: the maximum 40 on day 9 at 06 h, a zero at 10 h, no count at 11 h and on
// days 7 and 8; 3 to 7 echoes elsewhere.
tools::MonthCounts fixtureMonth() {
    tools::MonthCounts month{2004, 2, {}};
    for (int day = 1; day <= 29; ++day) {
        tools::DayCounts counts;
        for (int h = 0; h < 24; ++h)
            if (day != 7 && day != 8) counts[h] = (day + h) % 5 + 3;
        month.days.push_back(counts);
    }
    month.days[8][6] = 40;
    month.days[8][10] = 0;
    month.days[8][11] = std::nullopt;
    return month;
}

ObserverInfo observer() {
    ObserverInfo o;
    o.firstName = "Ann";
    o.name = "Observer";
    o.country = "France";
    o.city = "Lyon";
    o.frequency = "143.050 MHz";
    o.antenna = "Yagi 3";
    o.receiver = "FT817";
    return o;
}

tools::Coordinates coordinates() {
    return {1.908333, 47.902778, "001d5430 E", "047d5410 N"};
}

const rp::Stamp STAMP{2004, 3, 1, 0, 5};

RgbImage drawn(const tools::MonthCounts& month, const ObserverInfo& o = observer()) {
    return rp::draw(month, o, coordinates(), STAMP);
}

// The mean colour of the cell's inside, a pixel in from its edges where JPEG blurs it.
Rgb cellMean(const Decoded& image, int day, int hour) {
    int r = 0, g = 0, b = 0, n = 0;
    for (int y = 1; y < rp::CELL_HEIGHT - 2; ++y)
        for (int x = 1; x < rp::CELL_WIDTH - 2; ++x) {
            const Rgb c = image.at(rp::cellLeft(day) + x, rp::cellTop(hour) + y);
            r += c.r, g += c.g, b += c.b, ++n;
        }
    return {static_cast<std::uint8_t>(r / n), static_cast<std::uint8_t>(g / n),
            static_cast<std::uint8_t>(b / n)};
}

void expectNear(Rgb got, Rgb wanted, const std::string& where) {
    constexpr int TOLERANCE = 24;
    EXPECT_LE(std::abs(got.r - wanted.r), TOLERANCE) << where << ": r " << int(got.r);
    EXPECT_LE(std::abs(got.g - wanted.g), TOLERANCE) << where << ": g " << int(got.g);
    EXPECT_LE(std::abs(got.b - wanted.b), TOLERANCE) << where << ": b " << int(got.b);
}

TEST(RmobPicture, JpegOfTheMonthWithItsCellColours) {
    EXPECT_EQ(rp::pictureFileName("Observer", 2004, 2), "Observer_022004.jpg");
    const std::string jpeg = tools::encodeJpeg(drawn(fixtureMonth()));
    ASSERT_EQ(jpeg.substr(0, 3), "\xff\xd8\xff");
    const Decoded image = decodeJpeg(jpeg);
    EXPECT_EQ(image.width, 700);
    EXPECT_EQ(image.height, 220);
    EXPECT_EQ(image.components, 3);
    ASSERT_EQ(image.rgb.size(), 700u * 220u * 3u);

    struct Cell {
        int day;
        int hour;
        Rgb colour;
        const char* what;
    };
    // The scale is capped at 10 (the 98th percentile is 7): 40 is drawn in the top colour.
    const Cell cells[] = {
        {9, 6, {255, 0, 0}, "the maximum, above the cap: red"},
        {9, 10, {0, 0, 128}, "zero: dark blue"},
        {9, 11, cg::NO_COUNT, "no count: black"},
        {7, 0, cg::NO_COUNT, "a day without a file"},
        {8, 23, cg::NO_COUNT, "a day without a file"},
        {30, 5, cg::GRID_LINE, "a day February does not have"},
        {1, 0, cg::scaleColour(4, 10), "a count of 4 on a scale to 10"},
    };
    for (const Cell& c : cells)
        expectNear(cellMean(image, c.day, c.hour), c.colour,
                   std::string(c.what) + " day " + std::to_string(c.day));
    // The station block survives the encoding: in the decoded picture the glyph pixels of
    // each value are dark and the pixels around them light.
    const int step = 2 * rp::BLOCK_LINE + 5;
    const char* const values[] = {"Ann Observer", "France", "Lyon", "001d5430 E 047d5410 N",
                                  "143.050 MHz",  "Yagi 3", "FT817"};
    for (int line = 0; line < 7; ++line) {
        const std::string_view text = values[line];
        const int top = rp::BLOCK_TOP + line * step + rp::BLOCK_LINE;
        double ink = 0, paper = 0;
        int inkPixels = 0, paperPixels = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto& rows = glyphRows(static_cast<unsigned char>(text[i]));
            for (int row = 0; row < 8; ++row)
                for (int bit = 0; bit < 8; ++bit) {
                    const Rgb c =
                        image.at(rp::BLOCK_LEFT + 8 + 8 * static_cast<int>(i) + bit, top + row);
                    const double light = (c.r + c.g + c.b) / 3.0;
                    if (rows[static_cast<std::size_t>(row)] & (0x80 >> bit)) {
                        ink += light, ++inkPixels;
                    } else {
                        paper += light, ++paperPixels;
                    }
                }
        }
        ASSERT_GT(inkPixels, 0) << text;
        EXPECT_LT(ink / inkPixels, 110) << text;
        EXPECT_GT(paper / paperPixels, 180) << text;
    }
    // The legend runs from red at the top to dark blue at the bottom.
    expectNear(image.at(rp::LEGEND_LEFT + 5, rp::GRID_TOP + 1), {255, 0, 0}, "legend top");
    expectNear(image.at(rp::LEGEND_LEFT + 5, rp::GRID_TOP + rp::GRID_HEIGHT - 2), {0, 0, 128},
               "legend bottom");
}

// `text` drawn in `picture` at (x, y): every pixel of its glyphs' boxes is ink where the
// glyph has ink and `paper` elsewhere (by default the block's background).
void expectText(const RgbImage& picture, int x, int y, std::string_view text, Rgb ink,
                std::optional<Rgb> background = std::nullopt) {
    const Rgb paper = background.value_or(picture.at(0, 0));
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto& rows = glyphRows(static_cast<unsigned char>(text[i]));
        for (int row = 0; row < 8; ++row)
            for (int bit = 0; bit < 8; ++bit) {
                const bool on = rows[static_cast<std::size_t>(row)] & (0x80 >> bit);
                ASSERT_EQ(picture.at(x + 8 * static_cast<int>(i) + bit, y + row), on ? ink : paper)
                    << text << " character " << i;
            }
    }
}

TEST(RmobPicture, StationBlockBesideTheGrid) {
    const RgbImage picture = drawn(fixtureMonth());
    const int valueLeft = rp::BLOCK_LEFT + 8;
    const int step = 2 * rp::BLOCK_LINE + 5;
    const std::pair<const char*, const char*> lines[] = {
        {"Observer", "Ann Observer"},
        {"Country", "France"},
        {"City", "Lyon"},
        {"Coordinates", "001d5430 E 047d5410 N"},
        {"Frequency", "143.050 MHz"},
        {"Antenna", "Yagi 3"},
        {"Receiver", "FT817"},
    };
    int y = rp::BLOCK_TOP;
    for (const auto& [label, value] : lines) {
        expectText(picture, rp::BLOCK_LEFT, y, label, {0, 0, 160});
        expectText(picture, valueLeft, y + rp::BLOCK_LINE, value, tools::BLACK_RGB);
        y += step;
    }
    // The month above the grid.
    expectText(picture, rp::GRID_LEFT, 4, "RMOB February 2004", tools::BLACK_RGB, cg::BACKGROUND);

    // A value too long for the block is cut before it reaches the grid's hour labels.
    ObserverInfo wordy = observer();
    wordy.antenna = std::string(60, 'W');
    const RgbImage cut = drawn(fixtureMonth(), wordy);
    const int antennaY = rp::BLOCK_TOP + 5 * step + rp::BLOCK_LINE;
    expectText(cut, valueLeft, antennaY, std::string(rp::BLOCK_CHARACTERS, 'W'), tools::BLACK_RGB);
    for (int x = valueLeft + 8 * rp::BLOCK_CHARACTERS; x < rp::GRID_LEFT - 24; ++x)
        for (int dy = 0; dy < 8; ++dy) ASSERT_NE(cut.at(x, antennaY + dy), tools::BLACK_RGB) << x;
}

TEST(RmobPicture, ScaleCappedAtTheNinetyEighthPercentile) {
    const auto monthOf = [](const std::vector<std::optional<int>>& counts) {
        tools::MonthCounts month{2004, 1, std::vector<tools::DayCounts>(31)};
        for (std::size_t i = 0; i < counts.size(); ++i) month.days[i / 24][i % 24] = counts[i];
        return month;
    };
    std::vector<std::optional<int>> ramp, outlier(100, 50), sparse(744, std::nullopt);
    for (int i = 1; i <= 100; ++i) ramp.push_back(i);
    outlier[17] = 256;
    sparse[100] = 30;
    sparse[200] = 12;
    const std::pair<std::vector<std::optional<int>>, int> cases[] = {
        {{}, 10},            // nothing counted
        {{3, 7, 5, 0}, 10},  // never below 10
        {ramp, 98},          // nearest rank: the 98th of 100
        {outlier, 50},       // one bad hour does not set the scale
        {sparse, 30},        // two counted hours: the larger
    };
    for (const auto& [counts, cap] : cases) EXPECT_EQ(rp::scaleCap(monthOf(counts)), cap);

    // The cap is printed at the top of the legend, "+" when a count lies above it.
    const int labelLeft = rp::LEGEND_LEFT + rp::LEGEND_WIDTH + 3;
    expectText(drawn(fixtureMonth()), labelLeft, rp::GRID_TOP, "10+", tools::BLACK_RGB,
               cg::BACKGROUND);
    expectText(drawn(monthOf(ramp)), labelLeft, rp::GRID_TOP, "98+", tools::BLACK_RGB,
               cg::BACKGROUND);
    expectText(drawn(monthOf({3, 7})), labelLeft, rp::GRID_TOP, "10 ", tools::BLACK_RGB,
               cg::BACKGROUND);
}

// The chart beside the grid is the last counted day's: bars coloured on the month's scale,
// the tallest the day's largest count, an hour not counted a black foot; the update time at
// the top right.
TEST(RmobPicture, LastDaysChartAndTheUpdateTime) {
    tools::MonthCounts month = fixtureMonth();
    tools::DayCounts& last = month.days[28];
    for (int h = 0; h < 24; ++h) last[h] = 10;
    last[6] = 40;
    last[3] = 0;
    last[11] = std::nullopt;
    last[20] = 5;
    const RgbImage picture = drawn(month);
    const Decoded image = decodeJpeg(tools::encodeJpeg(picture));
    ASSERT_EQ(image.width, 700);
    ASSERT_EQ(image.height, 220);

    const auto barMean = [&image](int hour, int rows) {
        int r = 0, g = 0, b = 0, n = 0;
        for (int y = rp::CHART_BOTTOM - rows + 2; y <= rp::CHART_BOTTOM - 1; ++y)
            for (int x = 1; x <= 3; ++x) {
                const Rgb c = image.at(rp::barLeft(hour) + x, y);
                r += c.r, g += c.g, b += c.b, ++n;
            }
        return Rgb{static_cast<std::uint8_t>(r / n), static_cast<std::uint8_t>(g / n),
                   static_cast<std::uint8_t>(b / n)};
    };
    const int tallest = rp::CHART_HEIGHT;
    expectNear(barMean(6, tallest), {255, 0, 0}, "hour 6, 40 echoes above the cap");
    expectNear(barMean(0, tallest / 4), cg::scaleColour(10, 10), "hour 0, 10 echoes");
    expectNear(barMean(20, tallest / 8), cg::scaleColour(5, 10), "hour 20, 5 echoes");
    // Heights follow the counts: above a bar of a quarter of the tallest lies the background.
    EXPECT_EQ(picture.at(rp::barLeft(0) + 2, rp::CHART_BOTTOM - tallest / 4 - 2), cg::BACKGROUND);
    EXPECT_EQ(picture.at(rp::barLeft(6) + 2, rp::CHART_BOTTOM - tallest + 1),
              cg::scaleColour(40, 10));
    EXPECT_EQ(picture.at(rp::barLeft(3) + 2, rp::CHART_BOTTOM), cg::scaleColour(0, 10));
    EXPECT_EQ(picture.at(rp::barLeft(3) + 2, rp::CHART_BOTTOM - 2), cg::BACKGROUND);
    EXPECT_EQ(picture.at(rp::barLeft(11) + 2, rp::CHART_BOTTOM), cg::NO_COUNT);
    EXPECT_EQ(picture.at(rp::barLeft(11) + 2, rp::CHART_BOTTOM - 3), cg::BACKGROUND);
    expectText(picture, rp::CHART_LEFT, rp::GRID_TOP - 11, "2004-02-29, max 40", tools::BLACK_RGB,
               cg::BACKGROUND);
    expectText(picture, rp::STAMP_LEFT, rp::STAMP_TOP, "updated 2004-03-01 00:05 UT",
               tools::BLACK_RGB, cg::BACKGROUND);

    // With day 29 not counted at all, the chart is day 28's.
    month.days[28] = {};
    expectText(drawn(month), rp::CHART_LEFT, rp::GRID_TOP - 11, "2004-02-28, max 7",
               tools::BLACK_RGB, cg::BACKGROUND);
}

TEST(RmobPicture, JpegStaysCloseToThePicture) {
    const RgbImage picture = drawn(fixtureMonth());
    const Decoded image = decodeJpeg(tools::encodeJpeg(picture));
    ASSERT_EQ(image.width, picture.width());
    double squares = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const Rgb a = picture.at(x, y);
            const Rgb b = image.at(x, y);
            squares +=
                (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
        }
    const double meanSquare = squares / (3.0 * picture.width() * picture.height());
    const double psnr = 10 * std::log10(255.0 * 255.0 / meanSquare);
    // Text of one-pixel strokes stays readable above 30 dB.
    EXPECT_GT(psnr, 30.0);
}

}  // namespace
}  // namespace pk7::test
