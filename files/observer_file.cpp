#include "files/observer_file.h"

#include <string>

#include "files/observer_layout.h"
#include "files/text_lines.h"

namespace pk7 {

using observer_layout::ENTRIES;

// Layout of OBSERVER.CFG, CR LF after every line, nothing after the last:
//   [FIRST NAME]
//   Ann
//   [NAME]
//   Observer
//   ... (one key and one value for each entry of the layout table)
//   [OBSERVING METHOD]
//   Pelkor v 7.1 Software
//   [REMARKS]
//   PC 486 DX2
void writeObserverFile(DriveC& drive, const ObserverInfo& observer) {
    std::string text;
    for (const auto& entry : ENTRIES) {
        text += entry.key;
        text += "\r\n";
        text += entry.value ? std::string_view(observer.*entry.value)
                            : observer_layout::OBSERVING_METHOD;
        text += "\r\n";
    }
    drive.writeFile(OBSERVER_FILE, text);
}

void readObserverNames(const DriveC& drive, ObserverInfo& observer) {
    const auto lines = readLines(readTextFile(drive, OBSERVER_FILE), 4);
    observer.firstName = lines[1];
    observer.name = lines[3];
}

void readObserverValues(const DriveC& drive, ObserverInfo& observer) {
    const auto lines = readLines(readTextFile(drive, OBSERVER_FILE), observer_layout::LINE_COUNT);
    for (std::size_t i = 0; i < ENTRIES.size(); ++i) {
        if (ENTRIES[i].value) observer.*ENTRIES[i].value = lines[2 * i + 1];
    }
}

std::string observerFullName(const ObserverInfo& observer) {
    return withoutPadding(withoutPadding(observer.firstName) + " " + withoutPadding(observer.name));
}

}  // namespace pk7
