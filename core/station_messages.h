// The station's messages to a broker of a network (--mqtt), under the topic root (by default
// "pelkorv7/" and the observer's code). Nothing happens without a link; sending never waits.
//   <root>/status  retained, at each change of state, and "offline" as the link's last will:
//                  {"state":"acquiring","version":"7.1","station":{"observer":"Ann Observer",
//                   "country":"France","city":"Lyon","longitude":"002 20 14 E",
//                   "latitude":"48 51 24 N","frequency":"143.050"}}
//   <root>/hour    each closed hour: {"day":"2004-01-05","hour":14,"count":12,
//                   "seconds_without_signal":0}
//   <root>/event   each echo of the record, its row without the snapshot (eventJson of
//                  files/event_record.h)
#pragma once

#include <string>
#include <string_view>

#include "files/event_record.h"
#include "platform/machine.h"
#include "state/app_state.h"
#include "web/station_status.h"

namespace pk7 {

// The observer's code in a topic: the name with every character but letters, digits and "-"
// turned into "_" (as in the name of the monthly upload file); "station" when none is left.
std::string topicCodeOf(std::string_view observerName);

std::string statusMessage(std::string_view state, const ObserverInfo& observer);
// `dayKey` DDMMYYYY, as the day's files are named.
std::string hourMessage(std::string_view dayKey, int hour, EchoCount count,
                        int secondsWithoutSignal);

// Once the observer is known: the topic root and the last will.
void openStationLink(Machine& pc, const AppState& app);
void publishStationState(Machine& pc, const AppState& app, StationState state);
// The hour of `dayKey` closed with `count` echoes; its time without signal from the day's
// record of it.
void publishClosedHour(Machine& pc, std::string_view dayKey, int hour, EchoCount count);
void publishEvent(Machine& pc, const EchoEvent& event);
// What the link had to say, into the journal.
void sayLinkNotices(Machine& pc);

// What acquisitionPass keeps across its scan end to see an hour close in it.
struct HourMark {
    std::string dayKey;
    int hour = -1;
    EchoCount count = 0;
    bool signalLost = false;
};
HourMark hourMarkOf(const AppState& app);
// After a scan end: the hour message when the scan end closed the marked hour, the state when
// the signal was lost or came back, and the link's notices.
void afterScanEnd(Machine& pc, const AppState& app, const HourMark& before);

}  // namespace pk7
