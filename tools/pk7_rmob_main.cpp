// pk7-rmob: the month's upload file for the RMOB network and its colorgramme, from the
// station's hourly files or its monthly report, optionally sent to the network's FTP server.
#include <cstdio>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "files/no_signal_layout.h"
#include "platform/drive_c.h"
#include "platform/host_options.h"
#include "platform/rmob_config.h"
#include "state/numbers.h"
#include "tools/colorgramme.h"
#include "tools/command_line.h"
#include "tools/ftp_upload.h"
#include "tools/jpeg.h"
#include "tools/readers.h"
#include "tools/rmob_picture.h"
#include "tools/rmob_upload.h"
#include "tools/text_encoding.h"

namespace fs = std::filesystem;
using namespace pk7;
using namespace pk7::tools;

namespace {

constexpr const char* PROGRAM = "pk7-rmob";
constexpr const char* USAGE =
    "Usage: pk7-rmob [--drive-c DIR] [--report FILE | --from-report | --sta-dir DIR]\n"
    "                [--nosig-dir DIR] [--observer FILE] [--config FILE] [--out DIR]\n"
    "                [--encoding utf-8|cp1252|ascii] [--no-picture] [--no-dat]\n"
    "                [--colorgramme [--day D]] [--upload [--store-then-rename]] [YYYY-MM]";

constexpr const char* ABOUT =
    "Writes a month's upload file for the RMOB network, <Code>_MMYYYYrmob.TXT: the hourly echo\n"
    "counts (UT) of every day of the month and the station's description, from the station's\n"
    "files; beside it the month one hour a line, RMOB-YYMM.DAT, and the picture\n"
    "<Code>_MMYYYY.jpg (the station block, the month's grid and the last day's 24 hours).\n"
    "Every file is written whole (a temporary file beside it, renamed into place).\n"
    "\n"
    "  YYYY-MM            the month (default: the report's month with --report when its name,\n"
    "                     RMOBMMYY.txt, gives it, else the current month UT)\n";

constexpr const char* EXIT_CODES =
    "Exit codes: 0 done, 1 bad input or a failed file or network operation, 2 usage.\n";

// The names are the keys run() looks up, except drive-c: there the whole command line goes to
// driveCFolder(). Defaults named in these texts, such as cp1252, are set in run() and have to be
// changed in both places.
constexpr ToolOption OPTIONS[] = {
    {"drive-c", "DIR",
     "the station's drive C (default: the host configuration's --drive-c, else "
     "$XDG_DATA_HOME/pelkorv7/drive_c)"},
    {"sta-dir", "DIR",
     "read the day files DDMMYYYY.sta from DIR (default: drive C's c:\\pelkorv7\\datas\\sta); "
     "a day without a file has no counts"},
    {"report", "FILE", "read the counts from a monthly report RMOBMMYY.txt instead"},
    {"from-report", "", "read the counts from drive C's report of the month"},
    {"nosig-dir", "DIR",
     "the station's record of the time without signal, DDMMYYYY.nsg (default: drive C's "
     "c:\\pelkorv7\\datas\\nosig, or the folder nosig beside --sta-dir): an hour with more than "
     "30 minutes without signal is published as not counted (\"???\"), not as its count"},
    {"observer", "FILE", "the station description (default: drive C's c:\\pelkorv7\\OBSERVER.CFG)"},
    {"config", "FILE",
     "the tools' configuration, rmob.conf(5) (default: $XDG_CONFIG_HOME/pelkorv7/rmob.conf when "
     "it exists): the observer code, e-mail and upload settings"},
    {"out", "DIR", "the folder the files are written to (default: the current folder)"},
    {"encoding", "NAME",
     "the station block of the TXT in cp1252 (default: Windows-1252), utf-8 or ascii; a "
     "character the encoding lacks becomes its nearest plain letter"},
    {"no-picture", "", "leave out the picture <Code>_MMYYYY.jpg"},
    {"no-dat", "", "leave out RMOB-YYMM.DAT"},
    {"colorgramme", "", "also draw the month's colorgramme, <Code>_MMYYYYrmob.png"},
    {"day", "D",
     "the day whose 24-hour bar chart stands beside the colorgramme (default: the last day "
     "with a count)"},
    {"upload", "",
     "send the files written to the configuration's FTP server (FTP or FTPS, passive mode, "
     "binary; the password comes from ftp-password-file or a netrc entry, never from the "
     "command line)"},
    {"store-then-rename", "",
     "upload each file under a temporary name, renamed once whole (an upload-only account may "
     "refuse the rename; default: plain store)"},
    {"version", "", "the program's version"},
    {"help", "", "this text"},
};

// The full year and the month from 1 to 12; the zeros are no valid month.
struct Month {
    int year = 0;
    int month = 0;
};

// Accepts exactly YYYY-MM, four digits, a dash and two digits, and gives nothing for other text:
// "2024-3" is too short, "2024-13" has no such month.
std::optional<Month> parseMonth(const std::string& text) {
    if (text.size() != 7 || text[4] != '-') return std::nullopt;
    // Position 4, the dash, is left out as it is checked above. With digits alone in the other
    // places std::stoi cannot throw, nor take a sign or a space.
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    Month month{std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2))};
    if (month.month < 1 || month.month > 12 || month.year < 1900) return std::nullopt;
    return month;
}

