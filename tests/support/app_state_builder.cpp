/*
 * Collects the parts of a state that a test names and writes them into an AppState in one go. The
 * setters only keep their value and return the builder, so calls can be chained in any order; a
 * later call for the same part replaces the earlier one. applyTo then sets the named parts and
 * derives the fields that depend on them.
 */
#include "tests/support/app_state_builder.h"

#include <stdexcept>

#include "files/day_files.h"
#include "platform/ports.h"

namespace pk7::test {

AppStateBuilder& AppStateBuilder::language(std::string code) {
    language_ = std::move(code);
    return *this;
}
AppStateBuilder& AppStateBuilder::port(std::string_view comName) {
    // An unknown name is refused here, at the call that gives it, so applyTo can use the port's
    // base without checking it again.
    if (!portBaseOf(comName)) throw std::invalid_argument("no such port: " + std::string(comName));
    port_ = std::string(comName);
    return *this;
}
AppStateBuilder& AppStateBuilder::window(double samplingCount) {
    window_ = samplingCount;
    return *this;
}
AppStateBuilder& AppStateBuilder::thresholds(int high, int low) {
    thresholds_ = {high, low};
    return *this;
}
AppStateBuilder& AppStateBuilder::reference(int level) {
    reference_ = level;
    return *this;
}
AppStateBuilder& AppStateBuilder::timedScan(int seconds) {
    scanSeconds_ = seconds;
    return *this;
}
AppStateBuilder& AppStateBuilder::deadTime(int points) {
    deadTimePoints_ = points;
    return *this;
}
AppStateBuilder& AppStateBuilder::saveEvery(int minutes) {
    saveMinutes_ = minutes;
    return *this;
}
AppStateBuilder& AppStateBuilder::at(const CivilDateTime& when) {
    at_ = when;
    return *this;
}

// Does not change the builder, so one builder can set up several records. A part that was not
// named is an empty optional and is skipped.
void AppStateBuilder::applyTo(AppState& app) const {
    if (language_) app.language = *language_;
    if (port_) {
        app.comPortName = *port_;
        app.portBase = *portBaseOf(*port_);
    }
    if (window_) app.samplingCount = *window_;
    if (thresholds_) {
        app.highThreshold = static_cast<std::int16_t>(thresholds_->first);
        app.lowThreshold = static_cast<std::int16_t>(thresholds_->second);
    }
    if (reference_) {
        app.referenceLevel = static_cast<std::int16_t>(*reference_);
        // The text is the level in decimal, so 128 gives "128".
        app.fluxText = std::to_string(*reference_);
    }
    if (scanSeconds_) {
        app.scanTime = static_cast<std::int16_t>(*scanSeconds_);
        // Reads the scan time stored on the line before, so that must come first; 30 s gives 30 /
        // 256 s a point.
        app.pointPeriod = pointPeriodOf(app.scanTime);
        app.scanTimeKnown = SCAN_TIME_KNOWN;
    }
    if (deadTimePoints_) app.delayPoints = static_cast<std::int16_t>(*deadTimePoints_);
    if (saveMinutes_) app.saveInterval = static_cast<std::int16_t>(*saveMinutes_);
    if (at_) {
        const CivilDateTime& when = *at_;
        app.currentHour = static_cast<std::int16_t>(when.hour);
        // Six slots to the hour, counted from midnight: 14:05 is slot 14 * 6 + 0 = 84.
        app.tenMinuteSlot = tenMinuteSlotOf(when.hour, when.minute);
        // The day of the week is worked out from the date, so a test cannot give one that
        // disagrees.
        const CalendarDate date{when.year, when.month, when.day, dayOfWeek(toVirtualTime(when))};
        // The language named on the builder goes first, otherwise the one the record already has.
        computeDayNames(app.dayFiles, date, language_.value_or(app.language));
        computeHourNames(app.dayFiles, when.hour);
    }
}

AppStateBuilder runningStation() {
    AppStateBuilder station;
    station.language("GB")
        .port("COM1")
        .window(6600)
        .thresholds(70, 70)
        .reference(128)
        .timedScan(30)
        .deadTime(10)
        .saveEvery(15)
        .at({2004, 1, 5, 14, 5, 0});
    return station;
}

}  // namespace pk7::test
