// The tools' configuration, the netrc lookup and the FTP upload against a server on loopback:
// binary, passive and extended passive, IPv4 and IPv6, plain store or store-then-rename;
// refusals, TLS refused, an absent server and a stalled one are errors that never show the
// password; network failures are tried again.
#include "tools/ftp_upload.h"

#include <algorithm>
#include <map>

#include "tests/tools/loopback_ftp_server.h"
#include "tests/tools/tools_fixture.h"

namespace pk7::test {
namespace {

using tools::FtpAccount;
using tools::ToolError;

// Follows upload settings from text to transfer: parseToolConfig turns a file into a ToolConfig,
// ftpAccountOf adds the password, port and CA to make an FtpAccount, and ftpUpload sends files
// with it. The upload tests skip the first two steps and start from an account built here for a
// loopback server. That server keeps the commands and files it received, and the tests judge the
// client by those as well as by the error thrown. The configuration tests need no server and stop
// at the account.
FtpAccount accountOf(const LoopbackFtpServer& server, std::string password = "s3cret word") {
    FtpAccount account;
    account.host = "127.0.0.1";
    account.port = server.port();
    account.user = "station";
    account.password = std::move(password);
    account.timeout = std::chrono::seconds(5);
    return account;
}

// Returns commands.size() when the command is absent. The tests therefore compare with the size:
// equal means never sent, less means sent.
std::size_t positionOf(const std::vector<std::string>& commands, const std::string& command) {
    return static_cast<std::size_t>(std::find(commands.begin(), commands.end(), command) -
                                    commands.begin());
}

// Each command of `order` is among `commands`, in that order.
void expectInOrder(const std::vector<std::string>& commands,
                   const std::vector<std::string>& order) {
    // The search resumes after each match, so a command listed twice must have been sent twice.
    // Other commands may come between. A failed assertion here leaves only this helper, not the
    // test that called it.
    auto from = commands.begin();
    for (const std::string& command : order) {
        from = std::find(from, commands.end(), command);
        ASSERT_NE(from, commands.end()) << command << " missing or out of order";
        ++from;
    }
}

// The length is given because a string built from the bare literal would end at the embedded zero
// byte. The mixture of CR LF, lone LF and bytes above 127 would be altered by a transfer in text
// mode.
const std::string BINARY("\x89PNG\r\n\x1a\n\0\xff line\r\nend", 19);

TEST(FtpUpload, PlainStoreInBinaryPassiveModeOverIpv4AndIpv6) {
    struct Case {
        const char* host;
        bool ipv6;
        bool serverEpsv;
        bool clientEpsv;
        const char* passiveCommand;
    };
    // The passive command expected depends on both sides: EPSV is used only when the client may
    // send it and the server accepts it. IPv6 is tried with EPSV alone, since a PASV reply can
    // carry only an IPv4 address.
    const Case cases[] = {
        // An old server refuses EPSV: the client falls back to PASV.
        {"127.0.0.1", false, false, true, "PASV"},
        {"127.0.0.1", false, true, true, "EPSV"},
        {"127.0.0.1", false, true, false, "PASV"},
        {"::1", true, true, true, "EPSV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + c.passiveCommand);
        // A new server for each case, so the commands and files examined below belong to that case
        // alone.
        LoopbackFtpServer server({.extendedPassive = c.serverEpsv, .ipv6 = c.ipv6});
        FtpAccount account = accountOf(server);
        account.host = c.host;
        account.extendedPassive = c.clientEpsv;
        account.directory = "incoming";
        tools::ftpUpload(account, {{"Observer_022004rmob.TXT", "feb| 00h|\r\n"},
                                   {"Observer_022004.jpg", BINARY}});

        const auto files = server.files();
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(files.at("incoming/Observer_022004rmob.TXT"), "feb| 00h|\r\n");
        EXPECT_EQ(files.at("incoming/Observer_022004.jpg"), BINARY);
        EXPECT_EQ(server.typesAtStore(), (std::vector<std::string>{"I", "I"}));
        const auto commands = server.commands();
        // The passive command appears twice because each file needs its own data connection. In
        // the first case the refused EPSV may stand before PASV, as expectInOrder allows extra
        // commands.
        expectInOrder(commands, {"USER station", "PASS s3cret word", "CWD incoming",
                                 c.passiveCommand, "TYPE I", "STOR Observer_022004rmob.TXT",
                                 c.passiveCommand, "STOR Observer_022004.jpg"});
        // One session for both files, and no rename asked of the account.
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "USER station"), 1);
        EXPECT_EQ(positionOf(commands, "RNFR Observer_022004rmob.TXT.part"), commands.size());
        // With extended passive mode switched off, EPSV must not even be tried.
        if (!c.clientEpsv) {
            EXPECT_EQ(positionOf(commands, "EPSV"), commands.size());
        }
    }
}

TEST(FtpUpload, StoreThenRenameOnlyWhenAsked) {
    LoopbackFtpServer server;
    FtpAccount account = accountOf(server);
    account.storeThenRename = true;
    account.directory = "/pub/rmob";
    tools::ftpUpload(account, {{"a.TXT", "text"}, {"a.jpg", BINARY}});
    // The whole map is compared, so a .part file left behind would fail the test too.
    EXPECT_EQ(server.files(), (std::map<std::string, std::string>{{"/pub/rmob/a.TXT", "text"},
                                                                  {"/pub/rmob/a.jpg", BINARY}}));
    // Each file is renamed before the next is stored, so a failure at the second leaves the first
    // complete under its final name.
    expectInOrder(server.commands(),
                  {"CWD /pub/rmob", "STOR a.TXT.part", "RNFR a.TXT.part", "RNTO a.TXT",
                   "STOR a.jpg.part", "RNFR a.jpg.part", "RNTO a.jpg"});

    // An upload-only account refuses the rename: an error, not a success.
    LoopbackFtpServer uploadOnly({.refuseRename = true});
    // Assignment replaces the whole account, so storeThenRename must be set again and the
    // directory returns to its default.
    account = accountOf(uploadOnly);
    account.storeThenRename = true;
    try {
        tools::ftpUpload(account, {{"a.TXT", "text"}});
        // Reached only when the upload did not throw. FAIL records the failure and returns from
        // the test, so a missing error cannot pass unnoticed.
        FAIL() << "no error";
    } catch (const ToolError& error) {
        EXPECT_NE(error.report().find("550"), std::string::npos) << error.report();
    }
}

TEST(FtpUpload, RefusalsAndAnAbsentServerAreErrorsWithoutThePassword) {
    LoopbackFtpServer server;
    try {
        tools::ftpUpload(accountOf(server, "wrong pass 123"), {{"a.TXT", "x"}});
        FAIL() << "no error";
    } catch (const ToolError& error) {
        // The error names the server by scheme, host and port, with neither user nor password.
        EXPECT_EQ(error.file(), "ftp://127.0.0.1:" + std::to_string(server.port()));
        EXPECT_NE(error.report().find("the login was refused"), std::string::npos)
            << error.report();
        EXPECT_NE(error.report().find("530"), std::string::npos) << error.report();
        EXPECT_EQ(error.report().find("wrong pass 123"), std::string::npos) << error.report();
    }
    EXPECT_TRUE(server.files().empty());
    // A refusal is not tried again.
    const auto logins = server.commands();
    // The retry count is left at its default here, so a single login shows that the refusal itself
    // ended the attempts.
    EXPECT_EQ(std::count(logins.begin(), logins.end(), "USER station"), 1);

    LoopbackFtpServer refusing({.refuseStore = true});
    try {
        tools::ftpUpload(accountOf(refusing), {{"a.TXT", "x"}});
        FAIL() << "no error";
    } catch (const ToolError& error) {
        EXPECT_NE(error.report().find("553"), std::string::npos) << error.report();
        EXPECT_EQ(error.report().find("s3cret"), std::string::npos) << error.report();
    }
    EXPECT_TRUE(refusing.files().empty());

    // FTPS asked of a server without TLS: refused before the login, the password unsent.
    LoopbackFtpServer plain;
    FtpAccount secure = accountOf(plain);
    secure.security = tools::FtpSecurity::Explicit;
    try {
        tools::ftpUpload(secure, {{"a.TXT", "x"}});
        FAIL() << "no error";
    } catch (const ToolError& error) {
        EXPECT_NE(error.report().find("TLS"), std::string::npos) << error.report();
    }
    const auto sent = plain.commands();
    // AUTH TLS must be in the log: without this check, a client that never got as far as asking
    // for TLS would also pass the next line.
    EXPECT_LT(positionOf(sent, "AUTH TLS"), sent.size());
    EXPECT_EQ(positionOf(sent, "PASS s3cret word"), sent.size());
    EXPECT_TRUE(plain.files().empty());

    int port = 0;
    {
        // This server exists only to obtain a port number. It is destroyed at the end of the
        // block, which leaves the port with nothing listening on it.
        LoopbackFtpServer gone;
        port = gone.port();
    }
    FtpAccount absent = accountOf(server);
    absent.port = port;
    // With no retries the failed connection is reported after one attempt.
    absent.retries = 0;
    try {
        tools::ftpUpload(absent, {{"a.TXT", "x"}});
        FAIL() << "no error";
    } catch (const ToolError& error) {
        EXPECT_NE(error.report().find("cannot connect"), std::string::npos) << error.report();
    }
}

TEST(FtpUpload, NetworkFailuresAreTriedAgainThenTimeOut) {
    // The first two connections are dropped at once; the third attempt gets through.
    LoopbackFtpServer flaky({.dropSessions = 2});
    FtpAccount account = accountOf(flaky);
    // Retries come on top of the first attempt: 2 allow three connections, and the third is the
    // first one the server keeps.
    account.retries = 2;
    account.retryDelay = std::chrono::seconds(0);
    tools::ftpUpload(account, {{"a.TXT", "text"}});
    EXPECT_EQ(flaky.files().at("a.TXT"), "text");

    LoopbackFtpServer flakier({.dropSessions = 2});
    account = accountOf(flakier);
    // One retry allows two connections and both are dropped, so the upload must fail. The zero
    // delay only keeps the test short.
    account.retries = 1;
    account.retryDelay = std::chrono::seconds(0);
    EXPECT_THROW(tools::ftpUpload(account, {{"a.TXT", "text"}}), ToolError);
    EXPECT_TRUE(flakier.files().empty());

    // A server that never answers: given up after the timeout, not waited on for ever.
    LoopbackFtpServer stalled({.silent = true});
    account = accountOf(stalled);
    // Shortens the five seconds that accountOf sets, since this test has to wait the timeout out.
    account.timeout = std::chrono::seconds(1);
    account.retries = 0;
    try {
        tools::ftpUpload(account, {{"a.TXT", "text"}});
        FAIL() << "no error";
    } catch (const ToolError& error) {
        EXPECT_NE(error.report().find("timed out"), std::string::npos) << error.report();
    }
}

TEST(ToolConfig, SettingsAndTheirErrors) {
    // The value is the rest of the line after the key, so "3 kHz" keeps its inner space, while the
    // blanks around "none" and the carriage return after "incoming" are dropped. Comment lines and
    // empty lines are skipped.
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
        "ftp-directory incoming\r\n"
        "ftp-tls explicit\n"
        "ftp-epsv no\n"
        "ftp-timeout 12\n"
        "ftp-retries 0\n"
        "ftp-retry-delay 3\n"
        "ftp-ca-file ~/station-ca.pem\n";
    const tools::ToolConfig config = tools::parseToolConfig(text, "rmob.conf", "/home/ann");
    EXPECT_EQ(config.extras.code, "LYON-1");
    EXPECT_EQ(config.extras.email, "ann@example.org");
    EXPECT_EQ(config.extras.lowpassFilter, "3 kHz");
    EXPECT_EQ(config.extras.rfPreamp, "none");
    EXPECT_EQ(config.ftpHost, "ftp.example.org");
    EXPECT_EQ(config.ftpPort, 2121);
    EXPECT_EQ(config.ftpUser, "station");
    // A leading ~ is replaced by the home folder passed to the parser, so the result does not
    // depend on who runs the test.
    EXPECT_EQ(config.ftpPasswordFile, "/home/ann/.config/pelkorv7/ftp-password");
    EXPECT_EQ(config.ftpDirectory, "incoming");
    EXPECT_EQ(config.ftpSecurity, tools::FtpSecurity::Explicit);
    EXPECT_FALSE(config.ftpExtendedPassive);
    EXPECT_EQ(config.ftpTimeoutSeconds, 12);
    EXPECT_EQ(config.ftpRetries, 0);
    EXPECT_EQ(config.ftpRetryDelaySeconds, 3);
    EXPECT_EQ(config.ftpCaFile, "/home/ann/station-ca.pem");

    const std::pair<std::string, int> bad[] = {
        {"code X\nftp-port 0\n", 2}, {"ftp-port 21x\n", 1},         {"ftp-port 70000\n", 1},
        {"\n\ncolour red\n", 3},     {"ftp-password hunter2\n", 1}, {"ftp-tls ssl\n", 1},
        {"ftp-epsv maybe\n", 1},     {"ftp-timeout 0\n", 1},        {"ftp-retries 11\n", 1},
        {"ftp-ca-file\n", 1},
    };
    for (const auto& [content, line] : bad) {
        try {
            tools::parseToolConfig(content, "rmob.conf", "/home/ann");
            ADD_FAILURE() << content;
        } catch (const ToolError& error) {
            EXPECT_EQ(error.file(), "rmob.conf");
            EXPECT_EQ(error.line(), line) << content;
            // Matters for the ftp-password row: the key is refused, and the report must not repeat
            // the value that followed it.
            EXPECT_EQ(error.report().find("hunter2"), std::string::npos);
        }
    }
}

TEST(ToolConfig, PasswordFromItsFileOrANetrcEntry) {
    // The middle entry is spread over three lines, because netrc separates its words by any white
    // space.
    const std::string netrc =
        "machine other.org login x password y\n"
        "machine ftp.example.org\n  login station\n  password pa55\n"
        "default login anonymous password guest@\n";
    // An empty login accepts whichever one the machine's entry has.
    auto entry = tools::findNetrcEntry(netrc, "ftp.example.org", "");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->login, "station");
    EXPECT_EQ(entry->password, "pa55");
    // No entry of another login, the default one's included.
    EXPECT_FALSE(tools::findNetrcEntry(netrc, "ftp.example.org", "someone-else"));
    entry = tools::findNetrcEntry(netrc, "elsewhere.org", "anonymous");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->password, "guest@");
    // A default entry that names no login serves any user, unlike the one above, which names
    // anonymous.
    entry = tools::findNetrcEntry("default password any\n", "elsewhere.org", "ann");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->password, "any");
    EXPECT_FALSE(tools::findNetrcEntry("machine a login b password c", "z", ""));

    TestDrive home(false);
    home.write(".netrc", netrc);
    home.write("ftp-password", "from file\r\n");
    // The file must be private to its owner, or ftpAccountOf refuses it, as the next test shows.
    std::filesystem::permissions(
        home.host("ftp-password"),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    tools::ToolConfig config;
    config.ftpHost = "ftp.example.org";
    // Neither a user nor a password file is configured, so both login and password come from
    // .netrc in the home folder.
    FtpAccount account = tools::ftpAccountOf(config, home.root());
    EXPECT_EQ(account.user, "station");
    EXPECT_EQ(account.password, "pa55");
    EXPECT_EQ(account.port, 21);
    // From here the password file is used although .netrc still has an entry for this host. The
    // line end after the password is not part of it.
    config.ftpPasswordFile = home.host("ftp-password");
    config.ftpUser = "ann";
    account = tools::ftpAccountOf(config, home.root());
    EXPECT_EQ(account.user, "ann");
    EXPECT_EQ(account.password, "from file");
    // Implicit TLS has its own port unless one is given.
    config.ftpSecurity = tools::FtpSecurity::Implicit;
    EXPECT_EQ(tools::ftpAccountOf(config, home.root()).port, 990);
    EXPECT_EQ(tools::ftpAddress(tools::ftpAccountOf(config, home.root())),
              "ftps://ftp.example.org:990");
    config.ftpPort = 2121;
    EXPECT_EQ(tools::ftpAccountOf(config, home.root()).port, 2121);

    home.write("empty", "");
    // Owner-only access, so that the refusal below is due to the empty content and not to the
    // file's mode.
    std::filesystem::permissions(home.host("empty"), std::filesystem::perms::owner_read);
    config.ftpPasswordFile = home.host("empty");
    EXPECT_THROW(tools::ftpAccountOf(config, home.root()), ToolError);
    config.ftpPasswordFile.clear();
    // A netrc file that is named but missing is an error, even though the home folder has a usable
    // .netrc.
    config.ftpNetrc = home.host("no-netrc");
    EXPECT_THROW(tools::ftpAccountOf(config, home.root()), ToolError);
    config.ftpHost.clear();
    EXPECT_THROW(tools::ftpAccountOf(config, home.root()), ToolError);
}

