/*
 * Runs the station through many virtual days and gathers whatever went wrong as text lines in one
 * fault list. runSoak puts its own clock hook in front of the station's, so that memory and open
 * files are recorded as virtual time passes each midnight. The files the station wrote are judged
 * only after the run has ended, from the same drive. A failed check adds its line and the later
 * checks still run. soakTable formats a finished result and judges nothing.
 */
#include "tests/robustness/soak.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/robustness/drive_check.h"
#include "tests/support/station.h"

namespace pk7::robustness {

namespace fs = std::filesystem;

namespace {

using test::splitCrlf;

constexpr VirtualTimeUs US_PER_DAY = 86'400'000'000;

// Finds the line that starts with the field name and a colon; atol skips the blanks and stops
// before the unit, so "VmHWM:   5120 kB" gives 5120. A missing file or field gives 0.
long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return 0;
}

// Starts a new peak: the kernel's high-water mark of the resident set is set back to now.
bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // Pushes the text out of the buffer now, so that a write the kernel refuses shows in the
    // stream state returned below.
    clear.flush();
    return static_cast<bool>(clear);
}

// The descriptor the iterator holds on the directory is counted too. It is there on each call, so
// the figures can still be compared with one another. An error ends the count instead of throwing.
int openFiles() {
    int count = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc/self/fd", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec))
        ++count;
    return count;
}

std::string two(int value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// Day, month and full year: 29 February 2004 gives 29022004.
std::string dayKeyOf(const CivilDateTime& date) {
    return two(date.day) + two(date.month) + std::to_string(date.year);
}

// Every hour and slot of a day that was counted from start to end holds a count, and the day
// had its recording files hour by hour.
void checkWholeDay(const test::TestDrive& drive, const CivilDateTime& date, bool recordRaw,
                   SoakDay& day, std::vector<std::string>& faults) {
    const std::string key = dayKeyOf(date);
    const std::string sta = "pelkorv7/datas/sta/" + key + ".sta";
    const std::string sht = "pelkorv7/datas/sht/" + key + ".sht";
    if (!drive.exists(sta) || !drive.exists(sht)) {
        faults.push_back(key + ": day files missing");
        return;
    }
    const auto hours = splitCrlf(drive.read(sta));
    for (const auto& line : hours) {
        // On a line without a semicolon find gives npos, and npos + 1 wraps to 0, so the whole
        // line is taken as the value.
        const std::string value = line.substr(line.find(';') + 1);
        if (value == "?")
            faults.push_back(key + ": hour not counted: " + line);
        else
            day.echoes += std::atoi(value.c_str());
    }
    for (const auto& line : splitCrlf(drive.read(sht)))
        if (line.substr(line.find(';') + 1) == "?")
            faults.push_back(key + ": slot not counted: " + line);
    if (!recordRaw) return;
    // Recording names have a two-digit year and then the hour: 5 o'clock on 29 February 2004 gives
    // 29020405.
    const std::string shortKey = two(date.day) + two(date.month) + two(date.year % 100);
    for (int h = 0; h < 24; ++h) {
        const std::string name = shortKey + two(h);
        const std::string ndx = "pelkorv7/datas/ndx/" + name + ".NDX";
        if (!drive.exists("pelkorv7/datas/raw/" + name + ".RAW") || !drive.exists(ndx)) {
            faults.push_back(name + ": recording files missing");
            continue;
        }
        // Scans of about half a minute: an hour has near a hundred of them.
        const auto scans = splitCrlf(drive.read(ndx)).size();
        if (scans < 60) faults.push_back(name + ".NDX: only " + std::to_string(scans) + " scans");
    }
}

}  // namespace

