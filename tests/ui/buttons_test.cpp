/*
 * Checks the title-bar and port buttons pixel by pixel. The fixture builds the face images before
 * each test, and the tests then look at them on three levels: the edges and insides of the face
 * images, whole-screen comparison of the drawing functions with a second Graphics painted from a
 * table of faces and label pieces, and measured shifts of labels between button states. Expected
 * positions are written out as literal screen coordinates, so moving a button or label means
 * changing the table and the measuring tests together.
 */
#include "ui/buttons.h"

#include <gtest/gtest.h>

#include "platform/machine.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pk7 {
namespace {

// GoogleTest creates a new fixture object for each test, so screen contents and images never carry
// over from one test to the next.
class ButtonsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc.gfx.clearScreen();
        // The builder is handed the screen as well as the images, so the clears around it keep
        // whatever it draws there out of a test's starting picture.
        buildButtonImages(pc.gfx, app.images);
        pc.gfx.clearScreen();
    }

    Machine pc;
    AppState app;
};

struct FaceCase {
    const char* name;
    // A pointer to member lets the constant table name an image before any AppState exists;
    // app.images.*c.face resolves it inside the running test.
    const Image ScreenImages::*face;
    int width, height;
    bool raised;
};

// The order matters: the inside test walks its own list of faces and takes the trace names from
// here by index, so both lists must keep the same order and length.
constexpr FaceCase FACES[] = {
    {"wideButtonReleased", &ScreenImages::wideButtonReleased, 43, 21, true},
    {"wideButtonPressed", &ScreenImages::wideButtonPressed, 43, 21, false},
    {"smallButtonReleased", &ScreenImages::smallButtonReleased, 23, 21, true},
    {"smallButtonPressed", &ScreenImages::smallButtonPressed, 23, 21, false},
    {"arrowUpReleased", &ScreenImages::arrowUpReleased, 19, 18, true},
    {"arrowUpPressed", &ScreenImages::arrowUpPressed, 19, 18, false},
    {"arrowDownReleased", &ScreenImages::arrowDownReleased, 19, 18, true},
    {"arrowDownPressed", &ScreenImages::arrowDownPressed, 19, 18, false},
};

// Pixels are stored row by row, so in a face 43 wide (0,20) is index 20 * 43 + 0 = 860. There is
// no range check; callers must stay inside the image.
int at(const Image& image, int x, int y) {
    return image.pixels[static_cast<std::size_t>(y) * image.width + x];
}

TEST_F(ButtonsTest, FacesHaveTheirSizeAndRaisedOrSunkenEdges) {
    for (const FaceCase& c : FACES) {
        SCOPED_TRACE(c.name);
        const Image& face = app.images.*c.face;
        // ASSERT rather than EXPECT, because the loops below index by the expected size and would
        // read outside the pixels of a smaller image.
        ASSERT_EQ(face.width, c.width);
        ASSERT_EQ(face.height, c.height);
        // A raised face is lit from the top left: white on the top and left, black on the bottom
        // and right. A sunken face swaps the two.
        const int light = c.raised ? WHITE : BLACK, shadow = c.raised ? BLACK : WHITE;
        const int right = c.width - 1, bottom = c.height - 1;
        // Top row and left column are drawn last, so they own the top-right and bottom-left
        // corners.
        for (int x = 0; x <= right; ++x) EXPECT_EQ(at(face, x, 0), light) << "top x " << x;
        for (int y = 0; y <= bottom; ++y) EXPECT_EQ(at(face, 0, y), light) << "left y " << y;
        // Starts at 1 because (0, bottom) belongs to the left column and has the light colour; the
        // right column below skips (right, 0) for the same reason.
        for (int x = 1; x <= right; ++x) EXPECT_EQ(at(face, x, bottom), shadow) << "bottom x " << x;
        for (int y = 1; y <= bottom; ++y) EXPECT_EQ(at(face, right, y), shadow) << "right y " << y;
        EXPECT_EQ(at(face, right, 0), light);
        EXPECT_EQ(at(face, 0, bottom), light);
    }
    // The same corners with literal coordinates, 42 = 43 - 1 and 20 = 21 - 1, so these checks do
    // not depend on the table.
    EXPECT_EQ(at(app.images.wideButtonReleased, 42, 0), WHITE);
    EXPECT_EQ(at(app.images.wideButtonReleased, 0, 20), WHITE);
    EXPECT_EQ(at(app.images.wideButtonPressed, 42, 0), BLACK);
    EXPECT_EQ(at(app.images.wideButtonPressed, 0, 20), BLACK);
}

