/*
 * Turns the command line and host.conf into one HostOptions value, and writes the usage, help and
 * version texts. Both parsers look a name up in the OPTIONS table and hand its value to
 * applyOption, which checks it and fills the matching field. loadHostOptions parses the command
 * line first, then the file, merges the two field by field and last makes the paths absolute.
 * Errors travel as text: an empty string means success, and the first error ends the parse. An
 * empty optional field means that a source did not set it, and the merge depends on that.
 */
#include "platform/host_options.h"

#include <algorithm>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/port_factory.h"
#include "platform/private/decimal_digits.h"

namespace pk7 {

namespace fs = std::filesystem;

namespace {

// Com1 to Com4 must stay consecutive and in this order, because applyOption subtracts Com1 to get
// an array index. A new option also needs a row in OPTIONS, a case in applyOption and a line in
// mergeOptions, without which its command-line value would be lost.
enum class OptionId {
    DriveC,
    Com1,
    Com2,
    Com3,
    Com4,
    Scale,
    Headless,
    Window,
    Script,
    Screenshot,
    Clock,
    Http,
    Mqtt,
    MqttUser,
    MqttPasswordFile,
    MqttTlsCaFile,
    MqttTopic,
    Help,
    Version,
    ListAudio,
    Quiet,
    Events,
    NoEvents
};

// valueName does two jobs: the help prints it, and parseCommandLine takes the next argument as the
// value only when it is not empty.
struct OptionSpec {
    OptionId id;
    std::string_view name;       // without the leading "--"
    std::string_view valueName;  // empty: a flag without a value
    std::string_view help;
    bool inConfigFile;  // --help and --version would stop every run from the file
};

// The row order is the order of the lines in the help and of the entries in the usage line. Lookup
// takes the first row with a matching name, so names have to be unique.
constexpr OptionSpec OPTIONS[] = {
    {.id = OptionId::DriveC,
     .name = "drive-c",
     .valueName = "DIR",
     .help = "host folder that is drive C (default ~/.local/share/pelkorv7/drive_c)",
     .inConfigFile = true},
    {.id = OptionId::Com1,
     .name = "com1",
     .valueName = "DEVICE",
     .help = "what stands behind COM1, one of the devices below (default /dev/ttyS0)",
     .inConfigFile = true},
    {.id = OptionId::Com2,
     .name = "com2",
     .valueName = "DEVICE",
     .help = "the same for COM2 (default /dev/ttyS1)",
     .inConfigFile = true},
    {.id = OptionId::Com3,
     .name = "com3",
     .valueName = "DEVICE",
     .help = "the same for COM3 (default /dev/ttyS2)",
     .inConfigFile = true},
    {.id = OptionId::Com4,
     .name = "com4",
     .valueName = "DEVICE",
     .help = "the same for COM4 (default /dev/ttyS3)",
     .inConfigFile = true},
    {.id = OptionId::Scale,
     .name = "scale",
     .valueName = "N",
     .help = "window scale, a whole number 1-16 (default: the largest that fits)",
     .inConfigFile = true},
    {.id = OptionId::Headless,
     .name = "headless",
     .valueName = "",
     .help = "run without a window (an unattended station)",
     .inConfigFile = true},
    {.id = OptionId::Window,
     .name = "window",
     .valueName = "",
     .help = "show the screen in a window (also for a scenario script)",
     .inConfigFile = true},
    {.id = OptionId::Script,
     .name = "script",
     .valueName = "FILE",
     .help = "run on the virtual PC, driven by a scenario script",
     .inConfigFile = true},
    {.id = OptionId::Screenshot,
     .name = "screenshot",
     .valueName = "FILE",
     .help = "write the screen as a PNG file at exit",
     .inConfigFile = true},
    {.id = OptionId::Clock,
     .name = "clock",
     .valueName = "utc|local",
     .help = "the PC clock runs on universal time (default) or on the host's local time",
     .inConfigFile = true},
    {.id = OptionId::Http,
     .name = "http",
     .valueName = "[ADDR:]PORT|off",
     .help = "serve read-only web pages of the station on PORT (0: any free one); ADDR "
             "127.0.0.1 unless given (0.0.0.0 lets other machines see it); off: none",
     .inConfigFile = true},
    {.id = OptionId::Mqtt,
     .name = "mqtt",
     .valueName = "HOST[:PORT]",
     .help = "publish each echo, each closed hour and the station's state to the MQTT broker at "
             "HOST (PORT 1883, 8883 with TLS)",
     .inConfigFile = true},
    {.id = OptionId::MqttUser,
     .name = "mqtt-user",
     .valueName = "NAME",
     .help = "the login at the MQTT broker",
     .inConfigFile = true},
    {.id = OptionId::MqttPasswordFile,
     .name = "mqtt-password-file",
     .valueName = "FILE",
     .help = "the login's password, the first line of FILE (readable by its owner alone)",
     .inConfigFile = true},
    {.id = OptionId::MqttTlsCaFile,
     .name = "mqtt-tls-ca-file",
     .valueName = "FILE",
     .help = "talk to the MQTT broker over TLS, its certificate checked against the CA in FILE",
     .inConfigFile = true},
    {.id = OptionId::MqttTopic,
     .name = "mqtt-topic",
     .valueName = "TOPIC",
     .help = "the topic the MQTT messages go under (default pelkorv7/<observer code>)",
     .inConfigFile = true},
    {.id = OptionId::Help,
     .name = "help",
     .valueName = "",
     .help = "list the options and exit",
     .inConfigFile = false},
    {.id = OptionId::Version,
     .name = "version",
     .valueName = "",
     .help = "print the version and exit",
     .inConfigFile = false},
    {.id = OptionId::ListAudio,
     .name = "list-audio",
     .valueName = "",
     .help = "list the sound capture devices a COM port can take as audio:DEVICE, and exit",
     .inConfigFile = false},
    {.id = OptionId::Quiet,
     .name = "quiet",
     .valueName = "",
     .help = "no progress lines on standard error (a live station writes them for its journal)",
     .inConfigFile = true},
    {.id = OptionId::Events,
     .name = "events",
     .valueName = "on|off",
     .help = "keep each counted echo in the event record DATAS\\EVENTS\\EVENTS.DB (default on)",
     .inConfigFile = true},
    {.id = OptionId::NoEvents,
     .name = "no-events",
     .valueName = "",
     .help = "keep no event record (the same as events off)",
     .inConfigFile = true},
};

// Only the exact name matches: no abbreviations, no other letter case, and the caller has to strip
// the leading "--". The result points into the constant table, so it stays valid for the whole
// run; null means an unknown option.
const OptionSpec* findOption(std::string_view name) {
    for (const auto& entry : OPTIONS)
        if (entry.name == name) return &entry;
    return nullptr;
}

// Only "~" alone or a leading "~/" is expanded; "~name/x" stays as it is, and so does everything
// when `home` is empty.
fs::path expandHome(std::string_view value, const fs::path& home) {
    // The slash is cut off together with the tilde: "~/data" gives "data". Left in, "/data" would
    // be an absolute path, and the path operator / would then drop `home`.
    if (!home.empty() && (value == "~" || value.starts_with("~/")))
        return home / std::string(value.substr(value.size() > 1 ? 2 : 1));
    return fs::path(std::string(value));
}

// Applies one option to `options`; returns the reason when the value is not acceptable.
std::string applyOption(HostOptions& options, const OptionSpec& entry, std::string_view value,
                        const fs::path& home) {
    // Both sources pass an empty value for an option written without one, so these two checks
    // serve the command line and the file alike.
    const bool needsValue = !entry.valueName.empty();
    if (needsValue && value.empty())
        return "--" + std::string(entry.name) + " needs a value (" + std::string(entry.valueName) +
               ")";
    // "--headless=" passes as the plain flag, since its value is empty, while "--headless=yes" is
    // refused.
    if (!needsValue && !value.empty()) return "--" + std::string(entry.name) + " takes no value";
    switch (entry.id) {
        case OptionId::DriveC:
            options.driveC = expandHome(value, home);
            break;
        case OptionId::Com1:
        case OptionId::Com2:
        case OptionId::Com3:
        case OptionId::Com4:
            // The distance from Com1 is the array index: Com3 - Com1 = 2, the third port. The
            // device text is stored unchecked here.
            options.comDevices[static_cast<int>(entry.id) - static_cast<int>(OptionId::Com1)] =
                std::string(value);
            break;
        case OptionId::Scale:
            options.scale = parseDigits(value, 2, 1, 16);
            if (!options.scale) return "--scale takes a whole number from 1 to 16";
            break;
        case OptionId::Headless:
            // --headless and --window write the same field, so within one source the later of the
            // two wins.
            options.showWindow = false;
            break;
        case OptionId::Window:
            options.showWindow = true;
            break;
        case OptionId::Script:
            options.script = expandHome(value, home);
            break;
        case OptionId::Screenshot:
            options.screenshot = expandHome(value, home);
            break;
        case OptionId::Clock:
            if (value == "utc") {
                options.clock = ClockZone::Universal;
            } else if (value == "local") {
                options.clock = ClockZone::Local;
            } else {
                return "--clock takes utc or local";
            }
            break;
        case OptionId::Http: {
            // Each --http sets both fields, so the last one in a source decides: "off" clears an
            // endpoint given earlier, and an endpoint given after "off" turns the server on again.
            options.httpOff = value == "off";
            if (options.httpOff) {
                options.http.reset();
                break;
            }
            std::string reason;
            options.http = parseHttpEndpoint(value, reason);
            // The reason must not be empty here, because the caller would take an empty one for
            // success; parseHttpEndpoint fills it on each path that returns nothing.
            if (!options.http) return reason;
            break;
        }
        case OptionId::Mqtt: {
            std::string reason;
            options.mqtt = parseBrokerAddress(value, reason);
            if (!options.mqtt) return reason;
            break;
        }
        case OptionId::MqttUser:
            options.mqttUser = std::string(value);
            break;
        case OptionId::MqttPasswordFile:
            options.mqttPasswordFile = expandHome(value, home);
            break;
        case OptionId::MqttTlsCaFile:
            options.mqttTlsCaFile = expandHome(value, home);
            break;
        case OptionId::MqttTopic:
            // The topic is checked before it is stored, so a refused one leaves the field as it
            // was.
            if (auto reason = topicRootProblem(value); !reason.empty()) return reason;
            options.mqttTopic = std::string(value);
            break;
        case OptionId::Help:
            options.help = true;
            break;
        case OptionId::Version:
            options.version = true;
            break;
        case OptionId::ListAudio:
            options.listAudio = true;
            break;
        case OptionId::Quiet:
            options.quiet = true;
            break;
        case OptionId::Events:
            if (value == "on") {
                options.events = true;
            } else if (value == "off") {
                options.events = false;
            } else {
                return "--events takes on or off";
            }
            break;
        case OptionId::NoEvents:
            // Shares its field with --events, so the later of the two wins within one source, and
            // "--events on" on the command line overrides "no-events" in the file.
            options.events = false;
            break;
    }
    return {};
}

// Removing '\r' as well lets a file with CRLF line ends parse the same as one with plain newlines.
std::string_view trimRight(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string_view trimLeft(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

}  // namespace

fs::path xdgStationPath(const EnvironmentLookup& env, std::string_view variable,
                        std::string_view fallbackUnderHome, std::string_view name) {
    // An unset, empty or relative variable falls through to HOME; without a usable HOME the result
    // is an empty path, which callers have to test for.
    fs::path base;
    // A relative XDG value is to be ignored, as the base directory rules say.
    if (auto value = env(variable); value && !value->empty() && (*value)[0] == '/') {
        base = fs::path(*value);
    } else if (auto home = env("HOME"); home && !home->empty()) {
        base = fs::path(*home) / fallbackUnderHome;
    } else {
        return {};
    }
    // With XDG_CONFIG_HOME=/srv/conf and the name host.conf this gives
    // /srv/conf/pelkorv7/host.conf.
    return base / "pelkorv7" / name;
}

// Arguments are taken from left to right, and an option given twice keeps its last value. After an
// error the options hold only what came before it, so callers test ok() first.
ParsedOptions parseCommandLine(std::span<const std::string> args) {
    ParsedOptions parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg == "-h") arg = "--help";
        // A bare word, a single-dash option other than -h and "--" alone all end here, as there
        // are no positional arguments.
        if (!arg.starts_with("--") || arg.size() == 2) {
            parsed.error = "unknown option '" + std::string(arg) + "'";
            return parsed;
        }
        std::string_view name = arg.substr(2);
        std::optional<std::string_view> inlineValue;
        // Only the first '=' splits, so a value may hold more of them: "--script=a=b" gives the
        // name "script" and the value "a=b".
        if (auto eq = name.find('='); eq != std::string_view::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        const OptionSpec* entry = findOption(name);
        if (!entry) {
            parsed.error = "unknown option '--" + std::string(name) + "'";
            return parsed;
        }
        std::string_view value;
        if (inlineValue) {
            value = *inlineValue;
            if (value.empty() && !entry->valueName.empty()) {
                parsed.error = "--" + std::string(entry->name) + " needs a value (" +
                               std::string(entry->valueName) + ")";
                return parsed;
            }
        } else if (!entry->valueName.empty()) {
            if (i + 1 >= args.size()) {
                parsed.error = "--" + std::string(entry->name) + " needs a value (" +
                               std::string(entry->valueName) + ")";
                return parsed;
            }
            // The next argument is the value whatever it looks like: "--com1 --headless" makes
            // "--headless" the device of COM1. Advancing `i` keeps the loop from reading it again
            // as an option.
            value = args[++i];
        }
        // The empty home turns off "~" expansion, which on the command line is left to the shell.
        if (auto reason = applyOption(parsed.options, *entry, value, {}); !reason.empty()) {
            parsed.error = reason;
            return parsed;
        }
    }
    return parsed;
}

// Stops at the first bad line. As on the command line, a later line for the same option replaces
// the earlier one.
ParsedOptions parseHostConfig(std::string_view text, std::string_view fileName,
                              const fs::path& home) {
    ParsedOptions parsed;
    int lineNumber = 0;
    std::size_t pos = 0;
    // `pos` may equal the size, so text that ends in a newline gets one more, empty line: "scale
    // 2\n" has its newline at 7, and the second pass starts at 8, the size. After a last line
    // without a newline `pos` is beyond the size.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trimRight(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNumber;
        // Captures by reference, so the message carries the number of the current line, counted
        // from 1 with blank and comment lines included.
        const auto fail = [&](const std::string& reason) {
            parsed.error = std::string(fileName) + ":" + std::to_string(lineNumber) + ": " + reason;
        };
        std::string_view content = trimLeft(line);
        if (content.empty() || content.front() == '#') {
            if (end == text.size()) break;
            continue;
        }
        // A " #" after the value starts a comment, so "com1 sim # the bench box" is "sim".
        for (std::size_t hash = content.find('#'); hash != std::string_view::npos;
             hash = content.find('#', hash + 1)) {
            // Looking at the character before is within bounds: content that begins with '#' was
            // skipped above, so `hash` is at least 1. A '#' inside a word is kept, as in "a#b".
            if (content[hash - 1] == ' ' || content[hash - 1] == '\t') {
                content = trimRight(content.substr(0, hash));
                break;
            }
        }
        std::string_view name = content;
        std::string_view value;
        // Only a space or a tab ends the name, so "scale=2" is looked up whole and refused as
        // unknown. A name with nothing after it leaves the value empty, which applyOption accepts
        // for flags only.
        if (auto space = content.find_first_of(" \t"); space != std::string_view::npos) {
            name = content.substr(0, space);
            value = trimLeft(content.substr(space + 1));
        }
        if (name.starts_with("--")) name.remove_prefix(2);
        const OptionSpec* entry = findOption(name);
        if (!entry) {
            fail("unknown option '" + std::string(name) + "'");
            return parsed;
        }
        // Refused with an error instead of being skipped, so that the user learns why the line has
        // no effect.
        if (!entry->inConfigFile) {
            fail("--" + std::string(entry->name) + " belongs on the command line only");
            return parsed;
        }
        if (auto reason = applyOption(parsed.options, *entry, value, home); !reason.empty()) {
            fail(reason);
            return parsed;
        }
        if (end == text.size()) break;
    }
    return parsed;
}

// Starts from the file's options and copies over just the fields the command line set; an empty
// optional must therefore never stand for a chosen value.
HostOptions mergeOptions(const HostOptions& file, const HostOptions& commandLine) {
    HostOptions merged = file;
    if (commandLine.driveC) merged.driveC = commandLine.driveC;
    for (int i = 0; i < 4; ++i)
        if (commandLine.comDevices[i]) merged.comDevices[i] = commandLine.comDevices[i];
    if (commandLine.scale) merged.scale = commandLine.scale;
    if (commandLine.showWindow) merged.showWindow = commandLine.showWindow;
    if (commandLine.script) merged.script = commandLine.script;
    if (commandLine.screenshot) merged.screenshot = commandLine.screenshot;
    if (commandLine.clock) merged.clock = commandLine.clock;
    // The two fields move as a pair. With "http 8080" in the file and "--http off" on the command
    // line, copying only the flag would leave the file's endpoint in place beside it.
    if (commandLine.http || commandLine.httpOff) {
        merged.http = commandLine.http;
        merged.httpOff = commandLine.httpOff;
    }
    if (commandLine.mqtt) merged.mqtt = commandLine.mqtt;
    if (commandLine.mqttUser) merged.mqttUser = commandLine.mqttUser;
    if (commandLine.mqttPasswordFile) merged.mqttPasswordFile = commandLine.mqttPasswordFile;
    if (commandLine.mqttTlsCaFile) merged.mqttTlsCaFile = commandLine.mqttTlsCaFile;
    if (commandLine.mqttTopic) merged.mqttTopic = commandLine.mqttTopic;
    if (commandLine.events) merged.events = commandLine.events;
    // These four are plain flags with no "not given" state, so either source can turn one on and
    // neither can turn it off: "quiet" in the file holds for every run that reads it.
    merged.help = file.help || commandLine.help;
    merged.version = file.version || commandLine.version;
    merged.listAudio = file.listAudio || commandLine.listAudio;
    merged.quiet = file.quiet || commandLine.quiet;
    return merged;
}

EnvironmentLookup processEnvironment() {
    return [](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminated string, which a string_view does not promise, hence the
        // temporary copy.
        const char* value = std::getenv(std::string(name).c_str());
        if (!value) return std::nullopt;
        // Copied at once, because a later change to the environment may overwrite what getenv
        // returned. A variable set to nothing gives an empty string, not nullopt.
        return std::string(value);
    };
}

fs::path hostConfigPath(const EnvironmentLookup& env) {
    return xdgStationPath(env, "XDG_CONFIG_HOME", ".config", "host.conf");
}

fs::path defaultDriveC(const EnvironmentLookup& env) {
    return xdgStationPath(env, "XDG_DATA_HOME", ".local/share", "drive_c");
}

fs::path driveCOf(const HostOptions& options, const EnvironmentLookup& env) {
    return options.driveC ? *options.driveC : defaultDriveC(env);
}

std::string comDeviceOf(const HostOptions& options, int index) {
    // The range check guards the array; an index outside 0 to 3 gets a name built from the number,
    // so 5 gives "/dev/ttyS5".
    if (index >= 0 && index < 4 && options.comDevices[index]) return *options.comDevices[index];
    return "/dev/ttyS" + std::to_string(index);
}

ParsedOptions loadHostOptions(std::span<const std::string> args, const EnvironmentLookup& env) {
    // Checked before the file is touched, so a mistake on the command line is reported even when
    // the file has one too.
    ParsedOptions commandLine = parseCommandLine(args);
    if (!commandLine.ok()) return commandLine;
    ParsedOptions file;
    if (fs::path config = hostConfigPath(env); !config.empty()) {
        std::error_code ec;
        // A missing file is no error: `file` then keeps its defaults and the command line stands
        // alone. The error code form keeps a failed lookup from throwing.
        if (fs::is_regular_file(config, ec)) {
            std::ifstream in(config, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            // A file that is there but cannot be opened stops the run, so that its settings are
            // not dropped silently. An empty file is fine: inserting nothing sets the fail bit of
            // `text`, not of `in`.
            if (!in && !in.eof()) {
                file.error = config.string() + ": cannot be read";
                return file;
            }
            auto home = env("HOME");
            file =
                parseHostConfig(text.str(), config.string(), home ? fs::path(*home) : fs::path());
            if (!file.ok()) return file;
        }
    }
    // Merging comes before the paths are made absolute, so one loop covers paths from both
    // sources. A relative path in host.conf therefore counts from the working folder, not from the
    // folder of host.conf.
    HostOptions merged = mergeOptions(file.options, commandLine.options);
    // Made absolute once, here: a program that changes its folder later still finds them.
    for (auto* path : {&merged.driveC, &merged.script, &merged.screenshot, &merged.mqttPasswordFile,
                       &merged.mqttTlsCaFile}) {
        std::error_code ec;
        if (*path && !(*path)->empty()) {
            auto absolute = fs::absolute(**path, ec);
            // Normalising works on the text alone, without following links: "/srv/a/../b" becomes
            // "/srv/b". If the working folder cannot be found, the path stays as given.
            if (!ec) *path = absolute.lexically_normal();
        }
    }
    return {merged, {}};
}

// Builds the line from OPTIONS, so a new row shows up here without further work. The result has no
// newline at its end.
std::string usageLine(std::string_view programName) {
    std::string line = "Usage: " + std::string(programName);
    for (const auto& entry : OPTIONS) {
        // The four COM rows share one entry, written when Com1 comes up; the other three are
        // skipped.
        if (entry.id == OptionId::Com2 || entry.id == OptionId::Com3) continue;
        if (entry.id == OptionId::Com1) {
            line += " [--com1..--com4 DEVICE]";
            continue;
        }
        if (entry.id == OptionId::Com4) continue;
        line += " [--" + std::string(entry.name);
        if (!entry.valueName.empty()) line += " " + std::string(entry.valueName);
        line += "]";
    }
    return line;
}

namespace {

std::string optionRow(const OptionSpec& entry) {
    std::string left = "  --" + std::string(entry.name);
    if (!entry.valueName.empty()) left += " " + std::string(entry.valueName);
    // Short entries are padded so that the help texts line up at column 24. An entry of 24
    // characters or more, such as "  --http [ADDR:]PORT|off" with exactly 24, gets two spaces
    // instead, so the text never touches it.
    if (left.size() < 24)
        left.resize(24, ' ');
    else
        left += "  ";
    return left + std::string(entry.help) + "\n";
}

}  // namespace

std::string helpText(std::string_view programName) {
    std::string text = usageLine(programName) + "\n\nHost options (also one a line in " +
                       "$XDG_CONFIG_HOME/pelkorv7/host.conf, \"--com1 /dev/ttyUSB0\"; the " +
                       "command line wins):\n";
    for (const auto& entry : OPTIONS) text += optionRow(entry);
    // The help of --com1 speaks of "the devices below", so this section has to follow the option
    // rows.
    text += "\nDevices (the DEVICE of --com1 to --com4):\n" + portKindsHelp();
    return text;
}

// Names are given without "--". One that is not in the table adds nothing and raises no error, and
// a repeated one still gives a single row.
std::string optionsHelp(std::initializer_list<std::string_view> names) {
    std::string text;
    for (const auto& entry : OPTIONS)
        if (std::find(names.begin(), names.end(), entry.name) != names.end())
            text += optionRow(entry);
    return text;
}

std::string_view packageVersion() {
    return PK7_PACKAGE_VERSION;
}

// Ends without a newline, which is left to the caller.
std::string versionText(std::string_view programName) {
    return std::string(programName) + " " + std::string(packageVersion()) +
           "\nCopyright 2026 the Pelkorv7 developers; licence terms in "
           "/usr/share/doc/pelkorv7/copyright";
}

}  // namespace pk7
