/*
 * Turns configuration text into settings, resolves the settings into an account with its password
 * and certificates, and sends files held in memory to that account's server through libcurl.
 * parseToolConfig yields the ToolConfig that ftpAccountOf takes, and ftpUpload works from the
 * FtpAccount that comes out. An upload drives one CurlSession, whose handle, error buffer and last
 * server reply are shared by the attempts and by the message built when one fails. Problems on the
 * whole path are thrown as ToolError, naming the file and line or the server address.
 */
#include "tools/ftp_upload.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <thread>

#include "tools/readers.h"

namespace pk7::tools {

namespace fs = std::filesystem;

namespace {

// Cuts the view at both ends without copying, so the result is valid only as long as the text
// behind it. A carriage return is dropped at the end alone, which lets files with CRLF line ends
// parse like the others.
std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// `what` completes the message "VALUE is not WHAT", so it has to read as a noun phrase. Both
// bounds are allowed values.
int wholeSetting(std::string_view value, int lowest, int highest, std::string_view what,
                 const std::string& file, int line) {
    int number = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // from_chars skips no blanks and takes no plus sign, and the end check refuses trailing text.
    // With bounds 1 to 65535, "21" gives 21, "21x" stops before the x and is refused, "70000" is
    // out of range, and an empty value fails as no number at all.
    if (error != std::errc{} || end != value.data() + value.size() || number < lowest ||
        number > highest)
        throw ToolError(file, line, shown(value) + " is not " + std::string(what));
    return number;
}

bool yesNoSetting(std::string_view value, const std::string& file, int line) {
    if (value == "yes") return true;
    if (value == "no") return false;
    throw ToolError(file, line, shown(value) + " is not \"yes\" or \"no\"");
}

// Only a leading "~/" is replaced: with home /home/me, "~/pw" becomes /home/me/pw, while "~" alone
// or "~other/pw" stays as written. With an empty home the value is kept unchanged too.
fs::path expandHome(std::string_view value, const fs::path& home) {
    if (value.substr(0, 2) == "~/" && !home.empty()) return home / std::string(value.substr(2));
    return fs::path(std::string(value));
}

}  // namespace

// Settings not named in the text keep the defaults of ToolConfig, and a setting given twice takes
// its last value. The first bad line ends the parse with an exception, so no half-read
// configuration is returned.
ToolConfig parseToolConfig(std::string_view text, std::string_view fileName, const fs::path& home) {
    ToolConfig config;
    const TextLines lines = splitLines(text);
    const std::string file(fileName);
    for (std::size_t i = 0; i < lines.lines.size(); ++i) {
        // Messages count lines from 1, the loop from 0. Skipped lines are counted as well, so the
        // number matches what an editor shows.
        const int lineNumber = static_cast<int>(i + 1);
        const std::string_view line = trimBlanks(lines.lines[i]);
        // "#" starts a comment only as the first non-blank character; later in a line it belongs
        // to the value.
        if (line.empty() || line.front() == '#') continue;
        const std::size_t space = line.find_first_of(" \t");
        const std::string_view name = line.substr(0, space);
        // A name without a blank after it gets an empty value. Otherwise the blanks between name
        // and value are trimmed and those inside the value stay: "ftp-directory   my data" gives
        // "my data".
        const std::string value(space == std::string_view::npos ? std::string_view{}
                                                                : trimBlanks(line.substr(space)));
        if (name == "code") {
            config.extras.code = value;
        } else if (name == "email") {
            config.extras.email = value;
        } else if (name == "lowpass-filter") {
            config.extras.lowpassFilter = value;
        } else if (name == "rf-preamp") {
            config.extras.rfPreamp = value;
        } else if (name == "ftp-host") {
            config.ftpHost = value;
        } else if (name == "ftp-port") {
            config.ftpPort = wholeSetting(value, 1, 65535, "a port number", file, lineNumber);
        } else if (name == "ftp-tls") {
            if (value == "none")
                config.ftpSecurity = FtpSecurity::None;
            else if (value == "explicit")
                config.ftpSecurity = FtpSecurity::Explicit;
            else if (value == "implicit")
                config.ftpSecurity = FtpSecurity::Implicit;
            else
                throw ToolError(file, lineNumber,
                                shown(value) + " is not \"none\", \"explicit\" or \"implicit\"");
        } else if (name == "ftp-epsv") {
            config.ftpExtendedPassive = yesNoSetting(value, file, lineNumber);
        } else if (name == "ftp-timeout") {
            config.ftpTimeoutSeconds =
                wholeSetting(value, 1, 3600, "a number of seconds (1 to 3600)", file, lineNumber);
        } else if (name == "ftp-retries") {
            config.ftpRetries =
                wholeSetting(value, 0, 10, "a number of retries (0 to 10)", file, lineNumber);
        } else if (name == "ftp-retry-delay") {
            config.ftpRetryDelaySeconds =
                wholeSetting(value, 0, 3600, "a number of seconds (0 to 3600)", file, lineNumber);
        } else if (name == "ftp-user") {
            config.ftpUser = value;
        } else if (name == "ftp-password-file") {
            config.ftpPasswordFile = expandHome(value, home);
        } else if (name == "ftp-netrc") {
            config.ftpNetrc = expandHome(value, home);
        } else if (name == "ftp-ca-file") {
            // An empty value would look the same as a setting left out, and the certificates would
            // then quietly come from the environment or the system.
            if (value.empty()) throw ToolError(file, lineNumber, "ftp-ca-file needs a file");
            config.ftpCaFile = expandHome(value, home);
        } else if (name == "ftp-directory") {
            config.ftpDirectory = value;
        } else if (name == "ftp-password") {
            // Has its own branch ahead of the unknown settings so that the message can point to
            // the two places a password may come from. The value is left out of the message on
            // purpose, since it may be a real password.
            throw ToolError(file, lineNumber,
                            "no password is kept here: name a file holding it with "
                            "ftp-password-file, or use a netrc entry");
        } else {
            throw ToolError(file, lineNumber, "unknown setting " + shown(name));
        }
    }
    return config;
}

// Splits the text into words first, then walks them entry by entry. The first entry for `host`
// with an acceptable login wins, and a "default" entry is returned only after the whole list has
// been searched. The host must match exactly, upper and lower case included.
std::optional<NetrcEntry> findNetrcEntry(std::string_view netrc, std::string_view host,
                                         std::string_view login) {
    std::vector<std::string> words;
    std::string word;
    for (char c : netrc) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!word.empty()) words.push_back(std::move(word));
            // A moved-from string has an unspecified content, so it is cleared before the next
            // word is collected in it.
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no blank after it when the text does not end in a newline.
    if (!word.empty()) words.push_back(word);