// A password others can read is not kept secret: refused before it is read, with the cure.
TEST(ToolConfig, APasswordFileReadableByOthersIsRefused) {
    namespace fs = std::filesystem;
    TestDrive home(false);
    home.write("ftp-password", "pa55\n");
    tools::ToolConfig config;
    config.ftpHost = "ftp.example.org";
    config.ftpPasswordFile = home.host("ftp-password");
    // One bit for the group or for others is enough to refuse the file; read access for the owner
    // alone is accepted.
    const struct {
        fs::perms mode;
        bool refused;
    } cases[] = {
        {fs::perms::owner_read | fs::perms::owner_write, false},
        {fs::perms::owner_read, false},
        {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, true},
        {fs::perms::owner_read | fs::perms::others_read, true},
        {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
             fs::perms::others_read,
         true},
    };
    for (const auto& c : cases) {
        fs::permissions(home.host("ftp-password"), c.mode);
        // Both outcomes are checked in one block: returning normally is right only when refused is
        // false, and throwing only when it is true. The expectations do not throw, so they cannot
        // reach the handler.
        try {
            EXPECT_EQ(tools::ftpAccountOf(config, home.root()).password, "pa55");
            EXPECT_FALSE(c.refused) << static_cast<int>(c.mode);
        } catch (const ToolError& error) {
            EXPECT_TRUE(c.refused) << error.report();
            EXPECT_NE(error.report().find("chmod 600"), std::string::npos) << error.report();
            EXPECT_EQ(error.report().find("pa55"), std::string::npos);
        }
    }
}

