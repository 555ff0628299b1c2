/*
 * Checks how host options are gathered from argument lists, configuration text and environment
 * variables, and how those sources are combined. The parsing tests hand strings to
 * parseCommandLine or parseHostConfig and look at the returned options and error text. Options
 * that were not given stay recognisably unset, which is what lets mergeOptions lay the command
 * line over the file. The environment comes in as a lookup function, so the folder tests do not
 * depend on the real variables. The last test takes the whole path through loadHostOptions: find
 * host.conf, parse it, merge, make paths absolute.
 */
#include "platform/host_options.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/support/test_drive.h"

namespace pk7 {
namespace {

namespace fs = std::filesystem;

// The list holds options only, with no program name in front. Copying into a named vector keeps
// the strings alive for the whole call.
ParsedOptions parse(std::initializer_list<std::string> args) {
    std::vector<std::string> list(args);
    return parseCommandLine(list);
}

// The lambda captures the map by value, so the lookup outlives the argument. A name that is absent
// gives nullopt, while one set to "" gives an empty string, so a test can present a variable that
// is set but empty.
EnvironmentLookup fakeEnvironment(std::map<std::string, std::string> vars) {
    return [vars](std::string_view name) -> std::optional<std::string> {
        // The map's default ordering cannot be searched with a string_view, hence the temporary
        // string.
        auto it = vars.find(std::string(name));
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST(HostOptions, CommandLineTakesEveryOption) {
    // Mixes the two ways to give a value, "--com4=none" and "--scale 3". The space in the drive
    // path survives because each argument is one vector element and is not split again.
    auto parsed = parse({"--drive-c", "/srv/station c", "--com1", "sim:seed=4", "--com4=none",
                         "--scale", "3", "--headless", "--script", "run.txt", "--screenshot",
                         "end.png", "--clock", "local", "--quiet"});
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const HostOptions& o = parsed.options;
    EXPECT_EQ(o.driveC, fs::path("/srv/station c"));
    EXPECT_EQ(comDeviceOf(o, 0), "sim:seed=4");
    // Ports are counted from zero here, so index 1 is --com2. Ports the command line did not
    // mention fall back to the serial device of the same index.
    EXPECT_EQ(comDeviceOf(o, 1), "/dev/ttyS1");
    EXPECT_EQ(comDeviceOf(o, 2), "/dev/ttyS2");
    EXPECT_EQ(comDeviceOf(o, 3), "none");
    EXPECT_EQ(o.scale, 3);
    EXPECT_EQ(o.showWindow, false);
    EXPECT_EQ(o.script, fs::path("run.txt"));
    EXPECT_EQ(o.screenshot, fs::path("end.png"));
    EXPECT_EQ(o.clock, ClockZone::Local);
    EXPECT_TRUE(o.quiet);
    EXPECT_FALSE(o.help);
    EXPECT_FALSE(o.version);
}

TEST(HostOptions, NothingGivenLeavesTheDefaults) {
    auto parsed = parse({});
    ASSERT_TRUE(parsed.ok());
    // A path has no conversion to bool, so this asks whether a drive was given at all, not whether
    // the path is empty.
    EXPECT_FALSE(parsed.options.driveC);
    EXPECT_FALSE(parsed.options.scale);
    EXPECT_FALSE(parsed.options.showWindow);
    EXPECT_FALSE(parsed.options.clock);
    EXPECT_FALSE(parsed.options.quiet);
    EXPECT_EQ(comDeviceOf(parsed.options, 0), "/dev/ttyS0");
}

TEST(HostOptions, TheLastOfHeadlessAndWindowWins) {
    // Testing both orders matters: a fixed preference for either flag would pass one line and fail
    // the other.
    EXPECT_EQ(parse({"--headless", "--window"}).options.showWindow, true);
    EXPECT_EQ(parse({"--window", "--headless"}).options.showWindow, false);
}

TEST(HostOptions, BadCommandLinesAreRefusedWithAReason) {
    struct Case {
        std::vector<std::string> args;
        std::string reasonPart;
    };
    // The scale values sit just outside the range at 0 and 17, and "2x" shows that the whole text
    // must be a number, not just its start. "--scale=" counts as a missing value, not as a bad
    // number.
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"-x"}, "unknown option '-x'"},
        {{"stray"}, "unknown option 'stray'"},
        {{"--"}, "unknown option '--'"},
        {{"--scale"}, "--scale needs a value"},
        {{"--scale", "0"}, "1 to 16"},
        {{"--scale", "17"}, "1 to 16"},
        {{"--scale", "2x"}, "1 to 16"},
        {{"--scale="}, "--scale needs a value"},
        {{"--clock", "gmt"}, "utc or local"},
        {{"--headless=yes"}, "takes no value"},
        {{"--drive-c"}, "--drive-c needs a value"},
    };
    for (const auto& c : cases) {
        auto parsed = parseCommandLine(c.args);
        // The message uses the first argument, so a new case needs at least one.
        EXPECT_FALSE(parsed.ok()) << c.args[0];
        EXPECT_NE(parsed.error.find(c.reasonPart), std::string::npos)
            << c.args[0] << ": " << parsed.error;
    }
}

TEST(HostOptions, HelpListsEveryOptionAndVersionNamesIt) {
    EXPECT_TRUE(parse({"--help"}).options.help);
    EXPECT_TRUE(parse({"-h"}).options.help);
    EXPECT_TRUE(parse({"--version"}).options.version);
    std::string help = helpText("Pelkorv7");
    // The names are listed by hand, so a new option is covered only once it is added here.
    for (const char* name :
         {"--drive-c", "--com1", "--com2", "--com3", "--com4", "--scale", "--headless", "--window",
          "--script", "--screenshot", "--clock", "--help", "--version"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
    EXPECT_EQ(usageLine("Pelkorv7").find('\n'), std::string::npos);
    EXPECT_EQ(versionText("Pelkorv7"), "Pelkorv7 7.1");
}

TEST(HostOptions, TheEventRecordIsOnUnlessTurnedOff) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> args;
        // nullopt means that neither source said anything. The merge has to keep that apart from
        // false, because an unset record ends up on when the program runs.
        std::optional<bool> events;
    };
    // The last two cases set the sources against each other in both directions. Combining the
    // values with "and" would fail the first of them, with "or" the second.
    const Case cases[] = {
        {"nothing said", "", {}, std::nullopt},
        {"the file turns it off", "events off\n", {}, false},
        {"the file's flag", "no-events\n", {}, false},
        {"the command line's flag", "", {"--no-events"}, false},
        {"the command line wins", "events off\n", {"--events", "on"}, true},
        {"and the other way", "events on\n", {"--no-events"}, false},
    };
    for (const Case& c : cases) {
        const auto file = parseHostConfig(c.file, "host.conf");
        const auto line = parseCommandLine(c.args);
        ASSERT_TRUE(file.ok() && line.ok()) << c.what << file.error << line.error;
        // The order of arguments carries the priority: values set in the second overrule those in
        // the first.
        EXPECT_EQ(mergeOptions(file.options, line.options).events, c.events) << c.what;
    }
    const auto bad = parse({"--events", "maybe"});
    EXPECT_NE(bad.error.find("on or off"), std::string::npos) << bad.error;
    EXPECT_NE(helpText("Pelkorv7").find("--no-events"), std::string::npos);
}

TEST(HostConfig, OneOptionALineWithCommentsAndValuesHoldingSpaces) {
    // The first three lines end in CR LF and the rest in LF; a carriage return left in place would
    // become part of the COM1 value. The leading dashes are optional, blanks around a value are
    // dropped and blanks inside it are kept.
    auto parsed = parseHostConfig(
        "# station on the USB adapter\r\n"
        "--com1 /dev/serial/by-id/usb-FTDI adapter\r\n"
        "\r\n"
        "   # indented comment\n"
        "drive-c ~/my station/c\n"
        "--headless\n"
        "--clock   local  \n",
        "host.conf", "/home/obs");
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(comDeviceOf(parsed.options, 0), "/dev/serial/by-id/usb-FTDI adapter");
    // No shell has expanded the "~" in a file, so the parser replaces it with the home folder
    // passed as the third argument.
    EXPECT_EQ(parsed.options.driveC, fs::path("/home/obs/my station/c"));
    EXPECT_EQ(parsed.options.showWindow, false);
    EXPECT_EQ(parsed.options.clock, ClockZone::Local);
}

TEST(HostConfig, ASpaceAndHashAfterTheValueStartsAComment) {
    struct Case {
        std::string line;
        std::string com1;  // what COM1 stands for after the line
    };
    // A tab before the mark counts like a space. With several marks the value is cut at the first
    // one that follows a blank, so "wav:a b.wav # two # marks" keeps only "wav:a b.wav".
    const Case cases[] = {
        {"--com1 sim # the bench box\n", "sim"},
        {"--com1 sim\t#\tafter a tab\n", "sim"},
        {"--com1 sim #\n", "sim"},
        {"--com1 /dev/ttyUSB#1\n", "/dev/ttyUSB#1"},  // no space before it: part of the value
        {"--com1 wav:a b.wav # two # marks\n", "wav:a b.wav"},
    };
    for (const auto& c : cases) {
        auto parsed = parseHostConfig(c.line, "host.conf");
        ASSERT_TRUE(parsed.ok()) << c.line << parsed.error;
        EXPECT_EQ(comDeviceOf(parsed.options, 0), c.com1) << c.line;
    }
    // A flag with a comment still takes no value, and a path loses the comment too.
    auto flags =
        parseHostConfig("--headless # no window\ndrive-c ~/c # here\n", "host.conf", "/home/obs");
    ASSERT_TRUE(flags.ok()) << flags.error;
    EXPECT_EQ(flags.options.showWindow, false);
    EXPECT_EQ(flags.options.driveC, fs::path("/home/obs/c"));
    // A value that is only a comment is still a missing value.
    auto empty = parseHostConfig("\n--com2 # nothing\n", "/cfg/host.conf");
    EXPECT_EQ(empty.error.substr(0, 35), "/cfg/host.conf:2: --com2 needs a va") << empty.error;
}

TEST(HostConfig, MalformedLinesAreRefusedNamingTheLine) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Errors have the form file:line: reason, and blank and comment lines count. Unknown names are
    // quoted without their dashes, so "-- com1 x" leaves an empty name.
    const Case cases[] = {
        {"--com1 sim\n--bogus 3\n", "host.conf:2: unknown option 'bogus'"},
        {"\n\n--scale big\n", "host.conf:3: --scale takes a whole number"},
        {"--com2\n", "host.conf:1: --com2 needs a value"},
        {"# ok\n--window now\n", "host.conf:2: --window takes no value"},
        {"--help\n", "host.conf:1: --help belongs on the command line only"},
        {"-- com1 x\n", "host.conf:1: unknown option ''"},
    };
    for (const auto& c : cases) {
        auto parsed = parseHostConfig(c.text, "host.conf");
        EXPECT_FALSE(parsed.ok()) << c.text;
        // Compares only the start of the message. substr from 0 is valid on an empty string too,
        // so a missing error shows as a mismatch and does not throw.
        EXPECT_EQ(parsed.error.substr(0, c.expected.size()), c.expected) << parsed.error;
    }
}

