// What the station and the tools share of the RMOB upload: the configuration's path and code,
// the code taken from a name, and the upload stamp, read back or refused.
#include "platform/rmob_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "tests/support/test_drive.h"

namespace pk7 {
namespace {

EnvironmentLookup environmentOf(std::map<std::string, std::string> values) {
    return [values](std::string_view name) -> std::optional<std::string> {
        const auto found = values.find(std::string(name));
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

TEST(RmobConfig, PathsFollowTheBaseDirectories) {
    EXPECT_EQ(rmobConfigPath(environmentOf({{"HOME", "/home/ann"}})),
              "/home/ann/.config/pelkorv7/rmob.conf");
    EXPECT_EQ(rmobConfigPath(environmentOf({{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", "/c"}})),
              "/c/pelkorv7/rmob.conf");
    // A relative XDG folder is ignored, as the base directories say.
    EXPECT_EQ(rmobConfigPath(environmentOf({{"HOME", "/h"}, {"XDG_CONFIG_HOME", "rel"}})),
              "/h/.config/pelkorv7/rmob.conf");
    EXPECT_EQ(uploadStampPath(environmentOf({{"HOME", "/h"}})),
              "/h/.local/state/pelkorv7/last-upload");
    EXPECT_EQ(uploadStampPath(environmentOf({{"XDG_STATE_HOME", "/s"}})),
              "/s/pelkorv7/last-upload");
    EXPECT_TRUE(rmobConfigPath(environmentOf({})).empty());
    EXPECT_TRUE(uploadStampPath(environmentOf({})).empty());
}

TEST(RmobConfig, CodeOfTheConfigurationOrOfTheName) {
    const std::pair<const char*, std::optional<std::string>> configs[] = {
        {"code LYON1\n", "LYON1"},
        {"email a@b\r\ncode  LYON-2 \r\n", "LYON-2"},
        {"# code COMMENTED\nftp-host h\n", std::nullopt},
        {"codes X\ncode\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, code] : configs) EXPECT_EQ(configuredObserverCode(text), code) << text;
    EXPECT_EQ(codeFromName("O'Brien Smith"), "O_Brien_Smith");
    EXPECT_EQ(codeFromName("M\x81ller"), "M_ller");  // ü in code page 437
}

TEST(RmobConfig, UploadStampWrittenAndReadBack) {
    test::TestDrive folder(false);
    const auto stamp = folder.host("state/pelkorv7/last-upload");
    EXPECT_EQ(readUploadStamp(stamp), std::nullopt);
    ASSERT_TRUE(writeUploadStamp(stamp, 1798943217));
    EXPECT_EQ(readUploadStamp(stamp), 1798943217);
    for (const char* bad : {"", "12x\n", "-5\n", "99999999999999999999999\n", " \n"}) {
        std::ofstream(stamp, std::ios::binary | std::ios::trunc) << bad;
        EXPECT_EQ(readUploadStamp(stamp), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace pk7
