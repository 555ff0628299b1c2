// One kind of device a COM port can have behind it, as one row of the table in port_factory.cpp:
// how its value is written, one line of help, its keys, whether a value names it and what makes
// its device. The factory, --help and the device lists of the manual and the READMEs are all
// written from that table (the documents are checked against it by a test).
#pragma once

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/ports.h"
#include "platform/services.h"

namespace pk7 {

// What the maker of a port's device is given.
struct PortPlace {
    std::string_view portName;  // "COM1".."COM4", for messages
    Clock& clock;
};

struct PortKind {
    std::string_view syntax;  // the value as the documents write it: "wav:FILE[,loop][,read=US]"
    std::string_view help;    // one line, for --help and the README's table
    // Its options: "key=" takes a value, "key" alone is a flag.
    std::span<const std::string_view> keys;
    // Whether a value is of this kind; nullptr for the kind that takes every value no other
    // kind names (a device path).
    bool (*names)(std::string_view device);
    // The device, or nullptr with the reason in `error` (without the port name).
    std::unique_ptr<PortBackend> (*make)(const PortPlace& place, std::string_view device,
                                         std::string& error);
};

// Whether `item` ("loop", "read=20") is one of `keys`.
inline bool isPortKey(std::span<const std::string_view> keys, std::string_view item) {
    return std::any_of(keys.begin(), keys.end(), [item](std::string_view key) {
        return key.ends_with('=') ? item.starts_with(key) : item == key;
    });
}

// The names of `keys` ("read" for "read="), those `shown` does not already write, joined by
// ", ".
inline std::string portKeyNames(std::span<const std::string_view> keys,
                                std::string_view shown = {}) {
    std::string names;
    for (std::string_view key : keys) {
        if (shown.find(key) != std::string_view::npos) continue;
        names += (names.empty() ? "" : ", ") + std::string(key.substr(0, key.find('=')));
    }
    return names;
}

}  // namespace pk7
