// The record of the time without signal, one file a day beside the count files:
// c:\pelkorv7\datas\nosig\DDMMYYYY.nsg, 24 lines with CR LF, hour 0 first, each the hour, ";"
// and the seconds of that hour in which the station ran but its box gave no signal (a scan
// whose mean level was 0: no box, a cable off, a device unplugged, a stream stalled):
//   0;0
//   ...
//   3;3600
//   ...
//   23;0
// Shared by the station, which adds to it, and the station tools, which read it.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>

namespace pk7::no_signal {

inline constexpr const char* FOLDER = "c:\\pelkorv7\\datas\\nosig\\";
inline constexpr const char* DIRECTORY = "c:\\pelkorv7\\datas\\nosig";
inline constexpr const char* HOST_FOLDER = "pelkorv7/datas/nosig";  // under drive C
inline constexpr const char* EXTENSION = ".nsg";
inline constexpr int SECONDS_PER_HOUR = 3600;
// An hour with more than this without signal is published as not counted.
inline constexpr int MOSTLY_WITHOUT_SIGNAL_SECONDS = SECONDS_PER_HOUR / 2;

using DaySeconds = std::array<int, 24>;

// The seconds of each hour; a line that is missing or not "h;seconds" reads as 0, a value
// past an hour as a whole hour.
inline DaySeconds parse(std::string_view text) {
    DaySeconds seconds{};
    for (int hour = 0; hour < 24 && !text.empty(); ++hour) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string prefix = std::to_string(hour) + ";";
        if (!line.starts_with(prefix)) continue;
        line.remove_prefix(prefix.size());
        int value = 0;
        auto [at, error] = std::from_chars(line.data(), line.data() + line.size(), value);
        if (error == std::errc::result_out_of_range && !line.empty() && line.front() != '-')
            value = SECONDS_PER_HOUR;
        else if (error != std::errc{} || at != line.data() + line.size() || value < 0)
            continue;
        seconds[static_cast<std::size_t>(hour)] = std::min(value, SECONDS_PER_HOUR);
    }
    return seconds;
}

inline std::string format(const DaySeconds& seconds) {
    std::string text;
    for (int hour = 0; hour < 24; ++hour)
        text += std::to_string(hour) + ";" +
                std::to_string(seconds[static_cast<std::size_t>(hour)]) + "\r\n";
    return text;
}

}  // namespace pk7::no_signal
