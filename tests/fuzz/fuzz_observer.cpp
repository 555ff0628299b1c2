// The observer file OBSERVER.CFG edited by hand: both readers take any bytes, every value is one
// line of at most 255 characters, the monthly report keeps its 47 lines, and what was read
// writes back and reads again unchanged.
#include "files/monthly_report.h"
#include "files/observer_file.h"
#include "tests/fuzz/fuzz_support.h"

using namespace pk7;

namespace {

// Drives arbitrary bytes through the observer file's two readers, the monthly report and the
// writer, aborting at the first check that fails. The member pointers listed here let one loop
// check the form of the values after the first read and another compare them after the write, so a
// field left out of the list escapes both. The station is static and outlives an input, so each
// run replaces the file first and then restarts the virtual PC and its AppState.
std::vector<std::string ObserverInfo::*> valueFields() {
    return {&ObserverInfo::firstName,        &ObserverInfo::name,
            &ObserverInfo::country,          &ObserverInfo::city,
            &ObserverInfo::longitudeDegrees, &ObserverInfo::longitudeMinutes,
            &ObserverInfo::longitudeSeconds, &ObserverInfo::longitudeSign,
            &ObserverInfo::latitudeDegrees,  &ObserverInfo::latitudeMinutes,
            &ObserverInfo::latitudeSeconds,  &ObserverInfo::latitudeSign,
            &ObserverInfo::frequency,        &ObserverInfo::antenna,
            &ObserverInfo::azimuth,          &ObserverInfo::elevation,
            &ObserverInfo::preamplifier,     &ObserverInfo::receiver,
            &ObserverInfo::remarks};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::FuzzStation station;
    station.drive.write("pelkorv7/OBSERVER.CFG", fuzz::bytesOf(data, size));
    station.restart({2004, 3, 9, 7, 15, 0});
    AppState& app = *station.app;

    ObserverInfo names;
    readObserverNames(*station.machine().drive, names);
    FUZZ_CHECK(fuzz::isTextValue(names.firstName) && fuzz::isTextValue(names.name), names.name);

    readObserverFile(*station.machine().drive, app.observer);
    for (auto field : valueFields())
        FUZZ_CHECK(fuzz::isTextValue(app.observer.*field), app.observer.*field);
    FUZZ_CHECK(app.observer.firstName == names.firstName && app.observer.name == names.name,
               "both readers take lines 2 and 4");

    // The restart date names the report: March 2004 gives RMOB0304.txt, month before year.
    writeMonthlyReport(*station.machine().drive, app.dayFiles, app.observer,
                       station.machine().getDate());
    std::vector<std::string> lines;
    const std::string report = station.drive.read("pelkorv7/datas/rmob/RMOB0304.txt");
    FUZZ_CHECK(fuzz::crlfLines(report, lines) && lines.size() == 47, "report lines");
    FUZZ_CHECK(lines[32] == "[OBSERVER]" + app.observer.firstName + " " + app.observer.name,
               lines[32]);
    FUZZ_CHECK(lines[46] == "[REMARKS]" + app.observer.remarks, lines[46]);

    // A copy, because the second read overwrites app.observer and the comparison needs the values
    // of the first.
    const ObserverInfo read = app.observer;
    writeObserverFile(*station.machine().drive, read);
    readObserverFile(*station.machine().drive, app.observer);
    for (auto field : valueFields()) FUZZ_CHECK(app.observer.*field == read.*field, read.*field);
    return 0;
}