std::tm nowUt() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime_r fills the caller's structure, not a static one shared by the process, and returns
    // null when the year does not fit.
    if (gmtime_r(&now, &utc) == nullptr) throw ToolError("", 0, "the clock gives no date");
    return utc;
}

Month currentMonthUt() {
    const std::tm utc = nowUt();
    // std::tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024.
    return {utc.tm_year + 1900, utc.tm_mon + 1};
}

// The time the picture says it was updated: now, UT.
rmob_picture::Stamp pictureStamp() {
    // The fields come from one reading of the clock; separate readings could straddle midnight and
    // mix two days.
    const std::tm utc = nowUt();
    return {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min};
}

// Without HOME the path is empty, and the callers pass that on as it is.
fs::path homeFolder(const EnvironmentLookup& env) {
    const auto home = env("HOME");
    return home ? fs::path(*home) : fs::path();
}

// Finds the host path of a DOS path below the station's drive C. A failure there is rethrown as a
// ToolError that names the drive's folder, the kind of error the rest of this program reports.
fs::path onDrive(const fs::path& driveC, std::string_view dosPath) {
    try {
        return DriveC(driveC).resolve(dosPath);
    } catch (const IoFailure& failure) {
        throw ToolError(driveC.string(), 0, ioErrorReport(failure));
    }
}

