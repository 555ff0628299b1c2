// pkunzip: unpacks a zip archive into a directory of drive C. Every entry lands inside drive
// C or nothing at all is written; each file is replaced atomically.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive_c.h"

namespace pk7::command {

// What an archive may unpack to: past any of these it is refused before a byte is written.
struct UnpackLimits {
    std::uint64_t entryBytes = 256ull << 20;
    std::uint64_t totalBytes = 512ull << 20;
    // Unpacked size over packed size, for entries larger than `ratioFromBytes`: a legitimate
    // file packs a few times smaller, a crafted one a thousand times.
    std::uint64_t ratio = 100;
    std::uint64_t ratioFromBytes = 1ull << 20;
};

struct UnpackOptions {
    // A file that exists already is replaced without asking; otherwise the observer is asked
    // (when `answers` is a terminal) and the file is kept unless the answer is yes.
    bool overwrite = false;
    std::istream* answers = nullptr;
    bool answersInteractive = false;
    UnpackLimits limits;
    // The caller holds the drive C lock already (pk7-setup, for the whole set-up).
    bool driveLockHeld = false;
};

// The components of a zip entry name, or nullopt for a name that is empty, absolute, carries a
// drive, climbs with "..", or holds control characters.
std::optional<std::vector<std::string>> entryComponents(std::string_view name);

// Unpacks `archive` (a host path; `archiveName` is how the user named it) into the existing or
// new drive C directory `targetDirectory` (absolute, e.g. "\PELKORV7"), holding the drive C
// lock meanwhile (a station running there refuses it). Returns 0 when every entry was unpacked
// or deliberately kept, else 1 after saying why on `err`.
int unpackArchive(DriveC& drive, const std::filesystem::path& archive, std::string_view archiveName,
                  const std::string& targetDirectory, const UnpackOptions& options,
                  std::ostream& out, std::ostream& err);
// The same for the entries named in `only` (case-blind; empty: all). A name no entry has is
// refused before anything is written.
int unpackArchive(DriveC& drive, const std::filesystem::path& archive, std::string_view archiveName,
                  const std::string& targetDirectory, const UnpackOptions& options,
                  const std::vector<std::string>& only, std::ostream& out, std::ostream& err);

}  // namespace pk7::command