// Inside the edges a face is light grey, except the arrow glyph in black at its cell.
TEST_F(ButtonsTest, FaceInsidesAreGreyWithTheArrowGlyphAtItsCell) {
    // cellX and cellY are the top-left pixel of the glyph's 8 by 8 cell, counted from the face's
    // own corner.
    struct Glyph {
        unsigned char code;
        int cellX, cellY;
    };
    // Faces without a glyph must be plain grey inside. The pressed down arrow sits one row lower
    // than the released one, at row 6 instead of 5, while the up arrow keeps its cell in both
    // looks.
    const std::vector<std::pair<const Image*, std::optional<Glyph>>> cases = {
        {&app.images.wideButtonReleased, std::nullopt},
        {&app.images.wideButtonPressed, std::nullopt},
        {&app.images.smallButtonReleased, std::nullopt},
        {&app.images.smallButtonPressed, std::nullopt},
        {&app.images.arrowUpReleased, Glyph{0x1E, 5, 5}},
        {&app.images.arrowUpPressed, Glyph{0x1E, 5, 5}},
        {&app.images.arrowDownReleased, Glyph{0x1F, 5, 5}},
        {&app.images.arrowDownPressed, Glyph{0x1F, 5, 6}},
    };
    int index = 0;
    for (const auto& [face, glyph] : cases) {
        SCOPED_TRACE(FACES[index++].name);
        // Both loops leave out the one-pixel border, whose colours the edge test covers.
        for (int y = 1; y < face->height - 1; ++y)
            for (int x = 1; x < face->width - 1; ++x) {
                bool ink = false;
                if (glyph) {
                    // Position within the glyph cell; it is negative to the left of or above the
                    // cell. The range check that follows keeps the row index and the shift count
                    // within 0 to 7.
                    const int col = x - glyph->cellX, row = y - glyph->cellY;
                    if (col >= 0 && col < 8 && row >= 0 && row < 8)
                        ink = glyphRows(glyph->code)[row] & (0x80 >> col);
                }
                // Bit 7 of a glyph row is its leftmost pixel. For a cell at (5,5), face pixel
                // (7,5) is column 2 of row 0, tested with 0x80 >> 2 = 0x20.
                ASSERT_EQ(at(*face, x, y), ink ? BLACK : LIGHT_GREY) << "at " << x << "," << y;
            }
    }
}

// One drawText call of a label. Leading spaces in the text move the visible letters right by 8
// pixels each without changing x.
struct Piece {
    int colour;
    std::string text;
    int x, y;
};

// One drawing call with the picture it must produce: faces are blitted first, then the pieces are
// drawn in list order.
struct ButtonCase {
    const char* name;
    std::function<void(Machine&, AppState&)> draw;
    std::vector<std::pair<const Image ScreenImages::*, std::pair<int, int>>> faces;
    std::vector<Piece> pieces;
    // Draw colour the function must leave behind, since later drawing that sets no colour of its
    // own would inherit it.
    int colourLeft;
};

const auto WIDE_UP = &ScreenImages::wideButtonReleased;
const auto WIDE_DOWN = &ScreenImages::wideButtonPressed;