// Works in stages: options, month, counts, station description, configuration, then the files in
// memory, on disk and last on the server. Since the bytes are complete before the first write, a
// failure while reading or drawing leaves the output folder untouched.
int run(const ParsedCommandLine& line) {
    if (line.has("store-then-rename") && !line.has("upload"))
        throw UsageError("--store-then-rename needs --upload");
    if (line.positional.size() > 1) throw UsageError("one month only");
    // Adds up how many sources were named. More than one is refused; 0 means the day files on
    // drive C.
    const int sources = (line.value("report") ? 1 : 0) + (line.has("from-report") ? 1 : 0) +
                        (line.value("sta-dir") ? 1 : 0);
    if (sources > 1) throw UsageError("--report, --from-report and --sta-dir exclude each other");
    const std::string encodingName = line.value("encoding").value_or("cp1252");
    const std::optional<TextEncoding> encoding = textEncodingNamed(encodingName);
    if (!encoding)
        throw UsageError("--encoding: \"" + encodingName + "\" is not utf-8, cp1252 or ascii");
    if (line.value("day") && !line.has("colorgramme"))
        throw UsageError("--day needs --colorgramme");
    // 0: the last day with a count.
    const int chartDay = line.value("day") ? integerOption("day", *line.value("day")) : 0;
    if (line.value("day") && chartDay < 1) throw UsageError("--day: days count from 1");

    // A month on the command line wins over the one in the report's name. With --from-report the
    // month comes first and the file name is made from it, so there the fallback is the current
    // month.
    std::optional<Month> month;
    if (!line.positional.empty()) {
        month = parseMonth(line.positional.front());
        if (!month) throw UsageError("\"" + line.positional.front() + "\" is not a month YYYY-MM");
    } else if (auto report = line.value("report")) {
        if (auto named = reportMonthOfName(fs::path(*report).filename().string()))
            month = Month{named->year, named->month};
        else
            throw UsageError("the report's name gives no month: give it as YYYY-MM");
    } else {
        month = currentMonthUt();
    }

    const EnvironmentLookup env = processEnvironment();
    // Drive C is needed for the default observer file, the default day files and the drive's own
    // report. With --report and --observer together it is not looked for, and driveC stays empty,
    // which the choice of the no-signal folder tests below.
    const bool needsDrive = !line.value("observer") || (sources == 0) || line.has("from-report");
    const fs::path driveC = needsDrive ? driveCFolder(line, env) : fs::path();

    MonthCounts counts;
    if (auto report = line.value("report")) {
        counts = readMonthFromReport(*report, month->year, month->month);
    } else if (line.has("from-report")) {
        const fs::path folder = onDrive(driveC, RMOB_DIR);
        // Two digits each for month and year: March 2024 gives RMOB0324.txt.
        const std::string name =
            "RMOB" + twoDigits(month->month) + twoDigits(month->year % 100) + ".txt";
        // The name is matched without regard to case, so rmob0324.TXT is found too; the error
        // shows the name as it was looked for.
        const auto found = findCaseBlind(folder, name);
        if (!found) throw ToolError((folder / name).string(), 0, "no such report");
        counts = readMonthFromReport(*found, month->year, month->month);
    } else {
        const fs::path folder =
            line.value("sta-dir") ? fs::path(*line.value("sta-dir")) : onDrive(driveC, STA_DIR);
        counts = readMonthFromHourlyFiles(folder, month->year, month->month);
    }

    // Hours the box gave no signal in are no observations, whatever their count says.
    fs::path noSignalFolder;
    // The most specific choice comes first. The folder beside --sta-dir goes before drive C, so
    // that counts and signal record come from the same set of station files. When none of the
    // three applies, the path stays empty.
    if (auto given = line.value("nosig-dir"))
        noSignalFolder = *given;
    else if (auto sta = line.value("sta-dir"))
        noSignalFolder = (fs::path(*sta) / "..").lexically_normal() / "nosig";
    else if (!driveC.empty())
        noSignalFolder = onDrive(driveC, no_signal::DIRECTORY);
    // Has to come before any file is made from the counts, so that the text, the DAT file and the
    // pictures agree on which hours were not counted. The number returned is reported at the end.
    const int marked = markHoursWithoutSignal(
        counts, readNoSignalMonth(noSignalFolder, month->year, month->month));

    const fs::path observerPath =
        line.value("observer") ? fs::path(*line.value("observer")) : onDrive(driveC, OBSERVER_FILE);
    const ObserverInfo observer = readObserverFile(observerPath);
    const Coordinates where = gmapCoordinates(observer, observerPath.string());

    ToolConfig config;
    fs::path configPath =
        line.value("config") ? fs::path(*line.value("config")) : rmobConfigPath(env);
    std::error_code error;
    // A file named with --config is read without asking whether it exists, so it is not passed
    // over in silence; the default file may be missing. The overload with an error code keeps the
    // test itself from throwing.
    const bool configLoaded =
        line.value("config") || (!configPath.empty() && fs::exists(configPath, error));
    if (configLoaded) {
        config = parseToolConfig(readWholeFile(configPath), configPath.string(), homeFolder(env));
    }

    const fs::path out = line.value("out") ? fs::path(*line.value("out")) : fs::path(".");
    // The folder must be there already; it is not created.
    if (!fs::is_directory(out, error)) throw ToolError(out.string(), 0, "no such folder");
    const std::string code = observerCode(observer, config.extras, observerPath.string());
    // A missing code is no error: the files get the name printed here. The message goes to the
    // error stream, apart from the list of files written.
    if (config.extras.code.empty()) {
        std::cerr << PROGRAM << ": "
                  << (configLoaded ? configPath.string() + " sets no code"
                                   : "no " + (configPath.empty() ? std::string("rmob.conf")
                                                                 : configPath.string()))
                  << ": the files are named after the observer's name, \"" << code
                  << "\"; set code in rmob.conf to the code the network gave you\n";
    }

    // Names and bytes kept together, for the folder and for the server alike, so what is sent is
    // exactly what was written. Options that leave out or add a file do so by changing this list.
    std::vector<UploadFile> written;
    const std::string textName = uploadFileName(code, month->year, month->month);
    // The encoding concerns this text file alone.
    written.push_back({textName, uploadText(counts, observer, where, config.extras, *encoding)});
    if (!line.has("no-dat"))
        written.push_back({datFileName(month->year, month->month), datText(counts)});
    if (!line.has("no-picture")) {
        written.push_back(
            {rmob_picture::pictureFileName(code, month->year, month->month),
             encodeJpeg(rmob_picture::draw(counts, observer, where, pictureStamp()))});
    }
    if (line.has("colorgramme")) {
        // Now the month's length is known, the day can be checked against it: 31 is refused in a
        // month of 30 days.
        const int days = static_cast<int>(counts.days.size());
        const int day = chartDay != 0 ? chartDay : colorgramme::latestCountedDay(counts);
        if (day < 1 || day > days)
            throw UsageError("--day " + std::to_string(day) + ": the month has days 1 to " +
                             std::to_string(days));
        // Keeps the text file's name up to its extension, <Code>_MMYYYYrmob, which sets it apart
        // from the JPEG picture's <Code>_MMYYYY.
        const std::string pictureName = fs::path(textName).stem().string() + ".png";
        written.push_back({pictureName, encodePng(colorgramme::draw(counts, observer, day))});
    }
    // Each file is put in place whole, but the set is not: if the second fails, the first remains.
    // A path is printed once its file is written.
    for (const UploadFile& file : written) {
        writeFileAtomically(out / file.remoteName, file.bytes);
        std::cout << (out / file.remoteName).string() << "\n";
    }

    // Printed for 0 as well, as "0 hours"; the singular is for exactly 1.
    std::cout << marked << (marked == 1 ? " hour" : " hours")
              << " mostly without signal published as not counted (\"???\")\n";

    if (line.has("upload")) {
        // The account is first asked for here, so a run without --upload needs no server settings
        // or password.
        FtpAccount account = ftpAccountOf(config, homeFolder(env), env);
        // The command line decides this setting, whatever the account held before.
        account.storeThenRename = line.has("store-then-rename");
        ftpUpload(account, written);
        std::cout << "sent to " << ftpUrl(account) << "\n";
        // For the station's pages (an alert on uploads that stopped); the upload itself is done.
        const fs::path stamp = uploadStampPath(env);
        // An empty path means no stamp is kept. A stamp that cannot be written gives just a
        // warning and the exit code stays 0, as an error here would make a finished upload look
        // failed.
        if (!stamp.empty() && !writeUploadStamp(stamp, std::time(nullptr)))
            std::cerr << PROGRAM << ": " << stamp.string() << ": cannot write the upload stamp\n";
    }
    return EXIT_DONE;
}

}  // namespace

int main(int argc, char** argv) {
    // Leaves out argv[0]; run() then receives the arguments already parsed against OPTIONS.
    const std::vector<std::string> args(argv + 1, argv + argc);
    return runTool({PROGRAM, USAGE, ABOUT, OPTIONS, EXIT_CODES}, args, run);
}
