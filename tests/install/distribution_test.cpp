// The distribution archive and the first copies of the files the main program needs at its
// first start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <fstream>
#include <map>
#include <sstream>

#include "install/dist/distribution.h"
#include "tests/support/test_drive.h"

namespace pk7 {
namespace {

// Checks the two generated first copies as text, then opens the built dist folder and compares its
// archive with them and with the main program, byte for byte. The last test needs a finished
// build, whose places come in through PK7_DIST_DIR and PK7_MAIN_PROGRAM. The line splitter reports
// text left after the last CR LF as a failure but still returns the complete lines, so a, CR LF, b
// gives one line and a failure.
std::vector<std::string> crlfLinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "text after the last line end";
    return lines;
}

TEST(FirstCopies, TheSettingsFileHoldsTheResetLine) {
    EXPECT_EQ(firstSettingsFile(), "*\r\n");
}

TEST(FirstCopies, TheObserverFileBringsUpTheForm) {
    const auto lines = crlfLinesOf(firstObserverFile());
    ASSERT_EQ(lines.size(), 40u);
    const std::vector<std::string> keys = {
        "[FIRST NAME]",    "[NAME]",         "[COUNTRY]",          "[CITY]",
        "[LONGITUDE Deg]", "[LONGITUDE MN]", "[LONGITUDE Sec]",    "[LONGITUDE +/-]",
        "[LATITUDE Deg]",  "[LATITUDE MN]",  "[LATITUDE Sec]",     "[LATITUDE +/-]",
        "[FREQUENCY]",     "[ANTENNA]",      "[AZIMUT Deg]",       "[ELEVATION Deg]",
        "[PRE-AMPLIFIER]", "[RECEIVER]",     "[OBSERVING METHOD]", "[REMARKS]",
    };
    // Keys and values alternate from index 0, key i at 2 * i with its value after it: [NAME] is
    // key 1 at index 2 and its value is index 3, [OBSERVING METHOD] is key 18 and its value is
    // index 37.
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(lines[2 * i], keys[i]) << "line " << 2 * i + 1;
    EXPECT_LT(lines[3].size(), 3u);  // the name line: shorter than three characters
    EXPECT_EQ(lines[37], "Pelkor v 7.1 Software");
}

struct ZipContent {
    std::string bytes;
    zip_uint32_t unixMode = 0;
};

std::map<std::string, ZipContent> readZip(const std::string& path) {
    std::map<std::string, ZipContent> content;
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (zip == nullptr) {
        // ADD_FAILURE, because a fatal assertion cannot be used in a function that returns a
        // value.
        ADD_FAILURE() << "cannot open " << path;
        return content;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        ZipContent entry;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(zip, index, 0, &system, &attributes);
        // Unix entries keep the file mode in the upper 16 bits: 0x81ED0000 gives 0100755. An entry
        // from another system leaves unixMode at 0.
        if (system == ZIP_OPSYS_UNIX) entry.unixMode = attributes >> 16;
        zip_file_t* file = zip_fopen_index(zip, index, 0);
        char buffer[65536];
        zip_int64_t n = 0;
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
            entry.bytes.append(buffer, static_cast<std::size_t>(n));
        // zip_fread gives 0 at the end and -1 on an error; both end the loop and only this check
        // tells them apart.
        EXPECT_EQ(n, 0) << "read error in " << zip_get_name(zip, index, 0);
        zip_fclose(file);
        content[zip_get_name(zip, index, 0)] = entry;
    }
    zip_discard(zip);
    return content;
}

// The build's dist folder: the two programs and the archive with the main program built beside.
TEST(Distribution, TheDistFolderHoldsTheProgramsAndTheArchive) {
    const std::string dist = PK7_DIST_DIR;
    for (const char* program : {"/install", "/pk7-command"}) {
        // The word struct is needed because a function is named stat too.
        struct stat info {};
        ASSERT_EQ(stat((dist + program).c_str(), &info), 0) << program;
        EXPECT_TRUE(info.st_mode & S_IXUSR) << program;
    }
    const auto content = readZip(dist + "/files.zip");
    ASSERT_EQ(content.size(), 4u);
    ASSERT_TRUE(content.count("Pelkorv7"));
    EXPECT_EQ(content.at("Pelkorv7").bytes, test::readHostFile(PK7_MAIN_PROGRAM));
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(content.at("Pelkorv7").unixMode & 0777, 0755u);
    EXPECT_EQ(content.at("PK7.CFG").bytes, firstSettingsFile());
    EXPECT_EQ(content.at("OBSERVER.CFG").bytes, firstObserverFile());
    EXPECT_EQ(content.at("sauve").bytes, "");
    EXPECT_EQ(content.at("sauve").unixMode & 0777, 0644u);
}

}  // namespace
}  // namespace pk7
