/*
 * Builds the distribution's files in memory and writes them to a zip archive with fixed times and
 * Unix modes. Entry contents stay in the caller's list until the archive is closed. Failures to
 * open the program or to build the archive are thrown as runtime_error.
 */
#include "install/dist/distribution.h"
#include "files/observer_layout.h"

#include <sys/stat.h>
#include <zip.h>

#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pk7 {

namespace {

// A fixed date in the archive keeps it the same from one build to the next.
constexpr time_t ARCHIVE_TIME = 1072915200;  // 2004-01-01 00:00:00 UT

std::string readWhole(const std::filesystem::path& path) {
    // Binary mode keeps the program's bytes unchanged; an empty file gives an empty string.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

std::string firstSettingsFile() {
    return "*\r\n";
}

std::string firstObserverFile() {
    std::string text;
    // Every value empty, so the first start opens the observer form; the method line is fixed.
    for (const auto& entry : observer_layout::ENTRIES) {
        // Each entry becomes two CRLF lines, the key and then its value. The second line is blank
        // unless the entry has no value member, in which case it holds the fixed method.
        text += entry.key;
        text += "\r\n";
        if (!entry.value) text += observer_layout::OBSERVING_METHOD;
        text += "\r\n";
    }
    return text;
}

void writeZipArchive(const std::filesystem::path& zipPath,
                     const std::vector<ArchiveEntry>& entries) {
    int error = 0;
    zip_t* zip = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (zip == nullptr) throw std::runtime_error("cannot create " + zipPath.string());
    auto fail = [&](const std::string& what) {
        // The message is copied before the discard because zip_strerror reads from the handle.
        // This throws, so callers need no return after it.
        std::string message = what + ": " + zip_strerror(zip);
        zip_discard(zip);
        throw std::runtime_error(message);
    };
    for (const auto& entry : entries) {
        // The final 0 leaves the buffer with the caller; libzip does not free it.
        zip_source_t* source = zip_source_buffer(zip, entry.bytes.data(), entry.bytes.size(), 0);
        if (source == nullptr) fail("cannot add " + entry.name);
        zip_int64_t index = zip_file_add(zip, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive owns the source only after a successful add, so it is freed here alone.
            zip_source_free(source);
            fail("cannot add " + entry.name);
        }
        const auto i = static_cast<zip_uint64_t>(index);
        // The mode goes into the upper 16 bits, where unpackArchive reads it: 0100755 becomes
        // 0x81ED0000.
        const zip_uint32_t mode = S_IFREG | (entry.executable ? 0755u : 0644u);
        if (zip_file_set_external_attributes(zip, i, 0, ZIP_OPSYS_UNIX, mode << 16) != 0 ||
            zip_file_set_mtime(zip, i, ARCHIVE_TIME, 0) != 0)
            fail("cannot describe " + entry.name);
    }
    // The buffers must live until the archive is written, which zip_close does.
    if (zip_close(zip) != 0) fail("cannot write " + zipPath.string());
}

std::vector<ArchiveEntry> distributionEntries(const std::filesystem::path& mainProgram) {
    return {
        {"Pelkorv7", readWhole(mainProgram), true},
        {"PK7.CFG", firstSettingsFile(), false},
        {"OBSERVER.CFG", firstObserverFile(), false},
        {"sauve", "", false},
    };
}

}  // namespace pk7
