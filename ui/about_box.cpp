/*
 * Paints the About panel in one pass, light grey patch first, then the text blocks from top to
 * bottom, each in its own colour. The patch must come first, since painting it later would cover
 * the text. The language argument picks one side of each bilingual pair, and nothing is kept
 * between calls.
 */
#include "ui/about_box.h"

#include "platform/cp437.h"
#include "ui/private/dialog_helpers.h"
#include "ui/private/placed_text.h"

namespace pk7 {

namespace {

constexpr PlacedText TITLE{
    {"A propos de PELKOR V 7.1"_cp437, "About PELKOR V 7.1"_cp437}, 350, 130, 380, 130};

constexpr BilingualText PROGRAMMING_CREDIT{"Programmation : équipe PELKOR"_cp437,
                                           "Programming: the PELKOR team"_cp437};

// Both languages share one row count, so French fills its third row with a blank where English has
// "to :".
constexpr BilingualText THANKS[] = {
    {"Merci pour leur aide et tests"_cp437, "Special Thank\"s for their Help "_cp437},
    {"des nombreuses versions BETA à:"_cp437, "and many tests of BETA versions"_cp437},
    {" "_cp437, "to :"_cp437},
};

// Each line: who, filled out to 19 characters, then "->" and where. No line names a person.
constexpr BilingualText TESTER_CREDITS[] = {
    {"Les observateurs   ->partout"_cp437, "The observers      ->everywhere"_cp437},
    {"Les radioamateurs  ->partout"_cp437, "The radio amateurs ->everywhere"_cp437},
    {"Les testeurs BETA  ->partout"_cp437, "The BETA testers   ->everywhere"_cp437},
    {"Les utilisateurs   ->partout"_cp437, "The users          ->everywhere"_cp437},
    {""_cp437, ""_cp437},
    {""_cp437, ""_cp437},
};

constexpr BilingualText HELP_POINTER{"Aide est documentation sur :"_cp437,
                                     "Help and documentation on :"_cp437};
// The documentation ships with the program.
constexpr std::string_view DOCUMENTATION_PLACE = "README.md"_cp437;
constexpr BilingualText CLOSING_HINT{"Cliquez sur le bouton <?>"_cp437,
                                     "Click on <?> button to exit"_cp437};

// Characters are 8 pixels wide, so the longest rows, 31 characters, run from 324 to 571 and just
// fit the patch ending at 574.
constexpr int TEXT_X = 324;

}  // namespace

void showAbout(Graphics& g, std::string_view language) {
    dialog::paintColumns(g, 320, 574, 120, 345, LIGHT_GREY);

    g.setDrawColor(MAGENTA);
    drawPlaced(g, TITLE, language);

    g.setDrawColor(BROWN);
    g.drawText(TEXT_X, 150, pick(PROGRAMMING_CREDIT, language));

    g.setDrawColor(YELLOW);
    int y = 170;
    for (const auto& line : THANKS) {
        g.drawText(TEXT_X, y, pick(line, language));
        y += 10;
    }

    g.setDrawColor(BLACK);
    // The six rows fall at 210, 225 and so on to 285. The last two are empty; a seventh would land
    // on the help line at 300.
    y = 210;
    for (const auto& line : TESTER_CREDITS) {
        g.drawText(TEXT_X, y, pick(line, language));
        y += 15;
    }

    g.setDrawColor(MAGENTA);
    g.drawText(TEXT_X, 300, pick(HELP_POINTER, language));
    g.drawText(TEXT_X, 310, DOCUMENTATION_PLACE);

    // Brown is set last, and callers are promised that colour on return.
    g.setDrawColor(BROWN);
    g.drawText(TEXT_X, 330, pick(CLOSING_HINT, language));
}

}  // namespace pk7
