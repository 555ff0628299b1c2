// The tools' configuration file and the FTP upload of the month's files.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_options.h"
#include "tools/rmob_upload.h"

namespace pk7::tools {

// rmob.conf: one setting a line, its name, a space and its value to the end of the line; "#"
// lines and blank lines are skipped. A password is never written here: it comes from a file of
// its own (ftp-password-file) or from a netrc entry (ftp-netrc, default ~/.netrc).
// How the session is protected: none, TLS asked for after connecting (AUTH TLS, port 21) and
// required for the login and the data, or TLS from the first byte (ftps://, port 990).
enum class FtpSecurity { None, Explicit, Implicit };

struct ToolConfig {
    StationExtras extras;                   // code, lowpass-filter, rf-preamp, email
    std::string ftpHost;                    // ftp-host; empty: no upload possible
    int ftpPort = 0;                        // ftp-port; 0: 21, or 990 for implicit TLS
    std::string ftpUser;                    // ftp-user; empty: the netrc entry's login
    std::filesystem::path ftpPasswordFile;  // ftp-password-file: its first line
    std::filesystem::path ftpNetrc;         // ftp-netrc
    std::filesystem::path ftpCaFile;  // ftp-ca-file: the CAs trusted for FTPS; empty: the system's
    std::string ftpDirectory;         // ftp-directory: changed to after the login; empty: none
    FtpSecurity ftpSecurity = FtpSecurity::None;  // ftp-tls none|explicit|implicit
    bool ftpExtendedPassive = true;               // ftp-epsv yes|no (no: PASV only)
    int ftpTimeoutSeconds = 30;                   // ftp-timeout: connect, reply and stall
    int ftpRetries = 2;                           // ftp-retries: after a network failure
    int ftpRetryDelaySeconds = 10;                // ftp-retry-delay
};

// ToolError naming `fileName` and the line for an unknown setting or a bad value; "~/" at the
// start of a path value is the home folder.
ToolConfig parseToolConfig(std::string_view text, std::string_view fileName,
                           const std::filesystem::path& home);

struct NetrcEntry {
    std::string login;
    std::string password;
};
// The entry of `host` ("machine HOST login USER password PASS", on one line or several), else
// the "default" entry; `login` when given must match too.
std::optional<NetrcEntry> findNetrcEntry(std::string_view netrc, std::string_view host,
                                         std::string_view login);

struct FtpAccount {
    std::string host;
    int port = 21;
    std::string user;
    std::string password;
    std::string directory;
    FtpSecurity security = FtpSecurity::None;
    bool extendedPassive = true;  // EPSV first (falling back to PASV); IPv6 needs it
    std::chrono::seconds timeout{30};
    int retries = 2;
    std::chrono::seconds retryDelay{10};
    bool storeThenRename = false;    // "NAME.part", then RNFR/RNTO once whole
    std::filesystem::path caFile;    // certificates of the CAs to trust; empty: the system's
    std::filesystem::path caFolder;  // a folder of hashed CA certificates (SSL_CERT_DIR)
};

// The account of the configuration: the password from its file (readable by its owner alone)
// or the netrc entry; the CAs from ftp-ca-file, else CURL_CA_BUNDLE, else SSL_CERT_FILE, and
// SSL_CERT_DIR, as curl takes them. ToolError when the configuration names no server, no
// password can be found, the password file is readable by others, or a CA file is missing.
FtpAccount ftpAccountOf(const ToolConfig& config, const std::filesystem::path& home,
                        const EnvironmentLookup& environment = {});

struct UploadFile {
    std::string remoteName;
    std::string bytes;
};

// Sends the files over one session (libcurl): binary, passive (extended first), IPv4 or
// IPv6, each file stored under its name, or under a temporary name renamed once whole when
// `storeThenRename`. A network failure is tried again `retries` times, `retryDelay` apart;
// a refusal is not. ToolError ("ftp://HOST:PORT") with the server's last reply when a step
// fails; the password is never part of a message.
void ftpUpload(const FtpAccount& account, const std::vector<UploadFile>& files);

// "ftp://HOST:PORT" or "ftps://HOST:PORT" ("[ADDRESS]" for an IPv6 address): how messages
// name the server.
std::string ftpAddress(const FtpAccount& account);
// The server and the account's folder, as messages show where files went:
// "ftp://HOST:PORT/FOLDER", one "/" between the parts whether the folder is absolute or not.
std::string ftpUrl(const FtpAccount& account);

}  // namespace pk7::tools
