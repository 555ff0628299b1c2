// The tools' configuration, the netrc lookup and the FTP upload against a server on loopback:
// binary, passive, each file under a temporary name until whole; refusals and an absent
// server are errors that never show the password.
#include "tools/ftp_upload.h"

#include <algorithm>

#include "tests/tools/loopback_ftp_server.h"
#include "tests/tools/tools_fixture.h"

namespace pk7::test {
namespace {

using tools::FtpAccount;
using tools::ToolError;

FtpAccount accountOf(const LoopbackFtpServer& server, std::string password = "s3cret word") {
    FtpAccount account;
    account.host = "127.0.0.1";
    account.port = server.port();
    account.user = "station";
    account.password = std::move(password);
    account.timeout = std::chrono::seconds(5);
    return account;
}

std::size_t positionOf(const std::vector<std::string>& commands, const std::string& command) {
    return static_cast<std::size_t>(std::find(commands.begin(), commands.end(), command) -
                                    commands.begin());
}

TEST(FtpUpload, WholeFilesInBinaryPassiveMode) {
    LoopbackFtpServer server;
    FtpAccount account = accountOf(server);
    account.directory = "incoming";
    const std::string binary("\x89PNG\r\n\x1a\n\0\xff line\r\nend", 19);
    tools::ftpUpload(account, {{"Observer_022004rmob.TXT", "feb| 00h|\r\n"},
                               {"Observer_022004rmob.png", binary}});

    const auto files = server.files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.at("incoming/Observer_022004rmob.TXT"), "feb| 00h|\r\n");
    EXPECT_EQ(files.at("incoming/Observer_022004rmob.png"), binary);
    EXPECT_EQ(server.typesAtStore(), (std::vector<std::string>{"I", "I"}));

    const auto commands = server.commands();
    const std::vector<std::string> order = {"USER station",
                                            "PASS s3cret word",
                                            "TYPE I",
                                            "CWD incoming",
                                            "PASV",
                                            "STOR Observer_022004rmob.TXT.part",
                                            "RNFR Observer_022004rmob.TXT.part",
                                            "RNTO Observer_022004rmob.TXT",
                                            "STOR Observer_022004rmob.png.part",
                                            "RNTO Observer_022004rmob.png",
                                            "QUIT"};
    std::size_t previous = 0;
    for (const std::string& command : order) {
        const std::size_t at = positionOf(commands, command);
        ASSERT_LT(at, commands.size()) << command;
        EXPECT_GE(at, previous) << command;
        previous = at;
    }
}

TEST(FtpUpload, RefusalsAndAnAbsentServerAreErrorsWithoutThePassword) {
    LoopbackFtpServer server;
    try {
        tools::ftpUpload(accountOf(server, "wrong pass 123"), {{"a.TXT", "x"}});
        FAIL() << "no error";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.file(), "ftp://127.0.0.1:" + std::to_string(server.port()));
        EXPECT_NE(error.report().find("530"), std::string::npos) << error.report();
        EXPECT_EQ(error.report().find("wrong pass 123"), std::string::npos) << error.report();
    }
    EXPECT_TRUE(server.files().empty());

    LoopbackFtpServer refusing({.refuseStore = true});
    try {
        tools::ftpUpload(accountOf(refusing), {{"a.TXT", "x"}});
        FAIL() << "no error";
    } catch (const ToolError& error) {
        EXPECT_NE(error.report().find("553"), std::string::npos) << error.report();
        EXPECT_EQ(error.report().find("s3cret"), std::string::npos) << error.report();
    }
    EXPECT_TRUE(refusing.files().empty());

    int port = 0;
    {
        LoopbackFtpServer gone;
        port = gone.port();
    }
    FtpAccount absent = accountOf(server);
    absent.port = port;
    try {
        tools::ftpUpload(absent, {{"a.TXT", "x"}});
        FAIL() << "no error";
    } catch (const ToolError& error) {
        EXPECT_NE(error.report().find("cannot connect"), std::string::npos) << error.report();
    }
}