SoakResult runSoak(const SoakOptions& options) {
    SoakResult result;
    test::StationSetup setup;
    setup.start = options.start;
    // No window yet: the station calibrates on the box and times its first scan.
    setup.settings = test::settingsFile("COM1", 0, 0, 0, 0, "GB", 0, options.recordRaw);
    setup.com1 = options.com1;
    // A backstop behind the exit key below: for 3 days the key comes after 72 hours and 10
    // minutes, the limit after 74 hours. A run that reaches the limit ends with a non-zero exit
    // code and so with a fault.
    setup.hoursLimit = options.days * 24.0 + 2;
    test::Station station(setup);
    // Ends ten minutes into the day after the last one.
    station.keysAt(options.days * 86400.0 + 600, test::ALT_X);

    const VirtualTimeUs first = toVirtualTime(options.start);
    // The first midnight strictly after the start. A start at 18:00 gives one six hours on; a
    // start exactly at midnight gives the one a full day later, so no record is made for the day
    // before the run.
    VirtualTimeUs nextMidnight = first - first % US_PER_DAY + US_PER_DAY;
    result.peakPerDay = resetPeak();
    // The station's hook takes the screen captures and enforces the hour limit, so it is kept here
    // and called from the new one.
    auto stationHook = station.pc->clock.onAdvance;
    station.pc->clock.onAdvance = [&](VirtualTimeUs now) {
        // One call records at most one midnight; the next call then compares with the following
        // one.
        if (now >= nextMidnight) {
            SoakDay day;
            // One microsecond before midnight still belongs to the day that ended: the midnight
            // that opens 1 March 2004 gives 29 February.
            day.date = toCivil(nextMidnight - 1);
            day.peakKilobytes = statusKilobytes("VmHWM");
            day.openFiles = openFiles();
            result.days.push_back(day);
            // Comes after the peak was read, so the next day starts from the memory held at this
            // midnight.
            if (result.peakPerDay) resetPeak();
            nextMidnight += US_PER_DAY;
        }
        // Called last because it can throw at the hour limit, and the day is already recorded by
        // then.
        stationHook(now);
    };

    const auto wallStart = std::chrono::steady_clock::now();
    try {
        // If this throws, exitCode keeps its initial -1, and the check below adds a second fault
        // line.
        result.exitCode = station.run();
    } catch (const IoFailure& failure) {
        result.faults.push_back(std::string("the run ended with ") + failure.what());
    }
    result.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (result.exitCode != 0)
        result.faults.push_back("exit code " + std::to_string(result.exitCode));

    if (static_cast<int>(result.days.size()) != options.days)
        result.faults.push_back(std::to_string(result.days.size()) + " midnights seen, not " +
                                std::to_string(options.days));
    // Taken by reference because the check also adds up the day's echoes in the record.
    for (auto& day : result.days)
        checkWholeDay(station.drive, day.date, options.recordRaw, day, result.faults);

    const DriveLook look = lookAtDrive(station.drive.root());
    for (const auto& fault : look.faults) result.faults.push_back(fault);
    for (const auto& temporary : look.temporaries)
        result.faults.push_back("left over: " + temporary);
    for (const auto& fault : reportsAgainstDayFiles(station.drive.root()))
        result.faults.push_back(fault);
    for (const auto& fault : slotsAgainstHours(station.drive.root()))
        result.faults.push_back(fault);
    // A report for every month the run went through.
    for (const auto& day : result.days) {
        const std::string report =
            "pelkorv7/datas/rmob/RMOB" + two(day.date.month) + two(day.date.year % 100) + ".txt";
        // Days of the same month share a report, so the loop stops at the first one missing rather
        // than repeating the fault for each day.
        if (!station.drive.exists(report)) {
            result.faults.push_back(report + " missing");
            break;
        }
    }

    if (result.days.size() >= 2) {
        const SoakDay& firstDay = result.days.front();
        const SoakDay& lastDay = result.days.back();
        // Allows five percent of growth in whole numbers: 20000 kB on the first day lets the last
        // reach 21000. Two unreadable figures, both 0, raise no fault.
        if (options.checkMemory && lastDay.peakKilobytes > firstDay.peakKilobytes * 105 / 100)
            result.faults.push_back("peak memory grew: " + std::to_string(firstDay.peakKilobytes) +
                                    " kB on the first day, " +
                                    std::to_string(lastDay.peakKilobytes) + " kB on the last");
        for (const auto& day : result.days)
            if (day.openFiles != firstDay.openFiles) {
                result.faults.push_back(
                    "open files changed: " + std::to_string(firstDay.openFiles) + " then " +
                    std::to_string(day.openFiles) + " on " + dayKeyOf(day.date));
                break;
            }
    }
    return result;
}

std::string soakTable(const SoakResult& result) {
    std::ostringstream out;
    out << "day         peak kB  open files  echoes\n";
    for (const auto& day : result.days) {
        char line[96];
        std::snprintf(line, sizeof line, "%04d-%02d-%02d  %7ld  %10d  %6d\n", day.date.year,
                      day.date.month, day.date.day, day.peakKilobytes, day.openFiles, day.echoes);
        out << line;
    }
    // Counts whole recorded days; the minutes run after the last midnight are left out of the
    // speed.
    const double hours = result.days.size() * 24.0;
    char summary[160];
    std::snprintf(
        summary, sizeof summary,
        "%zu days in %.1f s of wall time (%.1f simulated hours a second), %s, %zu faults\n",
        result.days.size(), result.wallSeconds,
        result.wallSeconds > 0 ? hours / result.wallSeconds : 0.0,
        result.peakPerDay ? "peaks per day" : "peaks of the whole run so far",
        result.faults.size());
    out << summary;
    return out.str();
}

}  // namespace pk7::robustness