TEST(HostConfig, TheCommandLineWins) {
    // COM1 and the window are set on both sides and must come from the command line; COM2 and the
    // scale are only in the file and must survive the merge.
    auto file =
        parseHostConfig("--com1 /dev/ttyUSB0\n--com2 sim\n--headless\n--scale 2\n", "host.conf");
    auto line = parse({"--com1", "none", "--window"});
    ASSERT_TRUE(file.ok() && line.ok());
    HostOptions merged = mergeOptions(file.options, line.options);
    EXPECT_EQ(comDeviceOf(merged, 0), "none");
    EXPECT_EQ(comDeviceOf(merged, 1), "sim");
    EXPECT_EQ(merged.showWindow, true);
    EXPECT_EQ(merged.scale, 2);
}

TEST(HostConfig, FoldersFollowTheXdgVariablesThenHome) {
    auto xdg = fakeEnvironment(
        {{"HOME", "/home/obs"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}});
    EXPECT_EQ(hostConfigPath(xdg), fs::path("/cfg/pelkorv7/host.conf"));
    EXPECT_EQ(defaultDriveC(xdg), fs::path("/data/pelkorv7/drive_c"));
    // Empty or relative XDG values do not count.
    auto home =
        fakeEnvironment({{"HOME", "/home/obs"}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", "rel"}});
    EXPECT_EQ(hostConfigPath(home), fs::path("/home/obs/.config/pelkorv7/host.conf"));
    EXPECT_EQ(defaultDriveC(home), fs::path("/home/obs/.local/share/pelkorv7/drive_c"));
    HostOptions given;
    given.driveC = "/elsewhere";
    EXPECT_EQ(driveCOf(given, home), fs::path("/elsewhere"));
    EXPECT_EQ(driveCOf(HostOptions{}, home), defaultDriveC(home));
}

TEST(HostConfig, LoadReadsTheFileAndLetsTheCommandLineWin) {
    test::TestDrive folder(false);
    folder.write("pelkorv7/host.conf", "--com1 sim:seed=9\n--drive-c /from/file\n");
    // The lookup holds the folder's path, not the file's content, so the same env sees each later
    // rewrite of host.conf.
    auto env =
        fakeEnvironment({{"HOME", "/nonexistent"}, {"XDG_CONFIG_HOME", folder.root().string()}});
    std::vector<std::string> args{"--drive-c", "/from/line"};
    auto loaded = loadHostOptions(args, env);
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    EXPECT_EQ(comDeviceOf(loaded.options, 0), "sim:seed=9");
    EXPECT_EQ(loaded.options.driveC, fs::path("/from/line"));

    folder.write("pelkorv7/host.conf", "--com1 sim\n--com9 x\n");
    auto bad = loadHostOptions({}, env);
    EXPECT_FALSE(bad.ok());
    EXPECT_NE(bad.error.find("host.conf:2:"), std::string::npos) << bad.error;

    // Relative paths are made absolute against the working folder of the call.
    folder.write("pelkorv7/host.conf", "--drive-c station c\n--script run.txt # the day\n");
    // The ".." has to be folded away, since path comparison goes element by element and
    // "shots/../end.png" would not equal "end.png".
    std::vector<std::string> relative{"--screenshot", "shots/../end.png"};
    auto absolute = loadHostOptions(relative, env);
    ASSERT_TRUE(absolute.ok()) << absolute.error;
    EXPECT_EQ(absolute.options.driveC, fs::current_path() / "station c");
    EXPECT_EQ(absolute.options.script, fs::current_path() / "run.txt");
    EXPECT_EQ(absolute.options.screenshot, fs::current_path() / "end.png");

    // No file at all is fine.
    auto none = loadHostOptions({}, fakeEnvironment({{"HOME", "/nonexistent"}}));
    EXPECT_TRUE(none.ok());
}

}  // namespace
}  // namespace pk7
