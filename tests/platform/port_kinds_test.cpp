// The table of port kinds: which kind a value is of, and the documents that list the devices
// (the manual's DEVICES, the README's device table, the platform README's table, --help) against
// the table, so that a new kind or key cannot be left out of one of them.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/box/sim_box.h"
#include "platform/host_options.h"
#include "platform/port_factory.h"

namespace pk7 {
namespace {

namespace fs = std::filesystem;

// Takes the last two parts off the test data path: with no slash at its end, /src/tests/data gives
// /src.
fs::path sourceRoot() {
    return fs::path(PK7_TEST_DATA).parent_path().parent_path();
}

// A file that does not open fails the test but still returns, with an empty list, so callers go on
// and find no entries. A carriage return before the newline would stay in the line.
std::vector<std::string> linesOf(const fs::path& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The name in front of the equals sign: "read=US" gives "read". A key without one, such as "loop",
// comes back whole, since substr cuts npos down to the length.
std::string keyName(std::string_view key) {
    return std::string(key.substr(0, key.find('=')));
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: it would match at every position and the loop would
// not end.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// A roff text line as it reads: font changes dropped, escaped minus signs plain; the
// alternating-font macros (.BR, .BI ...) join their arguments, .B and .I keep the spaces.
std::string plainRoff(const std::string& line) {
    std::string text = line;
    // In ".BR a b" the space is at 3, so the macro is the two characters "BR" and the text is "a
    // b". A macro without arguments leaves no text.
    if (text.starts_with('.')) {
        const std::size_t space = text.find(' ');
        const std::string macro =
            text.substr(1, space == std::string::npos ? text.size() : space - 1);
        text = space == std::string::npos ? "" : text.substr(space + 1);
        // The length of the name tells the alternating macros from .B and .I: ".BI wav: FILE"
        // reads "wav:FILE", while ".B a b" stays "a b".
        if (macro.size() == 2) text = replaced(text, " ", "");
    }
    for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP"}) text = replaced(text, font, "");
    return replaced(text, "\\-", "-");
}

// Entries keep the order of their document, because the tests pair them with portKinds() by index.
struct Entry {
    std::string value;  // the device as written
    std::string what;   // all the entry says about it
};

// The tag and the text of each .TP of the manual's DEVICES section.
std::vector<Entry> manDevices(const fs::path& page) {
    std::vector<Entry> entries;
    bool inDevices = false, tagNext = false;
    for (const std::string& line : linesOf(page)) {
        if (line.starts_with(".SH")) {
            // Any other section heading ends the section, and the heading line itself is never
            // taken as text.
            inDevices = line == ".SH DEVICES";
            continue;
        }
        if (!inDevices) continue;
        if (line.starts_with(".TP")) {
            tagNext = true;
        } else if (tagNext) {
            // Only the first line after .TP is the tag; the lines up to the next .TP are its text.
            // Text ahead of the first .TP belongs to no entry and is dropped.
            entries.push_back({plainRoff(line), ""});
            tagNext = false;
        } else if (!entries.empty()) {
            // The space keeps the last word of one line apart from the first of the next, which
            // the search for whole words relies on.
            entries.back().what += plainRoff(line) + " ";
        }
    }
    return entries;
}

// The rows of the Markdown table whose first heading is "DEVICE": the first cell without its
// code marks, and the rest.
std::vector<Entry> markdownDevices(const fs::path& file) {
    std::vector<Entry> rows;
    bool inTable = false;
    for (std::string line : linesOf(file)) {
        // For a blank line find_first_not_of gives npos and the whole line is erased, so it ends
        // the table like any other line without a bar.
        line.erase(0, line.find_first_not_of(' '));
        if (!line.starts_with('|')) {
            inTable = false;
            continue;
        }
        if (line.starts_with("| DEVICE |")) {
            EXPECT_TRUE(rows.empty()) << file << ": two device tables";
            inTable = true;
            continue;
        }
        if (!inTable || line.starts_with("|---")) continue;
        // An escaped bar is part of a cell, so it becomes a byte 1 while the row is split at the
        // bars and is put back in each cell: "FILE\|-" ends up as "FILE|-" in one cell.
        line = replaced(line, "\\|", "\x01");
        std::vector<std::string> cells;
        // Without its leading bar the row does not start with an empty cell, so cells[0] is the
        // device.
        std::stringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');) {
            cell = replaced(cell, "\x01", "|");
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
        }
        if (cells.size() < 2) continue;
        std::string value = cells[0];
        if (value.size() >= 2 && value.front() == '`' && value.back() == '`')
            value = value.substr(1, value.size() - 2);
        rows.push_back({value, cells[1]});
    }
    return rows;
}

// In the order of the table, so comparing with this list checks the order of a document as well as
// its content.
std::vector<std::string> tableValues() {
    std::vector<std::string> values;
    for (const PortKind* kind : portKinds()) values.emplace_back(kind->syntax);
    return values;
}

std::vector<std::string> valuesOf(const std::vector<Entry>& entries) {
    std::vector<std::string> values;
    for (const Entry& entry : entries) values.push_back(entry.value);
    return values;
}

// Each key of each kind is named in its entry (as a word of it).
void expectKeysNamed(const std::vector<Entry>& entries, const std::string& where) {
    // The entries index portKinds() below, so the counts must agree first. The assertion leaves
    // only this function, not the test that called it.
    ASSERT_EQ(entries.size(), portKinds().size()) << where;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string said = entries[i].value + " " + entries[i].what;
        for (std::string_view key : portKinds()[i]->keys) {
            const std::string name = keyName(key);
            bool found = false;
            // Each occurrence is tried until one stands alone as a word: "read" inside "thread" or
            // "reads" does not count, and the search resumes one character on. The casts are
            // needed because isalnum is undefined for the negative values a char may have.
            for (std::size_t at = said.find(name); at != std::string::npos && !found;
                 at = said.find(name, at + 1)) {
                const bool startsWord =
                    at == 0 || !std::isalnum(static_cast<unsigned char>(said[at - 1]));
                const std::size_t end = at + name.size();
                found = startsWord && (end == said.size() ||
                                       !std::isalnum(static_cast<unsigned char>(said[end])));
            }
            EXPECT_TRUE(found) << where << ": " << entries[i].value << " does not name its key "
                               << name;
        }
    }
}

TEST(PortKinds, EachValueIsOfOneKindAndAnythingElseIsADevicePath) {
    const std::pair<const char*, const char*> cases[] = {
        {"none", "none"},
        {"sim", "sim[:key=value,...]"},
        {"sim:seed=2,mode=dsr", "sim[:key=value,...]"},
        {"audio", "audio[:DEVICE][,read=US]"},
        {"audio:hw:1,0,read=5", "audio[:DEVICE][,read=US]"},
        {"wav:night.wav,loop", "wav:FILE[,loop][,read=US]"},
        {"pcm:-,rate=8000", "pcm:FILE|-[,rate=HZ][,format=s16le|u8|f32le][,channels=N][,read=US]"},
        {"/dev/ttyS0", "PATH[,read=US]"},
        {"/dev/ttyUSB0,read=50", "PATH[,read=US]"},
        {"simulator", "PATH[,read=US]"},
        {"audiofile", "PATH[,read=US]"},
        {"nonexistent", "PATH[,read=US]"},
        {"wav", "PATH[,read=US]"},
    };
    for (auto [value, syntax] : cases) {
        EXPECT_EQ(portKindOf(value).syntax, syntax) << value;
        int naming = 0;
        // The kind that takes everything else has no `names` function, so the pointer is tested
        // before the call. A path may be named by no kind, hence at most one rather than exactly
        // one.
        for (const PortKind* kind : portKinds()) naming += kind->names && kind->names(value);
        EXPECT_LE(naming, 1) << value << " is named by more than one kind";
    }
    int anyValue = 0;
    for (const PortKind* kind : portKinds()) anyValue += kind->names == nullptr;
    EXPECT_EQ(anyValue, 1) << "exactly one kind takes the values no other kind names";
}

TEST(PortKinds, TheSimulatedBoxKnowsEveryKeyItsRowLists) {
    std::string error;
    for (std::string_view key : SIM_PORT_KIND.keys) {
        // A key with an empty value must be refused for that value: the error has to name the key
        // without calling it unknown.
        parseSimSpec("sim:" + keyName(key) + "=", error);
        EXPECT_EQ(error.find("unknown key"), std::string::npos) << key << ": " << error;
        EXPECT_NE(error.find(keyName(key)), std::string::npos) << key << ": " << error;
    }
    parseSimSpec("sim:bogus=1", error);
    for (std::string_view key : SIM_PORT_KIND.keys)
        EXPECT_NE(error.find(keyName(key)), std::string::npos) << "the list of keys: " << error;
}

TEST(PortKinds, TheManualListsEveryKindWithItsKeys) {
    const std::vector<Entry> entries = manDevices(sourceRoot() / "man" / "Pelkorv7.1");
    EXPECT_EQ(valuesOf(entries), tableValues());
    expectKeysNamed(entries, "Pelkorv7.1");
}

TEST(PortKinds, TheReadmeTableIsTheTable) {
    const std::vector<Entry> rows = markdownDevices(sourceRoot() / "README.md");
    // Stops here on a missing or extra row, before the loop indexes both lists.
    ASSERT_EQ(rows.size(), portKinds().size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].value, portKinds()[i]->syntax);
        // Stricter than for the other documents: the whole cell has to equal the help text, not
        // just name the keys.
        EXPECT_EQ(rows[i].what, portKinds()[i]->help) << rows[i].value;
    }
}

