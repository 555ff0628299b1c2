// The raw viewer's command line: the conventions every tool answers, and a missing raw file
// said as such before any other question.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_drive.h"
#include "tests/tools/tool_process.h"

namespace pk7::test {
namespace {

namespace fs = std::filesystem;

TEST(RawViewerCommandLine, HelpVersionAndAMissingFile) {
    TestDrive home{false};
    const std::map<std::string, std::string> environment = {{"HOME", home.root().string()},
                                                            {"PATH", "/usr/bin:/bin"}};
    const auto raw = [&](const std::vector<std::string>& args) {
        return runTool(PK7_RAW_PROGRAM, args, home.root(), environment);
    };
    for (const char* help : {"-h", "--help"}) {
        const ToolRun run = raw({help});
        EXPECT_EQ(run.exitCode, 0) << help;
        // Searching backwards from position 0 can match only at 0, so this tests that the output
        // starts with the usage line and leaves the rest free.
        EXPECT_EQ(run.out.rfind("Usage: pk7-raw", 0), 0u) << help << run.out;
    }
    const ToolRun version = raw({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // Compares the first line with its newline. Without a newline, npos + 1 wraps to 0, the
    // substring is empty and the check fails.
    EXPECT_EQ(version.out.substr(0, version.out.find('\n') + 1), "pk7-raw 7.1.0\n");

    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    // Writing x inside it makes "folder" exist as a directory, so the last case gets past "no such
    // file" to "not a file".
    home.write("folder/x", "");
    const Case cases[] = {
        {{"01010401.RAW"}, "pk7-raw: 01010401.RAW: no such file"},  // not "give --scan-time"
        {{"--scan-time", "10", "gone/01010401.RAW"}, "pk7-raw: gone/01010401.RAW: no such file"},
        {{"folder"}, "pk7-raw: folder: not a file"},
    };
    for (const auto& c : cases) {
        const ToolRun run = raw(c.args);
        // The path is the last argument in each case, so it labels the failure.
        EXPECT_EQ(run.exitCode, 1) << c.args.back();
        // Only the start is compared, so more text may follow the message.
        EXPECT_EQ(run.err.substr(0, c.said.size()), c.said) << run.err;
    }
}

}  // namespace
}  // namespace pk7::test
