// FTPS over explicit TLS against a real TLS server whose certificate a private CA signed: the
// upload trusts that CA when told to (ftp-ca-file, or curl's variables) and refuses the server
// otherwise, saying why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "tests/support/ftps_server.h"
#include "tests/support/test_drive.h"
#include "tools/ftp_upload.h"
#include "tools/readers.h"

namespace pk7::test {
namespace {

namespace fs = std::filesystem;

// Runs uploads against a TLS server started for each test, with its served files and certificates
// in a temporary folder. One test gives the CA to the account directly and then leaves it out; the
// other lets ftpAccountOf find it through the environment. Success is judged by reading the file
// from the served folder, and refusal by the error and the file's absence.
class FtpsPrivateCa : public ::testing::Test {
  protected:
    FtpsPrivateCa() {
        std::random_device device;
        // The random suffix keeps runs at the same time out of each other's folders.
        base = fs::temp_directory_path() / ("pk7-ftps-" + std::to_string(device()));
        fs::create_directories(base / "served");
        fs::create_directories(base / "certificates");
        server = std::make_unique<FtpsServer>(PK7_SOURCE_DIR "/tests/support/ftps_server.py",
                                              base / "served", base / "certificates", "station",
                                              "s3cret word");
    }
    // The server is released by hand before its folders are removed. Left to the member
    // destructors, it would go only after this body, when the folders were already deleted.
    ~FtpsPrivateCa() override {
        server.reset();
        fs::remove_all(base);
    }
    // Leaves caFile empty, so an account used as it comes does not know the private CA.
    tools::FtpAccount account() const {
        tools::FtpAccount a;
        a.host = "127.0.0.1";
        a.port = server->port();
        a.user = "station";
        a.password = "s3cret word";
        a.security = tools::FtpSecurity::Explicit;
        a.timeout = std::chrono::seconds(10);
        a.retries = 0;
        return a;
    }

    fs::path base;
    std::unique_ptr<FtpsServer> server;
};

TEST_F(FtpsPrivateCa, TheNamedCaIsTrustedAndTheSystemsAloneIsNot) {
    // Port 0 is taken as a server that did not start, and its log is shown as the reason.
    ASSERT_NE(server->port(), 0) << server->log();
    const std::string bytes = "jan| 00h|\r\n 01| 12 |\r\n";

    tools::FtpAccount trusted = account();
    trusted.caFile = server->caFile();
    tools::ftpUpload(trusted, {{"station_012027rmob.TXT", bytes}});
    EXPECT_EQ(readHostFile(base / "served" / "station_012027rmob.TXT"), bytes);

    try {
        tools::ftpUpload(account(), {{"refused.TXT", bytes}});
        ADD_FAILURE() << "a server signed by an unknown CA was trusted";
    } catch (const tools::ToolError& error) {
        EXPECT_NE(error.report().find("not trusted"), std::string::npos) << error.report();
        EXPECT_EQ(error.report().find("s3cret"), std::string::npos) << error.report();
    }
    EXPECT_FALSE(fs::exists(base / "served" / "refused.TXT"));
}

TEST_F(FtpsPrivateCa, CurlsVariablesNameTheCaToo) {
    ASSERT_NE(server->port(), 0) << server->log();
    const fs::path password = base / "password";
    // The temporary stream is closed at the end of this statement, so the password is on disk
    // before it is read.
    std::ofstream(password) << "s3cret word\n";
    fs::permissions(password, fs::perms::owner_read | fs::perms::owner_write);
    for (const char* variable : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
        tools::ToolConfig config;
        config.ftpHost = "127.0.0.1";
        config.ftpPort = server->port();
        config.ftpUser = "station";
        config.ftpPasswordFile = password;
        config.ftpSecurity = tools::FtpSecurity::Explicit;
        config.ftpRetries = 0;
        const std::string ca = server->caFile().string();
        const auto environment = [&](std::string_view name) -> std::optional<std::string> {
            // Answers for one variable at a time, so each pass shows that this variable alone is
            // enough.
            if (name == variable) return ca;
            return std::nullopt;
        };
        const std::string name = std::string(variable) + ".TXT";
        // The file's name and content are both the variable's name, so the second pass cannot
        // succeed on what the first one left.
        tools::ftpUpload(tools::ftpAccountOf(config, base, environment), {{name, variable}});
        EXPECT_EQ(readHostFile(base / "served" / name), variable);
    }
}

}  // namespace
}  // namespace pk7::test