    std::optional<NetrcEntry> fallback;
    // The loop has no step of its own: each path through the body moves `i` forward.
    for (std::size_t i = 0; i < words.size();) {
        bool isDefault = words[i] == "default";
        if (words[i] != "machine" && !isDefault) {
            ++i;
            continue;
        }
        std::string machine;
        if (!isDefault && i + 1 < words.size()) machine = words[i + 1];
        // Steps over "machine" and its host, or over "default" alone. A "machine" that is the last
        // word puts `i` past the end, which the loop conditions below allow for.
        i += isDefault ? 1 : 2;
        NetrcEntry entry;
        // Reads up to the next entry. Keywords are looked for only where a key can stand: "login"
        // and "password" take the following word with them, so a password spelled "default" does
        // not end the entry.
        while (i < words.size() && words[i] != "machine" && words[i] != "default") {
            if (i + 1 < words.size() && words[i] == "login") {
                entry.login = words[i + 1];
                i += 2;
            } else if (i + 1 < words.size() && words[i] == "password") {
                entry.password = words[i + 1];
                i += 2;
            } else {
                // Words that are not understood are stepped over one at a time, as is a "login" or
                // "password" with nothing after it.
                ++i;
            }
        }
        // An entry that names no login suits whichever login was asked for; only a different one
        // rules it out. This applies to the default entry as well.
        if (!login.empty() && !entry.login.empty() && entry.login != login) continue;
        if (!isDefault && machine == host) return entry;
        // The first suitable default is remembered and the search goes on, because a machine entry
        // further down still takes precedence.
        if (isDefault && !fallback) fallback = entry;
    }
    return fallback;
}

