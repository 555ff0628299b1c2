// pk7-setup: sets a station up with no window and no dialog, from a station file (see
// station_file.h), so that "Pelkorv7 --headless" goes straight to the calibration. On a station
// that has its settings already, only the observer file and the port change.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "files/observer_file.h"
#include "files/settings_file.h"
#include "install/command/unzip.h"
#include "install/setup/station_file.h"
#include "platform/host_options.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* NAME = "pk7-setup";
constexpr const char* STATION_DIRECTORIES[] = {"c:\\PELKORV7",
                                               "c:\\PELKORV7\\DATAS",
                                               "c:\\PELKORV7\\DATAS\\STA",
                                               "c:\\PELKORV7\\DATAS\\RMOB",
                                               "c:\\PELKORV7\\DATAS\\RAW",
                                               "c:\\PELKORV7\\DATAS\\NDX",
                                               "c:\\PELKORV7\\DATAS\\SHT"};

// files.zip beside this program (a build's dist folder), else in the package's folder.
fs::path distributionArchive() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec).parent_path();
    for (const fs::path& candidate : {self / "files.zip", self / "../lib/pelkorv7/files.zip"})
        if (fs::is_regular_file(candidate, ec)) return candidate;
    return {};
}

int setUp(pk7::DriveC& drive, const pk7::setup::StationFile& station, const fs::path& archive) {
    const bool existing = drive.exists(pk7::SETTINGS_FILE);
    pk7::AppState app;
    if (existing) pk7::loadSettings(drive, app, app);
    const bool chosen = existing && (app.language == "FR" || app.language == "GB");

    if (!chosen) {
        for (const char* directory : STATION_DIRECTORIES)
            if (!drive.isDirectory(directory)) drive.makeDirectory(directory);
        std::ostringstream out, err;
        if (pk7::command::unpackArchive(drive, archive, "files.zip", "\\PELKORV7",
                                        {.overwrite = true, .limits = {}}, {"Pelkorv7"}, out,
                                        err) != 0) {
            std::cerr << NAME << ": " << err.str();
            return 1;
        }
        // The settings a first start has before its dialogs, then the two the station file gives.
        pk7::writeSingleLineSettings(drive, "*");
        app = pk7::AppState{};
        pk7::loadSettings(drive, app, app);
        app.language = station.language;
        if (!drive.exists(pk7::DAY_MARKER_FILE)) drive.writeFile(pk7::DAY_MARKER_FILE, "");
    }
    app.comPortName = station.port;
    pk7::saveSettings(drive, app);
    pk7::writeObserverFile(drive, station.observer);
    std::cout << NAME << ": "
              << (chosen ? "station updated (observer and port) on " : "station set up on ")
              << drive.root().string() << "\n";
    return 0;
}

// The station's web pages in the host configuration, which the station reads at each start.
int setHttp(const std::string& value, const pk7::EnvironmentLookup& environment) {
    const fs::path config = pk7::hostConfigPath(environment);
    if (config.empty()) {
        std::cerr << NAME << ": no home folder for host.conf; the http line is not written\n";
        return 1;
    }
    std::error_code ec;
    fs::create_directories(config.parent_path(), ec);
    std::string current;
    if (fs::exists(config, ec)) {
        std::ifstream in(config, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in && !in.eof()) {
            std::cerr << NAME << ": " << config.string() << ": cannot be read\n";
            return 1;
        }
        current = text.str();
    }
    if (int error =
            pk7::replaceFile(config, pk7::setup::hostConfigWithHttp(current, value), 0644, true)) {
        std::cerr << NAME << ": " << config.string() << ": " << std::strerror(error) << "\n";
        return 1;
    }
    std::cout << NAME << ": web pages on " << value << " (http in " << config.string() << ")\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::vector<std::string> hostArguments;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (arg.starts_with("-")) {
            hostArguments.push_back(arg);
            if (arg == "--drive-c" && i + 1 < arguments.size())
                hostArguments.push_back(arguments[++i]);
        } else {
            files.push_back(arg);
        }
    }
    const auto environment = pk7::processEnvironment();
    const auto parsed = pk7::loadHostOptions(hostArguments, environment);
    const std::string usage = "Usage: pk7-setup [--drive-c DIR] FILE";
    if (!parsed.ok()) {
        std::cerr << NAME << ": " << parsed.error << "\n" << usage << "\n";
        return 2;
    }
    if (parsed.options.help) {
        std::cout
            << usage << "\n\nSets a station up from FILE, one \"key value\" a line: language "
            << "GB|FR, port COM1..COM4,\nfirst-name, name, country, city, longitude D M S E|W, "
            << "latitude D M S N|S, frequency,\nantenna, azimuth, elevation, preamplifier, "
            << "receiver, remarks, http [ADDR:]PORT (the web pages, written to host.conf).\n"
            << "On a station set up before, only the observer file and "
            << "the port change.\n\nOptions:\n"
            << pk7::optionsHelp({"drive-c", "help", "version"})
            << "\nExit codes: 0 done, 1 a failed file operation, 2 a bad command line or "
            << "station file (nothing written).\n";
        return 0;
    }
    if (parsed.options.version) {
        std::cout << pk7::versionText(NAME) << "\n";
        return 0;
    }
    if (files.size() != 1) {
        std::cerr << NAME << ": one station file, please\n" << usage << "\n";
        return 2;
    }
    std::ifstream in(files[0], std::ios::binary);
    if (!in) {
        std::cerr << NAME << ": " << files[0] << ": no such file\n";
        return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const auto station = pk7::setup::parseStationFile(text.str(), files[0]);
    if (!station.station) {
        std::cerr << NAME << ": " << station.error << "; nothing written\n";
        return 2;
    }
    const fs::path driveFolder = pk7::driveCOf(parsed.options, environment);
    if (driveFolder.empty()) {
        std::cerr << NAME << ": no drive C folder (no home folder; give --drive-c)\n";
        return 2;
    }
    const fs::path archive = distributionArchive();
    if (archive.empty()) {
        std::cerr << NAME << ": files.zip is not beside the program\n";
        return 1;
    }
    try {
        std::error_code ec;
        fs::create_directories(driveFolder, ec);
        pk7::DriveC drive(driveFolder);
        if (int code = setUp(drive, *station.station, archive); code != 0) return code;
        if (station.station->http) return setHttp(*station.station->http, environment);
        return 0;
    } catch (const pk7::IoFailure& failure) {
        std::cerr << NAME << ": " << pk7::ioErrorReport(failure) << "\n";
        return 1;
    }
}
