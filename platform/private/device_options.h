// The options of a port device, "NAME,option,option", shared by the serial device and the
// software interface boxes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pk7 {

// `text` without the spaces and tabs at its ends.
std::string_view trimmedSpaces(std::string_view text);

// "NAME,option,option": the options are the trailing items `isOption` accepts, the name what
// comes before them (so a device name or a file path may hold commas of its own).
struct NamedOptions {
    std::string_view name;
    std::vector<std::string_view> options;  // in the order given, spaces trimmed
};
NamedOptions splitTrailingOptions(std::string_view text, bool (*isOption)(std::string_view item));

// The value of "read=MICROSECONDS" (0.001 to 1000000), or nothing with the reason in `error`.
bool parseReadTimeUs(std::string_view value, double& readUs, std::string& error);
// The time of one read of `readUs` microseconds, in whole nanoseconds (1 at the least).
std::int64_t readNsOf(double readUs);

}  // namespace pk7
