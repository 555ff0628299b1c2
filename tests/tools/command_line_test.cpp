// The tools' option table: what the parser takes from it, and the --help it prints.
#include "tools/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace pk7::tools {
namespace {

// An empty second field makes a flag; a name there, such as DIR, means the option takes a value.
// The long entry is here for the help's layout.
constexpr ToolOption OPTIONS[] = {
    {"out", "DIR", "the folder the files are written to (default: the current folder)"},
    {"no-picture", "", "leave out the picture"},
    {"store-then-rename", "",
     "upload each file under a temporary name, renamed once whole (an upload-only account may "
     "refuse the rename; default: plain store)"},
    {"help", "", "this text"},
};

TEST(ToolOptions, TheParserTakesValuesAndFlagsFromTheTable) {
    // "--" ends the options, so the "--help" after it is a plain argument and the help flag stays
    // unset.
    const ParsedCommandLine line =
        parseCommandLine({"--out=x", "--no-picture", "2004-02", "--", "--help"}, OPTIONS);
    EXPECT_EQ(line.value("out"), "x");
    EXPECT_TRUE(line.has("no-picture"));
    EXPECT_FALSE(line.has("help"));
    EXPECT_EQ(line.positional, (std::vector<std::string>{"2004-02", "--help"}));
    // In turn: a value given to a flag, a missing value, an option not in the table, and the same
    // option twice.
    const std::vector<std::string> refused[] = {
        {"--no-picture=yes"}, {"--out"}, {"--colour", "red"}, {"--out", "a", "--out", "b"}};
    for (const auto& args : refused) EXPECT_THROW(parseCommandLine(args, OPTIONS), UsageError);
}

TEST(ToolOptions, ShortHelpIsAnOptionOnlyWhereOptionsAre) {
    EXPECT_TRUE(parseCommandLine({"-h"}, OPTIONS).has("help"));
    // Both spellings are the same option, so this is refused as a repeat.
    EXPECT_THROW(parseCommandLine({"-h", "--help"}, OPTIONS), UsageError);
    // A file or a value named "-h" is that name, not the help.
    const ParsedCommandLine line = parseCommandLine({"--out", "-h", "--", "-h"}, OPTIONS);
    EXPECT_FALSE(line.has("help"));
    EXPECT_EQ(line.value("out"), "-h");
    EXPECT_EQ(line.positional, (std::vector<std::string>{"-h"}));
    // With no "help" entry in the table, "-h" has no special meaning and is kept as an argument.
    constexpr ToolOption WITHOUT_HELP[] = {{"out", "DIR", "where"}};
    EXPECT_EQ(parseCommandLine({"-h"}, WITHOUT_HELP).positional, (std::vector<std::string>{"-h"}));
}

TEST(ToolOptions, HelpHasOneLinePerOptionAtTheThirdColumnWrappedWithinTheLine) {
    const std::string help = optionsHelp(OPTIONS);
    // rfind from position 0 can match only at the very start, so this checks that the help begins
    // with these lines. The texts start after 21 characters, on wrapped lines too.
    EXPECT_EQ(help.rfind(
                  "  --out DIR          the folder the files are written to (default: the current\n"
                  "                     folder)\n",
                  0),
              0u)
        << help;
    // A name too long for the column has its text on the lines below.
    EXPECT_NE(help.find("\n  --store-then-rename\n                     upload each file"),
              std::string::npos)
        << help;
    // The short form is shown although the table holds only "help".
    EXPECT_NE(help.find("\n  -h, --help         this text\n"), std::string::npos) << help;
    std::istringstream lines(help);
    int optionLines = 0;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 79u) << line;
        // Wrapped text is indented further than two spaces, so only lines that start an option are
        // counted, one for each entry of the table.
        if (line.rfind("  -", 0) == 0) ++optionLines;
    }
    EXPECT_EQ(optionLines, 4);
}

}  // namespace
}  // namespace pk7::tools
