// The tools' configuration file and the FTP upload of the month's files.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/rmob_upload.h"

namespace pk7::tools {

// rmob.conf: one setting a line, its name, a space and its value to the end of the line; "#"
// lines and blank lines are skipped. A password is never written here: it comes from a file of
// its own (ftp-password-file) or from a netrc entry (ftp-netrc, default ~/.netrc).
struct ToolConfig {
    StationExtras extras;                   // code, lowpass-filter, rf-preamp, email
    std::string ftpHost;                    // ftp-host; empty: no upload possible
    int ftpPort = 21;                       // ftp-port
    std::string ftpUser;                    // ftp-user; empty: the netrc entry's login
    std::filesystem::path ftpPasswordFile;  // ftp-password-file: its first line
    std::filesystem::path ftpNetrc;         // ftp-netrc
    std::string ftpDirectory;  // ftp-directory: changed to after the login; empty: none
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
    std::chrono::seconds timeout{30};
};

// The account of the configuration: the password from its file or the netrc entry. ToolError
// when the configuration names no server or no password can be found.
FtpAccount ftpAccountOf(const ToolConfig& config, const std::filesystem::path& home);

struct UploadFile {
    std::string remoteName;
    std::string bytes;
};

// Logs in, binary mode, passive mode; each file is sent under a temporary name and renamed
// once whole, so the server never shows a part of it. ToolError ("ftp://HOST:PORT") with the
// server's reply when a step fails; the password is never part of a message.
void ftpUpload(const FtpAccount& account, const std::vector<UploadFile>& files);

}  // namespace pk7::tools
