// The distribution archive files.zip: the main program and the first copies of the files it
// reads at its first start and never creates itself.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pk7 {

// The settings file of a station that has chosen nothing yet: language and port dialogs.
std::string firstSettingsFile();
// The observer file of a station without an observer: 40 lines, keys on odd lines, every value
// empty but the observing method, so the observer form comes up.
std::string firstObserverFile();

struct ArchiveEntry {
    std::string name;
    std::string bytes;
    bool executable = false;
};

// Writes the archive in one piece (a new file renamed into place). Throws std::runtime_error.
void writeZipArchive(const std::filesystem::path& zipPath,
                     const std::vector<ArchiveEntry>& entries);

// files.zip: "Pelkorv7" (the main program), "PK7.CFG", "OBSERVER.CFG" and the empty day marker
// "sauve".
std::vector<ArchiveEntry> distributionEntries(const std::filesystem::path& mainProgram);

}  // namespace pk7
