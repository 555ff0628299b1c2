// A local FTP server over explicit TLS with a private CA, for the tests of the upload: the
// pyftpdlib server of ftps_server.py under Debian's Python, on a free port of 127.0.0.1,
// ended with the object.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace pk7::test {

class FtpsServer {
  public:
    // Serves `root` to one account; the CA and the server's certificate are made in `folder`
    // (which must exist), with the server's messages in folder/server.log.
    FtpsServer(const std::filesystem::path& script, const std::filesystem::path& root,
               const std::filesystem::path& folder, const std::string& user,
               const std::string& password);
    ~FtpsServer();
    FtpsServer(const FtpsServer&) = delete;
    FtpsServer& operator=(const FtpsServer&) = delete;

    int port() const { return port_; }  // 0 when the server did not start (see log())
    std::filesystem::path caFile() const { return folder_ / "ca.pem"; }
    std::string log() const;

  private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int input_ = -1;  // the server's standard input: closing it ends the server
    int port_ = 0;
};

}  // namespace pk7::test
