// What the station and its tools share about the RMOB upload: where the tools' configuration
// lies, the observer code the files are named after, and the stamp of the last upload, which
// pk7-rmob writes and the web pages read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host_options.h"

namespace pk7 {

// $XDG_CONFIG_HOME/pelkorv7/rmob.conf, else ~/.config/pelkorv7/rmob.conf; empty without a home.
std::filesystem::path rmobConfigPath(const EnvironmentLookup& env);

// The value of the "code" line of an rmob.conf text; none when it has none.
std::optional<std::string> configuredObserverCode(std::string_view configText);

// The code a station without one is named after: the observer's name, every character but
// ASCII letters, digits and "-" turned into "_".
std::string codeFromName(std::string_view name);

// $XDG_STATE_HOME/pelkorv7/last-upload, else ~/.local/state/pelkorv7/last-upload; empty
// without a home. It holds the Unix time (UTC seconds) of the last upload that went through.
std::filesystem::path uploadStampPath(const EnvironmentLookup& env);

// The stamp's time; none when the file is missing or holds no time.
std::optional<std::int64_t> readUploadStamp(const std::filesystem::path& path);

// Writes the stamp atomically (the folder made first); false when it could not be written.
bool writeUploadStamp(const std::filesystem::path& path, std::int64_t unixSeconds);

}  // namespace pk7