// Fills the account in an order that matters: host and user are needed to search the netrc
// entries, and the entry may in turn supply the user. `storeThenRename` is not a setting and keeps
// its default, so a caller wanting it sets it on the result.
FtpAccount ftpAccountOf(const ToolConfig& config, const fs::path& home,
                        const EnvironmentLookup& environment) {
    if (config.ftpHost.empty())
        throw ToolError("", 0, "no FTP server: the configuration has no ftp-host");
    FtpAccount account;
    account.host = config.ftpHost;
    // Port 0 means that none was configured. Implicit TLS then gets 990, while plain and explicit
    // sessions get 21 because both start unencrypted; a configured 2121 is used whatever the
    // security.
    account.port = config.ftpPort != 0                           ? config.ftpPort
                   : config.ftpSecurity == FtpSecurity::Implicit ? 990
                                                                 : 21;
    account.security = config.ftpSecurity;
    account.extendedPassive = config.ftpExtendedPassive;
    account.timeout = std::chrono::seconds(config.ftpTimeoutSeconds);
    account.retries = config.ftpRetries;
    account.retryDelay = std::chrono::seconds(config.ftpRetryDelaySeconds);
    account.user = config.ftpUser;
    account.directory = config.ftpDirectory;
    if (!config.ftpPasswordFile.empty()) {
        // Checked before it is read: a password others can read is no longer the observer's.
        struct stat st {};
        // Mode 0600 passes, while 0640 or 0644 is refused because group or others may read the
        // file.
        if (::stat(config.ftpPasswordFile.c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)))
            throw ToolError(config.ftpPasswordFile.string(), 0,
                            "the password file is readable by others: chmod 600 " +
                                config.ftpPasswordFile.string());
        const TextLines lines = splitLines(readWholeFile(config.ftpPasswordFile));
        // Only the first line counts, and it is used as it stands, without trimming blanks. An
        // empty first line is an error even if text follows it.
        if (lines.lines.empty() || lines.lines.front().empty())
            throw ToolError(config.ftpPasswordFile.string(), 1, "no password in the first line");
        account.password = lines.lines.front();
    } else {
        const fs::path netrc = !config.ftpNetrc.empty() ? config.ftpNetrc : home / ".netrc";
        std::error_code error;
        // The error_code overload keeps a path that cannot be examined from throwing a filesystem
        // error; it counts as not there and gets the message below.
        if (netrc.empty() || !fs::exists(netrc, error)) {
            throw ToolError(netrc.string(), 0,
                            "no password for the FTP server: no such netrc file and no "
                            "ftp-password-file");
        }
        // An empty user matches an entry with any login, whose login is then adopted below. A
        // configured user is kept, and restricts the search to entries that do not name another.
        const auto entry = findNetrcEntry(readWholeFile(netrc), account.host, account.user);
        if (!entry || entry->password.empty())
            throw ToolError(netrc.string(), 0, "no entry with a password for " + account.host);
        if (account.user.empty()) account.user = entry->login;
        account.password = entry->password;
    }
    // Reached with no user when neither the configuration nor the netrc entry names one. A
    // password has been found by then all the same.
    if (account.user.empty()) account.user = "anonymous";
    // Gives an empty path for a variable that is unset or empty, and for a caller that passed no
    // lookup, since calling an empty std::function would throw.
    const auto variable = [&](std::string_view name) -> fs::path {
        if (!environment) return {};
        const auto value = environment(name);
        return value && !value->empty() ? fs::path(*value) : fs::path();
    };
    account.caFile = config.ftpCaFile;
    // The first source that names a file wins: the setting, then CURL_CA_BUNDLE, then
    // SSL_CERT_FILE. The folder is independent of them and may be set along with a file.
    if (account.caFile.empty()) account.caFile = variable("CURL_CA_BUNDLE");
    if (account.caFile.empty()) account.caFile = variable("SSL_CERT_FILE");
    account.caFolder = variable("SSL_CERT_DIR");
    std::error_code error;
    // Checked here so that a mistyped path is reported by name before a connection is tried. A
    // directory in place of the file is refused too.
    if (!account.caFile.empty() && !fs::is_regular_file(account.caFile, error))
        throw ToolError(account.caFile.string(), 0, "no such CA file for FTPS");
    return account;
}

