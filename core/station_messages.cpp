/*
 * Builds the station's JSON messages from the state, the observer file and the day's no-signal
 * record, and gives them to the machine's message link. The link is opened first, which fixes the
 * topic root and the last will; state, hour and event messages follow under that root. Around a
 * scan end the caller takes a mark beforehand and passes it back afterwards, and the difference
 * between mark and state decides what is sent.
 */
#include "core/station_messages.h"

#include <ostream>

#include "files/day_files.h"
#include "files/event_record.h"
#include "files/no_signal_layout.h"
#include "files/no_signal_record.h"
#include "files/observer_file.h"
#include "files/text_lines.h"
#include "platform/cp437.h"
#include "platform/host_options.h"
#include "platform/json_text.h"
#include "platform/rmob_config.h"

namespace pk7 {

namespace {

constexpr std::string_view STATUS_TOPIC = "status";
constexpr std::string_view HOUR_TOPIC = "hour";
constexpr std::string_view EVENT_TOPIC = "event";

// A station text (code page 437) as a JSON string.
std::string jsonText(std::string_view cp437) {
    // Converted before quoting, because JSON text is Unicode and accented code page 437 bytes are
    // not valid UTF-8.
    return jsonString(cp437ToUtf8(cp437));
}

std::string coordinate(const std::string& degrees, const std::string& minutes,
                       const std::string& seconds, char hemisphere) {
    return withoutPadding(degrees) + " " + withoutPadding(minutes) + " " + withoutPadding(seconds) +
           " " + hemisphere;
}

// The whole station description, from the observer file when it can be read: the state keeps
// only the names until a form needs the rest.
ObserverInfo stationIdentity(const Machine& pc, const AppState& app) {
    ObserverInfo observer = app.observer;
    try {
        if (pc.drive) readObserverValues(*pc.drive, observer);
    } catch (const std::exception&) {
        // A read that failed midway may have filled some fields, so the copy goes back to what the
        // state holds.
        observer = app.observer;
    }
    return observer;
}

}  // namespace

std::string topicCodeOf(std::string_view observerName) {
    const std::string code = codeFromName(withoutPadding(observerName));
    // True for an empty code as well as for one made only of underscores.
    if (code.find_first_not_of('_') == std::string::npos) return "station";
    return code;
}

std::string statusMessage(std::string_view state, const ObserverInfo& o) {
    const std::string observer = observerFullName(o);
    std::string text = "{\"state\":" + jsonText(state) +
                       ",\"version\":" + jsonText(packageVersion()) + ",\"station\":{";
    text += "\"observer\":" + jsonText(observer);
    text += ",\"country\":" + jsonText(withoutPadding(o.country));
    text += ",\"city\":" + jsonText(withoutPadding(o.city));
    // The observer file counts longitude positive to the West, so "+" gives W and anything else E.
    // Latitude below is the usual way round: only "-" gives S.
    text += ",\"longitude\":" +
            jsonText(coordinate(o.longitudeDegrees, o.longitudeMinutes, o.longitudeSeconds,
                                o.longitudeSign == "+" ? 'W' : 'E'));
    text += ",\"latitude\":" +
            jsonText(coordinate(o.latitudeDegrees, o.latitudeMinutes, o.latitudeSeconds,
                                o.latitudeSign == "-" ? 'S' : 'N'));
    text += ",\"frequency\":" + jsonText(withoutPadding(o.frequency));
    return text + "}}";
}

std::string hourMessage(std::string_view dayKey, int hour, EchoCount count,
                        int secondsWithoutSignal) {
    return "{\"day\":" + jsonText(isoDayOfKey(dayKey)) + ",\"hour\":" + std::to_string(hour) +
           ",\"count\":" + std::to_string(count) +
           ",\"seconds_without_signal\":" + std::to_string(secondsWithoutSignal) + "}";
}

void openStationLink(Machine& pc, const AppState& app) {
    if (!pc.messages) return;
    const ObserverInfo observer = stationIdentity(pc, app);
    // A configured code wins over the observer's name, and only the name falls back to "station".
    const std::string code =
        pc.observerCode.empty() ? topicCodeOf(app.observer.name) : codeFromName(pc.observerCode);
    // The will's text is built now, so it carries the station's description as it was at opening.
    // The retained "starting" then gives later subscribers a current state.
    pc.messages->open("pelkorv7/" + code, STATUS_TOPIC, statusMessage("offline", observer));
    pc.messages->publish(STATUS_TOPIC, statusMessage("starting", observer), Retain::Yes);
}

void publishStationState(Machine& pc, const AppState& app, StationState state) {
    if (!pc.messages) return;
    pc.messages->publish(STATUS_TOPIC,
                         statusMessage(stationStateName(state), stationIdentity(pc, app)),
                         Retain::Yes);
    sayLinkNotices(pc);
}

void publishClosedHour(Machine& pc, std::string_view dayKey, int hour, EchoCount count) {
    // The hour indexes the day's record below and the key is cut at fixed places, so both are
    // checked first.
    if (!pc.messages || hour < 0 || hour > 23 || dayKey.size() != 8) return;
    int withoutSignal = 0;
    try {
        // The key runs day, month, year, while CivilDay is filled year first: "05012004" gives
        // 2004, 1, 5. Non-numeric parts throw and leave the time without signal at 0.
        const CivilDay day{std::stoi(std::string(dayKey.substr(4, 4))),
                           std::stoi(std::string(dayKey.substr(2, 2))),
                           std::stoi(std::string(dayKey.substr(0, 2)))};
        const std::string path = std::string(no_signal::FOLDER) + noSignalFileName(day);
        if (pc.drive && pc.drive->exists(path))
            withoutSignal =
                no_signal::parse(pc.drive->readFile(path))[static_cast<std::size_t>(hour)];
    } catch (const std::exception&) {
        // The message goes without it rather than not at all; the counts are what matter.
    }
    // Not retained, so a later subscriber does not take an old hour for a new one.
    pc.messages->publish(HOUR_TOPIC, hourMessage(dayKey, hour, count, withoutSignal), Retain::No);
}

void publishEvent(Machine& pc, const EchoEvent& event) {
    if (!pc.messages) return;
    pc.messages->publish(EVENT_TOPIC, eventJson(event), Retain::No);
}

void sayLinkNotices(Machine& pc) {
    if (!pc.messages) return;
    // Said whatever --quiet, as the other troubles of the station's outside links are.
    std::ostream* out = pc.warnings ? pc.warnings : pc.progress;
    // The notices are taken even when there is no stream to write them to.
    for (const auto& notice : pc.messages->takeNotices())
        if (out) *out << "Pelkorv7: " << notice << '\n' << std::flush;
}

// Copies the values, so the mark keeps the old day, hour and count while the scan end changes the
// state.
HourMark hourMarkOf(const AppState& app) {
    return {app.dayFiles.dayKey, app.currentHour, app.hourCount, signalLost(app)};
}

void afterScanEnd(Machine& pc, const AppState& app, const HourMark& before) {
    if (!pc.messages) return;
    // The day is compared too, as a clock stepped to another date can show the same hour. The
    // message uses the mark: from hour 23 of 05012004 to hour 0 of 06012004, it reports hour 23 of
    // 2004-01-05.
    if (before.hour != app.currentHour || before.dayKey != app.dayFiles.dayKey)
        publishClosedHour(pc, before.dayKey, before.hour, before.count);
    // Sent only when the signal changes, not at every scan end.
    if (signalLost(app) != before.signalLost)
        publishStationState(pc, app,
                            signalLost(app) ? StationState::SignalLost : StationState::Acquiring);
    sayLinkNotices(pc);
}

}  // namespace pk7
