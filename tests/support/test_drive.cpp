/*
 * Gives each test a temporary drive C of its own, removed with the object, and reads and writes
 * its files as raw bytes so that CR LF survives unchanged. Free helpers split and join CR LF lines
 * and read the switch for updating golden files.
 */
#include "tests/support/test_drive.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace pk7::test {

TestDrive::TestDrive(bool withTree) {
    std::random_device device;
    auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // create_directory returns false for a name already taken, so another drive's folder is
        // never shared and the next number is tried; other errors throw at once.
        auto candidate = base / ("pk7-drive-" + std::to_string(device()));
        // Drive C sits alone in a private folder, so what a test finds beside it is its own.
        if (std::filesystem::create_directory(candidate)) {
            root_ = candidate / "drive_c";
            std::filesystem::create_directory(root_);
            break;
        }
    }
    if (root_.empty()) throw std::runtime_error("cannot create a temporary drive C");
    if (withTree) {
        for (const char* dir : {"sta", "sht", "rmob", "raw", "ndx"})
            std::filesystem::create_directories(root_ / "pelkorv7" / "datas" / dir);
    }
}

// Removes the private folder around drive_c too. The error_code overload keeps a failed removal
// from throwing out of the destructor.
TestDrive::~TestDrive() {
    std::error_code ec;
    std::filesystem::remove_all(root_.parent_path(), ec);
}

void TestDrive::write(std::string_view relative, std::string_view bytes) const {
    auto path = host(relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Throws for a file that cannot be opened, so a missing file is not mistaken for an empty one;
// readHostFile() returns an empty string for both.
std::string TestDrive::read(std::string_view relative) const {
    std::ifstream in(host(relative), std::ios::binary);
    if (!in) throw std::runtime_error("missing test file " + std::string(relative));
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool goldenUpdateAsked() {
    const char* update = std::getenv("PK7_UPDATE_GOLDEN");
    return update != nullptr && std::string_view(update) == "1";
}

std::string readHostFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// A closing CR LF adds no empty last line, but an empty line between others is kept: "a\r\n\r\nb"
// gives "a", "" and "b". A lone LF stays inside its line.
std::vector<std::string> splitCrlf(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string crlfLines(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (auto line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

}  // namespace pk7::test
