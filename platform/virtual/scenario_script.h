// Scenario scripts: the virtual PC driven from a text file, one event a line.
//
//   start 2004-01-31 23:50:00        virtual clock start (first line; default 2004-01-05 14:00:00)
//   at +5s key F2                    +N s (N may have a fraction) or +N ms after the start
//   at 23:55:00 key Alt+X            a time of day: next occurrence at or after the previous event
//   at 2004-02-01 00:10:00 key Esc   a full date and time
//   at +1s type "abcd"               one key per character (UTF-8 in the file, code page 437 out)
//   at +1s key code 19               one raw byte
//   at +1s mouse 200 30              move the pointer, no button
//   at +1s click 200 30              left button for exactly one mouse reading
//   at +1s down 200 30 1             hold buttons (word 1) until the next mouse event
//   at +1s screenshot shots/a.png    the screen as a PNG, relative to the script's folder
//   at +1s end                       switch the PC off at once
//
// `#` starts a comment (outside a quoted string; `key #` names the # key). The parser is pure
// and total: any input gives a scenario or the first malformed line with its reason.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/virtual/virtual_pc.h"

namespace pk7 {

struct ScenarioEvent {
    enum class Kind { Keys, Mouse, Click, Down, Screenshot, End };
    Kind kind = Kind::Keys;
    VirtualTimeUs at = 0;
    int line = 0;
    std::string bytes;  // Keys: code page 437 bytes, one key each (extended keys are 0, scan)
    int x = 0, y = 0, buttons = 0;
    std::string path;  // Screenshot: as written in the script
};

struct Scenario {
    CivilDateTime start{};
    std::vector<ScenarioEvent> events;  // in the order of the file
};

struct ScenarioParse {
    Scenario scenario;
    int errorLine = 0;  // 0: no error
    std::string error;
    bool ok() const { return errorLine == 0; }
};

ScenarioParse parseScenario(std::string_view text);

// The text of a script file, or nothing with the reason in `error` (a folder, an unreadable
// file, one larger than any script needs). A pipe is read to its end like a file.
inline constexpr std::size_t MAX_SCENARIO_BYTES = 16 << 20;
std::optional<std::string> readScenarioFile(const std::filesystem::path& path, std::string& error);

// The bytes of a key name of the scenario grammar ("F2" -> 0, 60; "a" -> 97; "Alt+X" -> 0, 45),
// empty when the name is not one.
std::string scenarioKeyBytes(std::string_view name);

}  // namespace pk7
