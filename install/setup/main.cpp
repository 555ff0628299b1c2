// pk7-setup: sets a station up with no window and no dialog, from a station file (see
// station_file.h), so that "Pelkorv7 --headless" goes straight to the calibration. On a station
// that has its settings already, only the observer file, the port and the settings the file
// gives change. host.conf is never touched.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "files/observer_file.h"
#include "files/settings_file.h"
#include "install/command/unzip.h"
#include "install/setup/station_file.h"
#include "platform/host_options.h"
#include "state/echo_band.h"
#include "state/rules.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* NAME = "pk7-setup";
// A station file is a few hundred bytes; anything near this is not one.
constexpr std::size_t MAX_STATION_FILE_BYTES = 64 * 1024;
// Parents stand before their children, because setUp makes them in this order. main makes the
// first one by itself when the lock needs a station directory.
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
    // An empty path means neither place has the archive; main ends with 1 on it before drive C is
    // opened.
    return {};
}

// Writes the station and returns the exit code. A station without a chosen language first gets its
// directories, the program, default settings and the day marker; after that both kinds take the
// same path, where the station file's values go over the settings in `app` and both files are
// saved. The caller must hold the drive C lock and catch IoFailure.
int setUp(pk7::DriveC& drive, const pk7::setup::StationFile& station, const fs::path& archive) {
    const bool existing = drive.exists(pk7::SETTINGS_FILE);
    pk7::AppState app;
    if (existing) pk7::loadSettings(drive, pk7::LoadedSettings::of(app));
    // A settings file alone does not make a station set up: one whose language is neither FR nor
    // GB, such as a first copy where nothing was chosen yet, still takes the full path below.
    const bool chosen = existing && (app.language == "FR" || app.language == "GB");

    if (!chosen) {
        // Directories already there are passed over, so a run that stopped half-way can be
        // repeated.
        for (const char* directory : STATION_DIRECTORIES)
            if (!drive.isDirectory(directory)) drive.makeDirectory(directory);
        // The unpacker's messages are collected, not shown: `err` is printed only on failure and
        // `out` is dropped. With `overwrite` set it has no question to ask, so no answer stream is
        // given. A failure returns before any settings are written, so the next run takes this
        // whole path again.
        std::ostringstream out, err;
        if (pk7::command::unpackArchive(drive, archive, "files.zip", "\\PELKORV7",
                                        {.overwrite = true, .limits = {}, .driveLockHeld = true},
                                        {"Pelkorv7"}, out, err) != 0) {
            std::cerr << NAME << ": " << err.str();
            return 1;
        }
        // The settings a first start has before its dialogs, then the two the station file gives.
        pk7::writeSingleLineSettings(drive, "*");
        // Starts from a blank state, so nothing loaded from an earlier settings file without a
        // language is carried into the new one.
        app = pk7::AppState{};
        pk7::loadSettings(drive, pk7::LoadedSettings::of(app));
        app.language = station.language;
        // What the port dialog gives a new port.
        pk7::setDefaultThresholds(app);
        // Created only when missing; a marker that exists keeps its content.
        if (!drive.exists(pk7::DAY_MARKER_FILE)) drive.writeFile(pk7::DAY_MARKER_FILE, "");
    }
    // On a station set up before, `app` still holds its loaded settings, so what the file leaves
    // out is saved back as it was. The file's language is not applied there, though the parser
    // requires the line.
    app.comPortName = station.port;
    if (station.highThreshold)
        app.highThreshold = static_cast<std::int16_t>(*station.highThreshold);
    if (station.lowThreshold) app.lowThreshold = static_cast<std::int16_t>(*station.lowThreshold);
    if (station.saveEveryMinutes)
        app.saveInterval = static_cast<std::int16_t>(*station.saveEveryMinutes);
    // Should the observer file fail after this, a rerun finds a language chosen and writes both
    // files again without unpacking.
    pk7::saveSettings(drive, app);
    pk7::writeObserverFile(drive, station.observer);
    std::cout << NAME << ": "
              << (chosen ? "station updated (observer, port and the settings given) on "
                         : "station set up on ")
              << drive.root().string() << "\n";
    return 0;
}

