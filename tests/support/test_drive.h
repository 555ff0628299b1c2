// A fresh drive C in a temporary folder, with the station's directory tree, removed at the end.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pk7::test {

class TestDrive {
  public:
    // `withTree`: create c:\pelkorv7\datas\{sta,sht,rmob,raw,ndx}.
    explicit TestDrive(bool withTree = true);
    ~TestDrive();
    TestDrive(const TestDrive&) = delete;
    TestDrive& operator=(const TestDrive&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // Host path of a path relative to drive C, e.g. "pelkorv7/PK7.CFG".
    std::filesystem::path host(std::string_view relative) const { return root_ / relative; }
    void write(std::string_view relative, std::string_view bytes) const;
    std::string read(std::string_view relative) const;
    bool exists(std::string_view relative) const { return std::filesystem::exists(host(relative)); }

  private:
    std::filesystem::path root_;
};

// The bytes of a host file; empty when it is missing.
std::string readHostFile(const std::filesystem::path& path);

// PK7_UPDATE_GOLDEN=1 in the environment: the tests write their golden files and pictures
// instead of comparing with them.
bool goldenUpdateAsked();

// Lines joined with CR LF after each, as the station's text files are written.
std::string crlfLines(std::initializer_list<std::string_view> lines);

// The lines of a text, each ended by CR LF; text after the last CR LF is a last line of its own.
std::vector<std::string> splitCrlf(std::string_view text);

}  // namespace pk7::test
