// Host options: how the emulated PC maps onto this Linux machine (drive C folder, serial
// devices, window, scenario script, clock). The same options come from the command line and
// from the host configuration file; the command line wins. Everything here is pure except
// loadHostOptions, which reads the configuration file.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/broker_address.h"
#include "platform/http_endpoint.h"

namespace pk7 {

enum class ClockZone { Universal, Local };

struct HostOptions {
    std::optional<std::filesystem::path> driveC;
    std::array<std::optional<std::string>, 4> comDevices;  // COM1..COM4
    std::optional<int> scale;        // whole window scale 1..16; none: the largest that fits
    std::optional<bool> showWindow;  // --window: true, --headless: false; none: host default
    std::optional<std::filesystem::path> script;
    std::optional<std::filesystem::path> screenshot;  // PNG of the screen written at exit
    std::optional<ClockZone> clock;
    std::optional<HttpEndpoint> http;     // --http: the read-only web pages; none: no server
    bool httpOff = false;                 // --http off: no server, whatever host.conf says
    std::optional<BrokerAddress> mqtt;    // --mqtt: publish to a broker
    std::optional<std::string> mqttUser;  // none: no login
    std::optional<std::filesystem::path> mqttPasswordFile;  // the password, its first line
    std::optional<std::filesystem::path> mqttTlsCaFile;     // TLS, the broker checked against it
    std::optional<std::string> mqttTopic;                   // none: pelkorv7/<observer code>
    bool help = false;
    bool version = false;
    bool listAudio = false;  // --list-audio: list the sound capture devices and exit
    bool quiet = false;      // --quiet: no progress lines on standard error

    // --events on|off, --no-events: the event record; none: on.
    std::optional<bool> events;
};

struct ParsedOptions {
    HostOptions options;
    std::string error;  // empty when every option was understood
    bool ok() const { return error.empty(); }
};

// `args` excludes the program name. Accepts "--name value" and "--name=value".
ParsedOptions parseCommandLine(std::span<const std::string> args);
// One option a line: its name (with or without the leading "--"), a space, the value to the
// end of the line or to a " #" that starts a comment; "#" lines and blank lines are skipped. Errors
// name `fileName` and the line. `home` expands a leading "~/" in path values (the file goes through
// no shell).
ParsedOptions parseHostConfig(std::string_view text, std::string_view fileName,
                              const std::filesystem::path& home = {});
// Every option the command line sets replaces the file's.
HostOptions mergeOptions(const HostOptions& file, const HostOptions& commandLine);

// The host's environment variables; nothing when a variable is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view)>;
EnvironmentLookup processEnvironment();

// $VARIABLE/pelkorv7/NAME when the variable holds an absolute path, else
// ~/FALLBACK_UNDER_HOME/pelkorv7/NAME; empty without a home.
std::filesystem::path xdgStationPath(const EnvironmentLookup& env, std::string_view variable,
                                     std::string_view fallbackUnderHome, std::string_view name);
// $XDG_CONFIG_HOME/pelkorv7/host.conf, else ~/.config/pelkorv7/host.conf; empty without a home.
std::filesystem::path hostConfigPath(const EnvironmentLookup& env);
// $XDG_DATA_HOME/pelkorv7/drive_c, else ~/.local/share/pelkorv7/drive_c; empty without a home.
std::filesystem::path defaultDriveC(const EnvironmentLookup& env);
// The drive C folder the options give, or the default.
std::filesystem::path driveCOf(const HostOptions& options, const EnvironmentLookup& env);
// The device behind COMn (index 0..3): the option's value, or /dev/ttyS(n-1).
std::string comDeviceOf(const HostOptions& options, int index);

// The configuration file (when it exists) and the command line together; the drive C, script
// and screenshot paths made absolute against the working folder at the call.
ParsedOptions loadHostOptions(std::span<const std::string> args, const EnvironmentLookup& env);

// "Usage: NAME [--drive-c DIR] ..." on one line.
std::string usageLine(std::string_view programName);
// Every option with a line saying what it does.
std::string helpText(std::string_view programName);
// The lines of --help for the options named, in the table's order: for a program that takes
// only some of the host options.
std::string optionsHelp(std::initializer_list<std::string_view> names);
// The package's version, "7.1.0".
std::string_view packageVersion();
// "NAME 7.1.0" and the line that says where the licence terms are.
std::string versionText(std::string_view programName);

}  // namespace pk7
