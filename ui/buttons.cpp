/*
 * Makes the button faces once by painting them on the screen and grabbing the pixels, then draws a
 * button by blitting a face and laying its coloured label pieces on top. buildButtonImages must
 * therefore have filled the ScreenImages before a draw function is called. The look or state
 * passed in selects the face, and for some buttons another label as well. No button state is
 * remembered here, so the caller has to redraw a button when its look changes.
 */
#include "ui/buttons.h"

#include <span>
#include <string>

namespace pk7 {

namespace {

// One piece of a button label: texts drawn at the same point overlay, so a hot-key letter in
// red and the rest of the word in white (with a space where the letter stands) make one label.
struct LabelPiece {
    int colour;
    // Only a view: the characters must outlive the drawing call.
    std::string_view text;
    int x, y;
};

// Both pieces start at 181; the leading blank moves "uit" to 189, clear of the red letter.
constexpr LabelPiece QUIT_RELEASED[] = {
    {.colour = RED, .text = "Q", .x = 181, .y = 26},
    {.colour = WHITE, .text = " uit", .x = 181, .y = 26},
};
// Pressed, the pieces have separate positions: "Q" moves one pixel left and "uit" one pixel right,
// to 190.
constexpr LabelPiece QUIT_PRESSED[] = {
    {.colour = RED, .text = "Q", .x = 180, .y = 26},
    {.colour = WHITE, .text = "uit", .x = 190, .y = 26},
};
// The Start label sits one row lower while idle or running than while stopped.
constexpr LabelPiece START_IDLE_OR_RUNNING[] = {
    {.colour = RED, .text = "S", .x = 258, .y = 27},
    {.colour = WHITE, .text = "tart", .x = 266, .y = 27},
};
constexpr LabelPiece START_STOPPED[] = {
    {.colour = RED, .text = "S", .x = 258, .y = 26},
    {.colour = WHITE, .text = "tart", .x = 266, .y = 26},
};
// The red hot-key letter is "t", as "S" already marks Start. Three pieces are needed because it
// stands inside the word, each 8 pixels after the last.
constexpr LabelPiece STOP_LABEL[] = {
    {.colour = WHITE, .text = "S", .x = 340, .y = 26},
    {.colour = RED, .text = "t", .x = 348, .y = 26},
    {.colour = WHITE, .text = "op", .x = 356, .y = 26},
};
constexpr LabelPiece COM_LABEL[] = {
    {.colour = RED, .text = "C", .x = 423, .y = 26},
    {.colour = WHITE, .text = " om", .x = 423, .y = 26},
};
// The text starts left of the face at 570, but its two blanks bring the visible "?" to 579, inside
// the face.
constexpr LabelPiece HELP_RELEASED[] = {{.colour = RED, .text = "  ?", .x = 563, .y = 26}};
constexpr LabelPiece HELP_PRESSED[] = {{.colour = WHITE, .text = "  ?", .x = 563, .y = 26}};

// Buttons in the row stand 80 pixels apart. Label pieces hold absolute positions, so moving a
// button here means moving its pieces too.
constexpr int QUIT_X = 175, START_X = 255, STOP_X = 335, COM_X = 415, RESET_X = 495;
constexpr int HELP_X = 570, BUTTON_ROW_Y = 20;
constexpr int PORT_BUTTON_X = 230, PORT_BUTTON_STEP = 50, PORT_BUTTON_Y = 250;

void drawPieces(Graphics& gfx, std::span<const LabelPiece> pieces) {
    for (const LabelPiece& piece : pieces) {
        gfx.setDrawColor(piece.colour);
        gfx.drawText(piece.x, piece.y, piece.text);
    }
}

// The face goes first: it covers the previous label, so a button can be redrawn in place without
// clearing.
void drawButton(Graphics& gfx, const Image& face, int x, int y,
                std::span<const LabelPiece> pieces) {
    gfx.blitImage(x, y, face);
    drawPieces(gfx, pieces);
}

const Image& wideFace(const ScreenImages& images, ButtonLook look) {
    return look == ButtonLook::Pressed ? images.wideButtonPressed : images.wideButtonReleased;
}

// A w x h face with its top-left corner at (x, y): light grey inside; raised puts black on the
// bottom row and right column and then white on the top row and left column, sunken the
// reverse, so the top-right and bottom-left corners take the second colour.
void drawFace(Graphics& gfx, int x, int y, int w, int h, ButtonLook look) {
    // Both edges are inclusive: x 255 with width 43 gives a right column of 297.
    const int right = x + w - 1, bottom = y + h - 1;
    gfx.setDrawColor(LIGHT_GREY);
    // Fills only the inside; the four edge lines below cover the rest, so every pixel of the
    // rectangle is overwritten.
    for (int column = x + 1; column < right; ++column)
        gfx.drawLine(column, y + 1, column, bottom - 1);
    const int shadow = look == ButtonLook::Released ? BLACK : WHITE;
    const int light = look == ButtonLook::Released ? WHITE : BLACK;
    gfx.setDrawColor(shadow);
    gfx.drawLine(x, bottom, right, bottom);
    gfx.drawLine(right, y, right, bottom);
    gfx.setDrawColor(light);
    gfx.drawLine(x, y, right, y);
    gfx.drawLine(x, y, x, bottom);
}

// glyphDy shifts the arrow alone, not the face. At (10,100) with no shift the arrow is drawn at
// (15,105).
void drawArrowFace(Graphics& gfx, int x, int y, ButtonLook look, std::string_view arrow,
                   int glyphDy) {
    drawFace(gfx, x, y, 19, 18, look);
    gfx.setDrawColor(BLACK);
    gfx.drawText(x + 5, y + 5 + glyphDy, arrow);
}

// Turns a size into the inclusive corners grabImage takes: (255,20) with 43 x 21 becomes (255,20)
// to (297,40).
Image grabAt(const Graphics& gfx, int x, int y, int w, int h) {
    return gfx.grabImage(x, y, x + w - 1, y + h - 1);
}

}  // namespace

// Each face is grabbed right after it is drawn, because the next look is painted over the same
// spot. The sizes given to the draw and the grab must agree, or the image loses an edge or picks
// up surrounding screen.
void buildButtonImages(Graphics& gfx, ScreenImages& images) {
    // Code page 437 shows these two control codes as up and down triangles.
    constexpr std::string_view UP = "\x1E", DOWN = "\x1F";

    drawFace(gfx, 255, 20, 43, 21, ButtonLook::Released);
    images.wideButtonReleased = grabAt(gfx, 255, 20, 43, 21);
    drawFace(gfx, 255, 20, 43, 21, ButtonLook::Pressed);
    images.wideButtonPressed = grabAt(gfx, 255, 20, 43, 21);

    drawFace(gfx, 255, 400, 23, 21, ButtonLook::Released);
    images.smallButtonReleased = grabAt(gfx, 255, 400, 23, 21);
    drawFace(gfx, 255, 400, 23, 21, ButtonLook::Pressed);
    images.smallButtonPressed = grabAt(gfx, 255, 400, 23, 21);

    // Unlike the other faces, the arrow images already contain their glyph, so they need no label
    // when blitted.
    drawArrowFace(gfx, 10, 100, ButtonLook::Released, UP, 0);
    images.arrowUpReleased = grabAt(gfx, 10, 100, 19, 18);
    drawArrowFace(gfx, 10, 100, ButtonLook::Pressed, UP, 0);
    images.arrowUpPressed = grabAt(gfx, 10, 100, 19, 18);

    drawArrowFace(gfx, 40, 100, ButtonLook::Released, DOWN, 0);
    images.arrowDownReleased = grabAt(gfx, 40, 100, 19, 18);
    // The pressed down arrow sits one row lower, as if pushed in.
    drawArrowFace(gfx, 40, 100, ButtonLook::Pressed, DOWN, 1);
    images.arrowDownPressed = grabAt(gfx, 40, 100, 19, 18);
}

void drawQuitButton(Graphics& gfx, const ScreenImages& images, ButtonLook look) {
    if (look == ButtonLook::Pressed)
        drawButton(gfx, images.wideButtonPressed, QUIT_X, BUTTON_ROW_Y, QUIT_PRESSED);
    else
        drawButton(gfx, images.wideButtonReleased, QUIT_X, BUTTON_ROW_Y, QUIT_RELEASED);
}

// Draws both buttons from one state, so they cannot both appear sunken.
void drawStartStop(Graphics& gfx, const ScreenImages& images, StartStopState state) {
    const bool stopped = state == StartStopState::Stopped;
    const Image& startFace =
        state == StartStopState::Running ? images.wideButtonPressed : images.wideButtonReleased;
    const Image& stopFace = stopped ? images.wideButtonPressed : images.wideButtonReleased;
    // Both arrays hold two pieces, which gives the two spans the same type; with unequal lengths
    // this conditional would not compile.
    drawButton(gfx, startFace, START_X, BUTTON_ROW_Y,
               stopped ? std::span(START_STOPPED) : std::span(START_IDLE_OR_RUNNING));
    drawButton(gfx, stopFace, STOP_X, BUTTON_ROW_Y, STOP_LABEL);
}

void drawComButton(Graphics& gfx, const ScreenImages& images, ButtonLook look) {
    drawButton(gfx, wideFace(images, look), COM_X, BUTTON_ROW_Y, COM_LABEL);
}

// The pieces are built on each call because the label's x varies; both share labelX, so the label
// moves as one.
void drawResetButton(Graphics& gfx, const ScreenImages& images, ButtonLook look, int labelX) {
    const LabelPiece pieces[] = {
        {.colour = RED, .text = "R", .x = labelX, .y = 26},
        {.colour = WHITE, .text = " eset", .x = labelX, .y = 26},
    };
    drawButton(gfx, wideFace(images, look), RESET_X, BUTTON_ROW_Y, pieces);
}

void drawHelpButton(Graphics& gfx, const ScreenImages& images, ButtonLook look) {
    if (look == ButtonLook::Pressed)
        drawButton(gfx, images.smallButtonPressed, HELP_X, BUTTON_ROW_Y, HELP_PRESSED);
    else
        drawButton(gfx, images.smallButtonReleased, HELP_X, BUTTON_ROW_Y, HELP_RELEASED);
}

namespace {

// Expects a port from 1 to 4 and does not check it. Port 3 gives x 330, with "Com" at 336 and the
// digit, after three blanks, at 360.
void drawPortButton(Graphics& gfx, const Image& face, int portNumber) {
    const int x = PORT_BUTTON_X + PORT_BUTTON_STEP * (portNumber - 1);
    // A named string, since the label piece only views it and it must last until drawButton
    // returns.
    const std::string digit = "   " + std::to_string(portNumber);
    const LabelPiece pieces[] = {
        {.colour = WHITE, .text = "Com", .x = x + 6, .y = 256},
        {.colour = RED, .text = digit, .x = x + 6, .y = 256},
    };
    drawButton(gfx, face, x, PORT_BUTTON_Y, pieces);
}

}  // namespace

void drawPortButtons(Graphics& gfx, const ScreenImages& images) {
    for (int n = 1; n <= 4; ++n) drawPortButton(gfx, images.wideButtonReleased, n);
    // The last digit leaves red as the drawing colour; this sets it back to white.
    gfx.setDrawColor(WHITE);
}

// Repaints one button only and leaves red set, unlike drawPortButtons.
void drawPortButtonPressed(Graphics& gfx, const ScreenImages& images, int portNumber) {
    drawPortButton(gfx, images.wideButtonPressed, portNumber);
}

}  // namespace pk7
