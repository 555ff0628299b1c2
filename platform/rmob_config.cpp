/*
 * Finds the files the RMOB upload shares, reads the observer code from configuration text, and
 * reads and writes the stamp of the last upload. The stamp is one line of decimal seconds, and
 * readUploadStamp takes back what writeUploadStamp writes. Input that does not parse gives an
 * empty optional, not an error.
 */
#include "platform/rmob_config.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/drive_c.h"

namespace pk7 {

namespace fs = std::filesystem;

namespace {

std::string_view trimmedBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

fs::path rmobConfigPath(const EnvironmentLookup& env) {
    return xdgStationPath(env, "XDG_CONFIG_HOME", ".config", "rmob.conf");
}

std::optional<std::string> configuredObserverCode(std::string_view text) {
    std::optional<std::string> code;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmedBlanks(text.substr(0, end));
        // The line is cut off before any test, so the `continue` below moves on to the next line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::size_t space = line.find_first_of(" \t");
        // The whole first word must match: "codes AB" is passed over, and so is "code" with
        // nothing after it.
        if (line.substr(0, space) != "code" || space == std::string_view::npos) continue;
        const std::string_view value = trimmedBlanks(line.substr(space));
        // A later "code" line replaces an earlier one, but one without a value leaves it standing.
        if (!value.empty()) code = std::string(value);
    }
    return code;
}

std::string codeFromName(std::string_view name) {
    std::string code;
    for (char c : name) {
        const bool plain =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        // The work is by byte, so a letter of two UTF-8 bytes becomes two underscores.
        code += plain ? c : '_';
    }
    return code;
}

fs::path uploadStampPath(const EnvironmentLookup& env) {
    return xdgStationPath(env, "XDG_STATE_HOME", ".local/state", "last-upload");
}

std::optional<std::int64_t> readUploadStamp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(32, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than 32 bytes sets the stream's fail state, so gcount, not the state, tells
    // how much was read.
    text.resize(static_cast<std::size_t>(in.gcount()));
    const std::string_view digits =
        trimmedBlanks(std::string_view(text).substr(0, text.find('\n')));
    std::int64_t seconds = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
        seconds < 0)
        return std::nullopt;
    return seconds;
}

bool writeUploadStamp(const fs::path& path, std::int64_t unixSeconds) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    // The folder's error code is not looked at: the result of replaceFile alone decides.
    return replaceFile(path, std::to_string(unixSeconds) + "\n", 0644, true) == 0;
}

}  // namespace pk7