// The CAs to trust: the configuration's file first, then curl's usual variables.
TEST(ToolConfig, TheCaFileComesFromTheConfigurationOrCurlsVariables) {
    TestDrive home(false);
    // A default entry gives each account below its login and password, leaving the CA as the only
    // thing that varies.
    home.write(".netrc", "default login station password pa55\n");
    // The files may be empty but must exist, since a configured CA file that is missing is
    // refused, as the end of this test shows.
    for (const char* name : {"conf.pem", "bundle.pem", "cert.pem"}) home.write(name, "");
    const std::string conf = home.host("conf.pem").string();
    const std::string bundle = home.host("bundle.pem").string();
    const std::string cert = home.host("cert.pem").string();
    // The configured file wins over both variables, and CURL_CA_BUNDLE wins over SSL_CERT_FILE. A
    // variable set to nothing counts as unset, so the last row falls through to cert. SSL_CERT_DIR
    // fills the folder beside the file instead of competing with it.
    const struct {
        bool inConfig;
        std::map<std::string, std::string> environment;
        std::string caFile, caFolder;
    } cases[] = {
        {false, {}, "", ""},
        {true, {{"CURL_CA_BUNDLE", bundle}, {"SSL_CERT_FILE", cert}}, conf, ""},
        {false, {{"CURL_CA_BUNDLE", bundle}, {"SSL_CERT_FILE", cert}}, bundle, ""},
        {false,
         {{"SSL_CERT_FILE", cert}, {"SSL_CERT_DIR", "/etc/ssl/certs"}},
         cert,
         "/etc/ssl/certs"},
        {false, {{"CURL_CA_BUNDLE", ""}, {"SSL_CERT_FILE", cert}}, cert, ""},
    };
    for (const auto& c : cases) {
        tools::ToolConfig config;
        config.ftpHost = "ftp.example.org";
        if (c.inConfig) config.ftpCaFile = conf;
        // Stands in for the process environment, so variables set on the machine that runs the
        // test cannot change the result.
        const auto environment = [&](std::string_view name) -> std::optional<std::string> {
            const auto found = c.environment.find(std::string(name));
            if (found == c.environment.end()) return std::nullopt;
            return found->second;
        };
        const FtpAccount account = tools::ftpAccountOf(config, home.root(), environment);
        EXPECT_EQ(account.caFile.string(), c.caFile) << c.caFile;
        EXPECT_EQ(account.caFolder.string(), c.caFolder) << c.caFile;
    }
    tools::ToolConfig missing;
    missing.ftpHost = "ftp.example.org";
    missing.ftpCaFile = home.host("no-such-ca.pem");
    EXPECT_THROW(tools::ftpAccountOf(missing, home.root()), ToolError);
}

}  // namespace
}  // namespace pk7::test