std::string fileTypeOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// The station file's bytes, or the reason it is none: only a regular file of at most
// MAX_STATION_FILE_BYTES, opened without blocking (a FIFO would wait for a writer for ever).
std::optional<std::string> readStationFile(const std::string& path, std::string& reason) {
    // O_NOCTTY keeps a terminal device named by mistake from becoming the controlling terminal. A
    // folder can be opened read-only too, so it is the type check below that refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    std::string bytes;
    // Asks the open descriptor, not the path, so type and size belong to the very file that is
    // read, even if the name is changed meanwhile.
    if (::fstat(fd, &st) != 0) {
        reason = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        reason = fileTypeOf(st.st_mode) + ", not a station file";
    } else if (static_cast<std::uintmax_t>(st.st_size) > MAX_STATION_FILE_BYTES) {
        reason = "larger than 64 KiB, not a station file";
    } else {
        // One byte more than allowed shows a file that grew after the size was read.
        char buffer[4096];
        // Sixteen full reads of 4096 bytes give exactly 65536, which still lets a seventeenth run:
        // if that returns 0 the file is accepted, if it brings even one byte the size check after
        // the loop refuses it.
        while (bytes.size() <= MAX_STATION_FILE_BYTES) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // A read interrupted by a signal has taken nothing and is simply repeated.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                reason = std::strerror(errno);
                break;
            }
            if (n == 0) break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        // A read error keeps its own message; the size is judged only when reading went well.
        if (reason.empty() && bytes.size() > MAX_STATION_FILE_BYTES)
            reason = "larger than 64 KiB, not a station file";
    }
    ::close(fd);
    // `reason` doubles as the failure flag, so the caller has to pass it in empty. After a read
    // error the bytes gathered so far are dropped.
    if (!reason.empty()) return std::nullopt;
    return bytes;
}

}  // namespace

// Everything that can be refused without writing (options, station file, drive folder, archive) is
// checked first; only then is the lock taken and setUp called.
int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::vector<std::string> hostArguments;
    std::vector<std::string> files;
    // Splits host options from station files. The word after --drive-c must go along with it, or
    // it would be counted as a station file: "--drive-c /a st.txt" gives the options "--drive-c",
    // "/a" and the one file "st.txt". A last --drive-c without a folder is passed on alone for
    // loadHostOptions to judge.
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
            << "receiver, remarks, high-threshold and low-threshold 0..120 (70),\nsave-every "
            << "echo|15|30|60 (echo). On a station set up before, only the observer file, the "
            << "port\nand the settings given change; host.conf is left alone (give the web "
            << "pages' --http to\nthe station's own start).\n\nOptions:\n"
            << pk7::optionsHelp({"drive-c", "help", "version"})
            << "\nExit codes: 0 done, 1 a failed file operation or a station running on drive C, "
            << "2 a bad\ncommand line or station file (nothing written).\n";
        return 0;
    }
    if (parsed.options.version) {
        std::cout << pk7::versionText(NAME) << "\n";
        return 0;
    }
    // Checked after help and version, so that those two work without a station file.
    if (files.size() != 1) {
        std::cerr << NAME << ": one station file, please\n" << usage << "\n";
        return 2;
    }
    std::string reason;
    const auto text = readStationFile(files[0], reason);
    if (!text) {
        std::cerr << NAME << ": " << files[0] << ": " << reason << "; nothing written\n";
        return 2;
    }
    const auto station = pk7::setup::parseStationFile(*text, files[0]);
    if (!station.station) {
        // The parser gathers every error it finds, so one run shows all the lines to correct.
        for (const std::string& error : station.errors) std::cerr << NAME << ": " << error << "\n";
        std::cerr << NAME << ": " << files[0] << ": nothing written\n";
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
        pk7::DriveC drive(driveFolder);
        // Held while the set-up writes: a station running there owns its files.
        pk7::DriveLock::Outcome outcome = pk7::DriveLock::Outcome::Failed;
        std::string message;
        // Declared after `drive`, so it is destroyed before it, at the end of the try block, when
        // setUp has finished writing.
        pk7::DriveLock lock = pk7::DriveLock::take(drive, outcome, message);
        // On a new drive there is no station to lock yet. The folder and the station's top
        // directory are made first, then the lock is tried once more; if it is still not held, the
        // check below ends the run.
        if (outcome == pk7::DriveLock::Outcome::NoStation) {
            std::error_code ec;
            fs::create_directories(driveFolder, ec);
            drive.makeDirectory(STATION_DIRECTORIES[0]);
            lock = pk7::DriveLock::take(drive, outcome, message);
        }
        if (outcome != pk7::DriveLock::Outcome::Held) {
            std::cerr << NAME << ": " << message << "; nothing written\n";
            return 1;
        }
        if (int code = setUp(drive, *station.station, archive); code != 0) return code;
        // Said only once the set-up has worked, since it tells the user how to start that station.
        if (station.station->http) {
            std::cout << NAME << ": " << files[0] << ":" << station.station->httpLine
                      << ": http is not written to host.conf, which every station of this user "
                      << "reads: start this station with --http " << *station.station->http << "\n";
        }
        return 0;
    } catch (const pk7::IoFailure& failure) {
        std::cerr << NAME << ": " << pk7::ioErrorReport(failure) << "\n";
        return 1;
    }
}