TEST(ToolConfig, SettingsAndTheirErrors) {
    const std::string text =
        "# station extras\n"
        "code LYON-1\n"
        "email ann@example.org\n"
        "lowpass-filter 3 kHz\n"
        "rf-preamp  none \n"
        "\n"
        "ftp-host ftp.example.org\n"
        "ftp-port 2121\n"
        "ftp-user station\n"
        "ftp-password-file ~/.config/pelkorv7/ftp-password\n"
        "ftp-directory incoming\r\n";
    const tools::ToolConfig config = tools::parseToolConfig(text, "rmob.conf", "/home/ann");
    EXPECT_EQ(config.extras.code, "LYON-1");
    EXPECT_EQ(config.extras.email, "ann@example.org");
    EXPECT_EQ(config.extras.lowpassFilter, "3 kHz");
    EXPECT_EQ(config.extras.rfPreamp, "none");
    EXPECT_EQ(config.ftpHost, "ftp.example.org");
    EXPECT_EQ(config.ftpPort, 2121);
    EXPECT_EQ(config.ftpUser, "station");
    EXPECT_EQ(config.ftpPasswordFile, "/home/ann/.config/pelkorv7/ftp-password");
    EXPECT_EQ(config.ftpDirectory, "incoming");

    const std::pair<std::string, int> bad[] = {
        {"code X\nftp-port 0\n", 2}, {"ftp-port 21x\n", 1},         {"ftp-port 70000\n", 1},
        {"\n\ncolour red\n", 3},     {"ftp-password hunter2\n", 1},
    };
    for (const auto& [content, line] : bad) {
        try {
            tools::parseToolConfig(content, "rmob.conf", "/home/ann");
            ADD_FAILURE() << content;
        } catch (const ToolError& error) {
            EXPECT_EQ(error.file(), "rmob.conf");
            EXPECT_EQ(error.line(), line) << content;
            EXPECT_EQ(error.report().find("hunter2"), std::string::npos);
        }
    }
}

TEST(ToolConfig, PasswordFromItsFileOrANetrcEntry) {
    const std::string netrc =
        "machine other.org login x password y\n"
        "machine ftp.example.org\n  login station\n  password pa55\n"
        "default login anonymous password guest@\n";
    auto entry = tools::findNetrcEntry(netrc, "ftp.example.org", "");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->login, "station");
    EXPECT_EQ(entry->password, "pa55");
    // No entry of another login, the default one's included.
    EXPECT_FALSE(tools::findNetrcEntry(netrc, "ftp.example.org", "someone-else"));
    entry = tools::findNetrcEntry(netrc, "elsewhere.org", "anonymous");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->password, "guest@");
    entry = tools::findNetrcEntry("default password any\n", "elsewhere.org", "ann");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->password, "any");
    EXPECT_FALSE(tools::findNetrcEntry("machine a login b password c", "z", ""));

    TestDrive home(false);
    home.write(".netrc", netrc);
    home.write("ftp-password", "from file\r\n");
    tools::ToolConfig config;
    config.ftpHost = "ftp.example.org";
    FtpAccount account = tools::ftpAccountOf(config, home.root());
    EXPECT_EQ(account.user, "station");
    EXPECT_EQ(account.password, "pa55");
    EXPECT_EQ(account.port, 21);
    config.ftpPasswordFile = home.host("ftp-password");
    config.ftpUser = "ann";
    account = tools::ftpAccountOf(config, home.root());
    EXPECT_EQ(account.user, "ann");
    EXPECT_EQ(account.password, "from file");

    home.write("empty", "");
    config.ftpPasswordFile = home.host("empty");
    EXPECT_THROW(tools::ftpAccountOf(config, home.root()), ToolError);
    config.ftpPasswordFile.clear();
    config.ftpNetrc = home.host("no-netrc");
    EXPECT_THROW(tools::ftpAccountOf(config, home.root()), ToolError);
    config.ftpHost.clear();
    EXPECT_THROW(tools::ftpAccountOf(config, home.root()), ToolError);
}

}  // namespace
}  // namespace pk7::test