namespace {

// libcurl's global state, set up once for the process.
void initialiseCurl() {
    // A function-local static runs its initialiser once even if several threads arrive together.
    // The result is kept, so after a failure each later session throws the same error instead of
    // trying again.
    static const CURLcode ready = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (ready != CURLE_OK)
        throw ToolError("", 0, std::string("libcurl: ") + curl_easy_strerror(ready));
}

// Failures worth another attempt: the network, not the account or the server's refusal.
bool worthRetrying(CURLcode code) {
    // CURLE_SSL_CONNECT_ERROR is in the list because a broken handshake may be a passing fault. A
    // refused login or a certificate that fails verification goes to the default, as repeating it
    // would give the same answer.
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_FTP_ACCEPT_TIMEOUT:
        case CURLE_FTP_CANT_GET_HOST:
        case CURLE_FTP_WEIRD_PASV_REPLY:
        case CURLE_FTP_WEIRD_227_FORMAT:
        case CURLE_SSL_CONNECT_ERROR:
            return true;
        default:
            return false;
    }
}

std::string escaped(CURL* curl, std::string_view text) {
    // The returned buffer belongs to libcurl and must be released with curl_free, hence the copy
    // into a string.
    char* out = curl_easy_escape(curl, text.data(), static_cast<int>(text.size()));
    if (out == nullptr) throw ToolError("", 0, "libcurl: out of memory");
    std::string result(out);
    curl_free(out);
    return result;
}

// The part of the file not yet handed to libcurl. It views the bytes of the UploadFile, which must
// outlive the transfer.
struct Reading {
    std::string_view rest;
};

// Called by libcurl whenever it wants more data. With 100000 bytes left and a buffer of 65536, it
// hands over 65536, then 34464, then 0, which libcurl takes as the end of the file.
std::size_t readChunk(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* reading = static_cast<Reading*>(user);
    const std::size_t n = std::min(size * count, reading->rest.size());
    std::memcpy(buffer, reading->rest.data(), n);
    reading->rest.remove_prefix(n);
    return n;
}