std::vector<ButtonCase> buttonTable() {
    // Letters are 8 pixels wide, so a label with one red letter splits into pieces at 340, 348 and
    // 356.
    const std::vector<Piece> stopPieces = {
        {WHITE, "S", 340, 26}, {RED, "t", 348, 26}, {WHITE, "op", 356, 26}};
    // The row is a parameter because the Start label moves between states: 27 while idle or
    // running, 26 when stopped.
    auto startPieces = [](int y) {
        return std::vector<Piece>{{RED, "S", 258, y}, {WHITE, "tart", 266, y}};
    };
    // The first list is taken by value, so appending changes only the copy and stopPieces can be
    // reused for the three states.
    auto join = [](std::vector<Piece> a, const std::vector<Piece>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<ButtonCase> table = {
        {"Quit released",
         [](Machine& pc, AppState& app) {
             drawQuitButton(pc.gfx, app.images, ButtonLook::Released);
         },
         {{WIDE_UP, {175, 20}}},
         {{RED, "Q", 181, 26}, {WHITE, " uit", 181, 26}},
         WHITE},
        {"Quit pressed",
         [](Machine& pc, AppState& app) {
             // Pressed, the two pieces move apart: Q goes from 181 to 180, and "uit" from 181 + 8
             // = 189 to 190.
             drawQuitButton(pc.gfx, app.images, ButtonLook::Pressed);
         },
         {{WIDE_DOWN, {175, 20}}},
         {{RED, "Q", 180, 26}, {WHITE, "uit", 190, 26}},
         WHITE},
        {"StartStop Idle",
         [](Machine& pc, AppState& app) {
             drawStartStop(pc.gfx, app.images, StartStopState::Idle);
         },
         {{WIDE_UP, {255, 20}}, {WIDE_UP, {335, 20}}},
         join(startPieces(27), stopPieces),
         WHITE},
        {"StartStop Running",
         [](Machine& pc, AppState& app) {
             // While running, only the Start face is down; its label stays on the row it has when
             // idle.
             drawStartStop(pc.gfx, app.images, StartStopState::Running);
         },
         {{WIDE_DOWN, {255, 20}}, {WIDE_UP, {335, 20}}},
         join(startPieces(27), stopPieces),
         WHITE},
        {"StartStop Stopped",
         [](Machine& pc, AppState& app) {
             // Stopping swaps the two faces and raises the Start label by one row; the Stop label
             // does not move in any state.
             drawStartStop(pc.gfx, app.images, StartStopState::Stopped);
         },
         {{WIDE_UP, {255, 20}}, {WIDE_DOWN, {335, 20}}},
         join(startPieces(26), stopPieces),
         WHITE},
        {"Com released",
         [](Machine& pc, AppState& app) {
             drawComButton(pc.gfx, app.images, ButtonLook::Released);
         },
         {{WIDE_UP, {415, 20}}},
         {{RED, "C", 423, 26}, {WHITE, " om", 423, 26}},
         WHITE},
        {"Com pressed",
         [](Machine& pc, AppState& app) { drawComButton(pc.gfx, app.images, ButtonLook::Pressed); },
         {{WIDE_DOWN, {415, 20}}},
         {{RED, "C", 423, 26}, {WHITE, " om", 423, 26}},
         WHITE},
        {"Reset released 497",
         [](Machine& pc, AppState& app) {
             // The last argument is the x of the label alone. The face stays at 495, as the 498
             // case further down shows.
             drawResetButton(pc.gfx, app.images, ButtonLook::Released, 497);
         },
         {{WIDE_UP, {495, 20}}},
         {{RED, "R", 497, 26}, {WHITE, " eset", 497, 26}},
         WHITE},
        {"Reset pressed 497",
         [](Machine& pc, AppState& app) {
             drawResetButton(pc.gfx, app.images, ButtonLook::Pressed, 497);
         },
         {{WIDE_DOWN, {495, 20}}},
         {{RED, "R", 497, 26}, {WHITE, " eset", 497, 26}},
         WHITE},
        {"Reset released 498",
         [](Machine& pc, AppState& app) {
             drawResetButton(pc.gfx, app.images, ButtonLook::Released, 498);
         },
         {{WIDE_UP, {495, 20}}},
         {{RED, "R", 498, 26}, {WHITE, " eset", 498, 26}},
         WHITE},
        {"Help released",
         [](Machine& pc, AppState& app) {
             // The text starts at 563, left of the face at 570, but its two spaces put the
             // question mark at 563 + 16 = 579, inside the face.
             drawHelpButton(pc.gfx, app.images, ButtonLook::Released);
         },
         {{&ScreenImages::smallButtonReleased, {570, 20}}},
         {{RED, "  ?", 563, 26}},
         RED},
        {"Help pressed",
         [](Machine& pc, AppState& app) {
             // The pressed look changes the colour of the question mark from red to white and
             // leaves its place alone.
             drawHelpButton(pc.gfx, app.images, ButtonLook::Pressed);
         },
         {{&ScreenImages::smallButtonPressed, {570, 20}}},
         {{WHITE, "  ?", 563, 26}},
         WHITE},
    };
    // A single call draws the four port buttons, so this case collects its faces and pieces in the
    // loop below. The last piece is red, yet white is expected as the colour left, unlike the
    // single pressed port buttons, which leave red.
    ButtonCase ports{"Port buttons",
                     [](Machine& pc, AppState& app) { drawPortButtons(pc.gfx, app.images); },
                     {},
                     {},
                     WHITE};
    for (int n = 1; n <= 4; ++n) {
        // Gives 230, 280, 330 and 380 for ports 1 to 4.
        const int x = 230 + 50 * (n - 1);
        ports.faces.push_back({WIDE_UP, {x, 250}});
        ports.pieces.push_back({WHITE, "Com", x + 6, 256});
        // Starts at the same x as "Com"; the three spaces carry the digit 24 pixels to the right,
        // to x 360 for port 3.
        ports.pieces.push_back({RED, "   " + std::to_string(n), x + 6, 256});
        const int portNumber = n;
        table.push_back({"Port button pressed",
                         [portNumber](Machine& pc, AppState& app) {
                             // The number is captured by value because this function runs only
                             // after the loop has ended.
                             drawPortButtonPressed(pc.gfx, app.images, portNumber);
                         },
                         {{WIDE_DOWN, {x, 250}}},
                         {{WHITE, "Com", x + 6, 256}, {RED, "   " + std::to_string(n), x + 6, 256}},
                         RED});
    }
    // push_back copies the case, so this must come after the loop has filled its lists.
    table.push_back(ports);
    return table;
}

// Every button drawing is its face blitted and its label pieces drawn over it, pixel for pixel,
// and nothing outside its rectangle changes.
TEST_F(ButtonsTest, EveryButtonDrawingMatchesItsFaceAndLabelPieces) {
    for (const ButtonCase& c : buttonTable()) {
        SCOPED_TRACE(c.name);
        // No button uses magenta, so a missing face pixel or one drawn outside the rectangle
        // stands out in the comparison.
        pc.gfx.setFill(MAGENTA);
        pc.gfx.fillRect(0, 0, 639, 479);
        // Yellow is not an expected final colour in any case, so a drawing function that never
        // sets its colour fails the check below.
        pc.gfx.setDrawColor(YELLOW);
        // Copied after the fill and before the call under test, so both screens start from the
        // same picture.
        Graphics expected = pc.gfx;
        for (const auto& [face, place] : c.faces)
            expected.blitImage(place.first, place.second, app.images.*face);
        for (const Piece& piece : c.pieces) {
            expected.setDrawColor(piece.colour);
            expected.drawText(piece.x, piece.y, piece.text);
        }
        c.draw(pc, app);
        EXPECT_EQ(pc.gfx.drawColor(), c.colourLeft);
        int differing = 0;
        // Compares the whole screen, not just the button, which is how stray pixels outside it are
        // caught.
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x)
                differing += pc.gfx.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

// Columns (or rows) of a rectangle that hold a pixel of `colour`.
std::vector<int> inkColumns(const Graphics& g, int x1, int y1, int x2, int y2, int colour) {
    // Columns come out in ascending order and once each, because the break leaves a column at its
    // first match. front() and back() are therefore the left and right ends of the ink; the list
    // is empty when the colour does not occur.
    std::vector<int> columns;
    for (int x = x1; x <= x2; ++x)
        for (int y = y1; y <= y2; ++y)
            if (g.pixel(x, y) == colour) {
                columns.push_back(x);
                break;
            }
    return columns;
}

// The same search with the axes swapped: ascending rows, so front() is the top of the ink and
// back() the bottom.
std::vector<int> inkRows(const Graphics& g, int x1, int y1, int x2, int y2, int colour) {
    std::vector<int> rows;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (g.pixel(x, y) == colour) {
                rows.push_back(y);
                break;
            }
    return rows;
}

TEST_F(ButtonsTest, PortDigitStandsThreeCellsRightOfComAndLeavesComWhite) {
    drawPortButtons(pc.gfx, app.images);
    // Button 3 at x 330: "Com" and "   3" both at (336,256).
    const auto red = inkColumns(pc.gfx, 331, 251, 371, 269, RED);
    // front() and back() on an empty vector are undefined, so the test has to stop here if no red
    // was found.
    ASSERT_FALSE(red.empty());
    // Three cells right of 336 is 336 + 3 * 8 = 360, and an 8-pixel cell ends at 367.
    EXPECT_GE(red.front(), 360);
    EXPECT_LE(red.back(), 367);
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            const bool ink = glyphRows('3')[row] & (0x80 >> col);
            EXPECT_EQ(pc.gfx.pixel(360 + col, 256 + row) == RED, ink) << col << "," << row;
        }
    // The search rectangle lies one pixel inside the face, which keeps its white top and left
    // edges from being counted as label ink.
    const auto white = inkColumns(pc.gfx, 331, 251, 371, 269, WHITE);
    ASSERT_FALSE(white.empty());
    EXPECT_GE(white.front(), 336);
    EXPECT_LE(white.back(), 359);
}

TEST_F(ButtonsTest, PressedQuitMovesQLeftAndUitRightByOnePixel) {
    drawQuitButton(pc.gfx, app.images, ButtonLook::Released);
    // A copy, because the pressed button is drawn over the released one on the same screen.
    const Graphics released = pc.gfx;
    drawQuitButton(pc.gfx, app.images, ButtonLook::Pressed);
    // Inside the face's edges only the label is red or white.
    const auto qReleased = inkColumns(released, 176, 21, 216, 39, RED);
    const auto qPressed = inkColumns(pc.gfx, 176, 21, 216, 39, RED);
    const auto uitReleased = inkColumns(released, 176, 21, 216, 39, WHITE);
    const auto uitPressed = inkColumns(pc.gfx, 176, 21, 216, 39, WHITE);
    ASSERT_FALSE(qReleased.empty());
    ASSERT_FALSE(uitReleased.empty());
    // Checking both ends shows that the letter moved as a whole and kept its width.
    EXPECT_EQ(qPressed.front(), qReleased.front() - 1);
    EXPECT_EQ(qPressed.back(), qReleased.back() - 1);
    EXPECT_EQ(uitPressed.front(), uitReleased.front() + 1);
    EXPECT_EQ(uitPressed.back(), uitReleased.back() + 1);
}

TEST_F(ButtonsTest, StartLabelIsOneRowLowerWhileIdleOrRunningThanStopped) {
    // The rectangle covers only the inside of the Start button, so the red t of Stop at x 348 is
    // not picked up and the rows belong to the S.
    auto startRows = [&](StartStopState state) {
        drawStartStop(pc.gfx, app.images, state);
        return inkRows(pc.gfx, 256, 21, 296, 39, RED);
    };
    const auto stopped = startRows(StartStopState::Stopped);
    ASSERT_FALSE(stopped.empty());
    for (StartStopState state : {StartStopState::Idle, StartStopState::Running}) {
        const auto rows = startRows(state);
        // The same number of inked rows, together with both ends one lower, means the letter was
        // shifted and not cut off.
        ASSERT_EQ(rows.size(), stopped.size());
        EXPECT_EQ(rows.front(), stopped.front() + 1);
        EXPECT_EQ(rows.back(), stopped.back() + 1);
    }
}

}  // namespace
}  // namespace pk7