TEST(PortKinds, ThePlatformReadmeListsEveryKindWithItsKeys) {
    const std::vector<Entry> rows = markdownDevices(sourceRoot() / "platform" / "README.md");
    EXPECT_EQ(valuesOf(rows), tableValues());
    expectKeysNamed(rows, "platform/README.md");
}

TEST(PortKinds, HelpListsEveryKindWithItsHelpAndTheKeysItsValueHides) {
    const std::string help = helpText("Pelkorv7");
    const std::size_t devices = help.find("\nDevices");
    ASSERT_NE(devices, std::string::npos) << help;
    for (const PortKind* kind : portKinds()) {
        // The newline and two spaces tie the match to the start of a row, and starting at the
        // heading passes over earlier mentions.
        const std::size_t at = help.find("\n  " + std::string(kind->syntax), devices);
        ASSERT_NE(at, std::string::npos) << kind->syntax;
        // The row goes on over lines indented further than a row's start.
        std::size_t end = at + 1;
        // A newline followed by three spaces continues the row, so the search steps past it; any
        // other newline ends the row. At the end of the text `end` is npos and substr takes all
        // that is left.
        while ((end = help.find('\n', end)) != std::string::npos &&
               help.compare(end, 4, "\n   ") == 0)
            ++end;
        const std::string row = help.substr(at, end - at);
        EXPECT_NE(row.find(kind->help), std::string::npos) << row;
        for (std::string_view key : kind->keys)
            EXPECT_NE(row.find(keyName(key)), std::string::npos) << row;
    }
}

}  // namespace
}  // namespace pk7