// The server's replies as they come; commands sent (the password among them) are not kept.
int keepServerReply(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
    // The verbose stream also carries outgoing commands, data and libcurl's own notes. Only
    // incoming header lines, which for FTP are the server's replies, get past this test.
    if (type != CURLINFO_HEADER_IN) return 0;
    std::string line(data, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // Each reply replaces the one before, so after a failure the string holds the last thing the
    // server said.
    if (!line.empty()) *static_cast<std::string*>(user) = line;
    return 0;
}

// Owns one libcurl handle and the buffers that handle points into, so it cannot be copied. It
// keeps a reference to the account, which must outlive it.
class CurlSession {
  public:
    explicit CurlSession(const FtpAccount& account)
        : account_(account), where_(ftpAddress(account)) {
        // The global set-up must come before the first easy handle is made.
        initialiseCurl();
        curl_ = curl_easy_init();
        if (curl_ == nullptr) throw ToolError(where_, 0, "libcurl: cannot start a session");
    }
    ~CurlSession() { curl_easy_cleanup(curl_); }
    CurlSession(const CurlSession&) = delete;
    CurlSession& operator=(const CurlSession&) = delete;

    // One attempt at one file over the session's connection (kept from file to file).
    CURLcode send(const UploadFile& file) {
        // Empty when files are stored directly; otherwise the temporary name, such as "a.txt.part"
        // for "a.txt".
        const std::string storedAs = account_.storeThenRename ? file.remoteName + ".part" : "";
        // Built anew for each attempt, so a retry sends the file from its first byte.
        Reading reading{file.bytes};
        curl_slist* afterwards = nullptr;
        if (account_.storeThenRename) {
            // libcurl runs these commands only after a successful transfer, so a broken one never
            // replaces the file under its final name. RNFR must come right before RNTO. The names
            // are sent raw, as these are FTP commands and not parts of a URL.
            afterwards = curl_slist_append(afterwards, ("RNFR " + storedAs).c_str());
            afterwards = curl_slist_append(afterwards, ("RNTO " + file.remoteName).c_str());
        }
        const long seconds = static_cast<long>(account_.timeout.count());
        const std::string url = urlOf(storedAs.empty() ? file.remoteName : storedAs);
        // Cleared so that a failure cannot be explained with the text of an earlier attempt or
        // file.
        errors_[0] = '\0';
        lastReply_.clear();
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        // Keeps the handle to FTP whatever ends up in the URL.
        curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
        curl_easy_setopt(curl_, CURLOPT_USERNAME, account_.user.c_str());
        curl_easy_setopt(curl_, CURLOPT_PASSWORD, account_.password.c_str());
        curl_easy_setopt(curl_, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl_, CURLOPT_TRANSFERTEXT, 0L);
        curl_easy_setopt(curl_, CURLOPT_READFUNCTION, readChunk);
        curl_easy_setopt(curl_, CURLOPT_READDATA, &reading);
        // Announces the size, so that libcurl can tell a transfer that ended short from a complete
        // one.
        curl_easy_setopt(curl_, CURLOPT_INFILESIZE_LARGE,
                         static_cast<curl_off_t>(file.bytes.size()));
        // Changes to the whole folder with a single CWD instead of one per level. The rename
        // commands then work on plain names in that folder.
        curl_easy_setopt(curl_, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
        curl_easy_setopt(curl_, CURLOPT_FTP_USE_EPSV, account_.extendedPassive ? 1L : 0L);
        // Data connections go to the address of the control connection, not to the one in the PASV
        // reply, which behind address translation is often unreachable.
        curl_easy_setopt(curl_, CURLOPT_FTP_SKIP_PASV_IP, 1L);
        // CURLUSESSL_ALL makes the transfer fail when TLS cannot be had for both login and data,
        // instead of going on in clear text.
        curl_easy_setopt(curl_, CURLOPT_USE_SSL,
                         account_.security == FtpSecurity::None
                             ? static_cast<long>(CURLUSESSL_NONE)
                             : static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(curl_, CURLOPT_POSTQUOTE, afterwards);
        if (!account_.caFile.empty())
            curl_easy_setopt(curl_, CURLOPT_CAINFO, account_.caFile.c_str());
        if (!account_.caFolder.empty())
            curl_easy_setopt(curl_, CURLOPT_CAPATH, account_.caFolder.c_str());
        curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, seconds);
        curl_easy_setopt(curl_, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
        // A transfer that stalls below one byte a second for the timeout is given up.
        curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, seconds);
        // Keeps libcurl from using signals for its timeouts, which would be unsafe in a process
        // with several threads.
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errors_);
        // The debug function is called only in verbose mode. With the function installed, the
        // trace goes there and not to standard error.
        curl_easy_setopt(curl_, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(curl_, CURLOPT_DEBUGFUNCTION, keepServerReply);
        curl_easy_setopt(curl_, CURLOPT_DEBUGDATA, &lastReply_);
        const CURLcode code = curl_easy_perform(curl_);
        // The handle stores the list's pointer, not a copy, so it is taken off before the list is
        // freed.
        curl_easy_setopt(curl_, CURLOPT_POSTQUOTE, nullptr);
        curl_slist_free_all(afterwards);
        return code;
    }

    // Builds the message from the state left by the last send, so it must be called before another
    // one starts. It never returns, which ftpUpload's loop relies on.
    [[noreturn]] void fail(CURLcode code, const UploadFile& file) const {
        std::string what;
        if (code == CURLE_COULDNT_CONNECT)
            what = "cannot connect";
        else if (code == CURLE_LOGIN_DENIED)
            what = "the login was refused";
        else if (code == CURLE_OPERATION_TIMEDOUT)
            what = "timed out sending " + file.remoteName;
        else if (code == CURLE_USE_SSL_FAILED)
            what = "the server offers no TLS (FTPS)";
        else if (code == CURLE_PEER_FAILED_VERIFICATION)
            what =
                "the server's certificate is not trusted (ftp-ca-file names the CA that "
                "signed it)";
        else
            what = "sending " + file.remoteName;
        // For a refused login the server's own words say the most, so they replace libcurl's text.
        // Other failures give libcurl's detail, or its general text for the code if the buffer is
        // empty, and then the last reply.
        if (code == CURLE_LOGIN_DENIED && !lastReply_.empty()) {
            what += ": " + lastReply_;
        } else {
            what += std::string(": ") + (errors_[0] != '\0' ? errors_ : curl_easy_strerror(code));
            if (!lastReply_.empty()) what += "; the server said " + shown(lastReply_);
        }
        throw ToolError(where_, 0, what);
    }

    const std::string& where() const { return where_; }

  private:
    // The folder's parts escaped one by one; an absolute folder keeps its leading "/".
    std::string urlOf(const std::string& name) const {
        std::string path;
        std::string_view folder = account_.directory;
        if (!folder.empty() && folder.front() == '/') {
            path += "%2F";
            folder.remove_prefix(1);
        }
        while (!folder.empty()) {
            const std::size_t slash = folder.find('/');
            const std::string_view part = folder.substr(0, slash);
            // Empty parts are skipped, so "a//b" and "a/b/" give the same path as "a/b". The
            // slashes are added after escaping, as an escaped one would no longer separate
            // folders.
            if (!part.empty()) path += escaped(curl_, part) + "/";
            if (slash == std::string_view::npos) break;
            folder.remove_prefix(slash + 1);
        }
        return where_ + "/" + path + escaped(curl_, name);
    }

    const FtpAccount& account_;
    std::string where_;
    CURL* curl_ = nullptr;
    char errors_[CURL_ERROR_SIZE] = {};
    std::string lastReply_;
};

}  // namespace

std::string ftpAddress(const FtpAccount& account) {
    const std::string& host = account.host;
    return std::string(account.security == FtpSecurity::Implicit ? "ftps" : "ftp") + "://" +
           (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
           std::to_string(account.port);
}

// For display only: the folder is not escaped and its leading slashes are dropped, so "/data" and
// "data" read the same. The transfer itself uses CurlSession::urlOf, which keeps them apart.
std::string ftpUrl(const FtpAccount& account) {
    std::string_view folder = account.directory;
    while (!folder.empty() && folder.front() == '/') folder.remove_prefix(1);
    return ftpAddress(account) + "/" + std::string(folder);
}

// Sends the files in order and stops at the first that fails for good; those already sent stay on
// the server. An empty list opens no connection, though the session is still set up.
void ftpUpload(const FtpAccount& account, const std::vector<UploadFile>& files) {
    CurlSession session(account);
    for (const UploadFile& file : files) {
        // Attempts are counted anew for each file. With 2 retries, attempts 0, 1 and 2 are made,
        // and a failure of the third is reported.
        for (int attempt = 0;; ++attempt) {
            const CURLcode code = session.send(file);
            if (code == CURLE_OK) break;
            if (!worthRetrying(code) || attempt >= account.retries) session.fail(code, file);
            std::this_thread::sleep_for(account.retryDelay);
        }
    }
}

}  // namespace pk7::tools
