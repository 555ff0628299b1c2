/*
 * Turns the text of a station file into a StationFile, or into a list of errors with their line
 * numbers. Each line is split into a key and a value, the key is looked up in a table, and the
 * table row tells which check the value gets and which member receives it. Checks answer with a
 * reason, where an empty string means accepted, and the parser goes on after a refusal to collect
 * them all. The station is handed out only when there was no error.
 */
#include "install/setup/station_file.h"

#include <array>
#include <set>
#include <vector>

#include "platform/cp437.h"
#include "platform/http_endpoint.h"
#include "state/rules.h"

namespace pk7::setup {

namespace {

// Selects the branch of apply() that checks and stores the value.
enum class Kind { Language, Port, Text, Longitude, Latitude, Whole, Threshold, SaveEvery, Http };

// One row of the key table. Only the columns noted for its kind mean anything; the others stay
// null or 0. The member pointers let one branch of apply() serve many keys, so a new text entry
// needs a row here and no new code.
struct Key {
    std::string_view name;
    Kind kind;
    std::string ObserverInfo::*field;                    // Text and Whole
    std::size_t minLength;                               // Text: 0 leaves the field empty (" ")
    std::size_t maxLength;                               // Text: characters; Whole: digits
    int maxValue;                                        // Whole
    std::optional<int> StationFile::*setting = nullptr;  // Threshold, SaveEvery
};

// The observer form's limits for each entry.
constexpr std::array<Key, 19> KEYS = {{
    {"language", Kind::Language, nullptr, 0, 0, 0},
    {"port", Kind::Port, nullptr, 0, 0, 0},
    {"first-name", Kind::Text, &ObserverInfo::firstName, 1, 20, 0},
    {"name", Kind::Text, &ObserverInfo::name, 3, 25, 0},
    {"country", Kind::Text, &ObserverInfo::country, 3, 20, 0},
    {"city", Kind::Text, &ObserverInfo::city, 3, 20, 0},
    {"longitude", Kind::Longitude, nullptr, 0, 0, 0},
    {"latitude", Kind::Latitude, nullptr, 0, 0, 0},
    {"frequency", Kind::Text, &ObserverInfo::frequency, 0, 20, 0},
    {"antenna", Kind::Text, &ObserverInfo::antenna, 0, 20, 0},
    {"azimuth", Kind::Whole, &ObserverInfo::azimuth, 0, 3, 360},
    {"elevation", Kind::Whole, &ObserverInfo::elevation, 0, 2, 90},
    {"preamplifier", Kind::Text, &ObserverInfo::preamplifier, 0, 20, 0},
    {"receiver", Kind::Text, &ObserverInfo::receiver, 0, 20, 0},
    {"remarks", Kind::Text, &ObserverInfo::remarks, 0, 20, 0},
    {"http", Kind::Http, nullptr, 0, 0, 0},
    {"high-threshold", Kind::Threshold, nullptr, 0, 3, MAX_THRESHOLD, &StationFile::highThreshold},
    {"low-threshold", Kind::Threshold, nullptr, 0, 3, MAX_THRESHOLD, &StationFile::lowThreshold},
    {"save-every", Kind::SaveEvery, nullptr, 0, 0, 0, &StationFile::saveEveryMinutes},
}};

// Missing ones are reported in this order, after the errors found in the lines themselves.
constexpr std::array<std::string_view, 7> REQUIRED = {"language", "port",      "name",    "country",
                                                      "city",     "longitude", "latitude"};

// Returns a view into the caller's text. Taking "\r" off the end makes a file with CRLF line ends
// read like one with plain newlines.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Several blanks in a row separate like one: "4  21 30 E" gives four words. They are views into
// `text`, valid as long as its characters are.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    while (true) {
        text = trim(text);
        if (text.empty()) return out;
        const auto end = text.find_first_of(" \t");
        out.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return out;
        text.remove_prefix(end);
    }
}

// Digits only, as the form's number keys give them: a sign is no digit.
std::optional<int> wholeNumber(std::string_view text, std::size_t maxDigits) {
    // The digit limit also rules out overflow: callers allow three digits at most, so 999 is the
    // largest value. Leading zeros count as digits, so "007" passes a limit of 3 and "0007" does
    // not.
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string zeroPadded(int value, std::size_t width) {
    std::string text = std::to_string(value);
    // zeroPadded(4, 3) gives "004". The min keeps the unsigned subtraction from wrapping when the
    // number is already wider than `width`; it is then returned whole.
    return std::string(width - std::min(width, text.size()), '0') + text;
}

// "D M S E|W" (or N|S) into the form's fixed-width digits and sign; a reason when refused.
std::string coordinate(std::string_view value, bool longitude, ObserverInfo& o) {
    // "4 21 30 E" as a longitude becomes "004", "21", "30" with the sign "-". The observer is
    // written only after every check has passed, so a refused value changes nothing in it.
    const auto parts = words(value);
    const int maxDegrees = longitude ? 180 : 90;
    const std::string letters = longitude ? "E or W" : "N or S";
    const std::string form = longitude ? "D M S E|W" : "D M S N|S";
    if (parts.size() != 4)
        return "give the " + std::string(longitude ? "longitude" : "latitude") + " as " + form;
    // Three digits are read for a latitude too: "045" is accepted and stored as "45".
    const auto degrees = wholeNumber(parts[0], 3);
    const auto minutes = wholeNumber(parts[1], 2);
    const auto seconds = wholeNumber(parts[2], 2);
    if (!degrees || *degrees > maxDegrees)
        return "degrees from 0 to " + std::to_string(maxDegrees) + ", not " + std::string(parts[0]);
    if (!minutes || *minutes > 59) return "minutes from 0 to 59, not " + std::string(parts[1]);
    if (!seconds || *seconds > 59) return "seconds from 0 to 59, not " + std::string(parts[2]);
    // The limit itself is valid only as a round figure: 180 0 0 passes, 180 0 1 does not.
    if (*degrees == maxDegrees && (*minutes > 0 || *seconds > 0))
        return "at most " + std::to_string(maxDegrees) + " degrees";
    const std::string_view side = parts[3];
    // East and south are negative, west and north positive. A letter of the other axis, such as N
    // in a longitude, matches no line and leaves `sign` empty, which is the test for a wrong side.
    std::string sign;
    if (longitude && (side == "E" || side == "e")) sign = "-";
    if (longitude && (side == "W" || side == "w")) sign = "+";
    if (!longitude && (side == "N" || side == "n")) sign = "+";
    if (!longitude && (side == "S" || side == "s")) sign = "-";
    if (sign.empty()) return "the side is " + letters + ", not " + std::string(side);
    if (longitude) {
        o.longitudeDegrees = zeroPadded(*degrees, 3);
        o.longitudeMinutes = zeroPadded(*minutes, 2);
        o.longitudeSeconds = zeroPadded(*seconds, 2);
        o.longitudeSign = sign;
    } else {
        o.latitudeDegrees = zeroPadded(*degrees, 2);
        o.latitudeMinutes = zeroPadded(*minutes, 2);
        o.latitudeSeconds = zeroPadded(*seconds, 2);
        o.latitudeSign = sign;
    }
    return {};
}

// Code page 437 length of UTF-8 text, refusing what the code page lacks and control bytes.
std::optional<std::string> textValue(std::string_view utf8) {
    // The cast matters: where char is signed, the bytes of an accented UTF-8 letter are negative
    // and would be taken for control bytes.
    for (char c : utf8)
        if (static_cast<unsigned char>(c) < 32) return std::nullopt;
    std::string text = utf8ToCp437(utf8);
    // A character the code page lacks comes out of the conversion as "?", so the text is refused
    // when it holds more of them than before. "5€" goes from none to one and is refused; a "?"
    // typed by the user is counted on both sides and passes.
    std::size_t questionMarks = 0;
    for (char c : utf8) questionMarks += c == '?';
    std::size_t converted = 0;
    for (char c : text) converted += c == '?';
    if (converted != questionMarks) return std::nullopt;
    return text;
}

// Checks one value and stores it through the row's member pointer or straight into `station`.
// Returns an empty string when stored, else the reason, with the station left as it was. `value`
// must be trimmed already; the fixed words are compared exactly, so "gb" is no language.
std::string apply(const Key& key, std::string_view value, StationFile& station) {
    switch (key.kind) {
        case Kind::Language:
            if (value != "GB" && value != "FR")
                return "language is GB or FR, not " + std::string(value);
            station.language = value;
            return {};
        case Kind::Port:
            // The length is tested first, which keeps value[3] inside the text.
            if (value.size() != 4 || !value.starts_with("COM") || value[3] < '1' || value[3] > '4')
                return "port is COM1, COM2, COM3 or COM4, not " + std::string(value);
            station.port = value;
            return {};
        case Kind::Http: {
            std::string reason;
            // The parsed endpoint is not kept, only its verdict: the text is stored as typed, for
            // main to print after --http.
            if (!parseHttpEndpoint(value, reason)) return "http: " + reason;
            station.http = std::string(value);
            return {};
        }
        case Kind::Threshold: {
            // The digit limit alone would let 200 through; the range check refuses it.
            const auto number = wholeNumber(value, key.maxLength);
            if (!number || !thresholdInRange(*number))
                return std::string(key.name) + " is a whole number from 0 to " +
                       std::to_string(MAX_THRESHOLD) + ", not " + std::string(value);
            station.*key.setting = *number;
            return {};
        }
        case Kind::SaveEvery: {
            if (value == "echo") {
                // 0 stands for "echo" and is a given value. Without a save-every line the optional
                // stays empty, and setUp then leaves the interval alone.
                station.*key.setting = 0;
                return {};
            }
            const auto number = wholeNumber(value, 2);
            if (!number || (*number != 15 && *number != 30 && *number != 60))
                return "save-every is echo, 15, 30 or 60 (minutes), not " + std::string(value);
            station.*key.setting = *number;
            return {};
        }
        case Kind::Longitude:
            return coordinate(value, true, station.observer);
        case Kind::Latitude:
            return coordinate(value, false, station.observer);
        case Kind::Whole: {
            const auto number = wholeNumber(value, key.maxLength);
            if (!number || *number > key.maxValue)
                return std::string(key.name) + " is a whole number from 0 to " +
                       std::to_string(key.maxValue) + ", not " + std::string(value);
            // Stored as typed, not rebuilt from the number: an azimuth of "045" keeps its zero.
            station.observer.*key.field = std::string(value);
            return {};
        }
        case Kind::Text: {
            // The lengths below are those of the converted text, one byte a character: "é" is two
            // bytes in UTF-8 but counts once, so twenty accented letters fit a limit of 20.
            const auto text = textValue(value);
            if (!text) return std::string(key.name) + " holds a character the station cannot store";
            if (text->size() < key.minLength)
                return std::string(key.name) + " needs at least " + std::to_string(key.minLength) +
                       " characters";
            if (text->size() > key.maxLength)
                return std::string(key.name) + " has at most " + std::to_string(key.maxLength) +
                       " characters";
            station.observer.*key.field = text->empty() ? " " : *text;
            return {};
        }
    }
    return {};
}

}  // namespace

// Reads the text line by line and never stops at an error. `fileName` serves only to head the
// messages, as in "my.txt:3: port needs a value".
ParsedStationFile parseStationFile(std::string_view text, std::string_view fileName) {
    StationFile station;
    // Optional entries left out are stored as the form stores an entry left empty.
    for (const Key& key : KEYS)
        if (key.field != nullptr && key.minLength == 0) station.observer.*key.field = " ";
    std::set<std::string_view> seen;
    ParsedStationFile parsed;
    const auto refuse = [&](int line, const std::string& reason) {
        parsed.errors.push_back(std::string(fileName) + ":" + std::to_string(line) + ": " + reason);
    };
    int lineNumber = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        // A last line without a newline ends at the end of the text; `pos` then passes the size
        // and the loop stops. A newline at the very end adds no further line.
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNumber;
        // Skipped only after counting, so the numbers match those of an editor. "#" opens a
        // comment only as the first character of a line; later on it is part of the value.
        if (line.empty() || line.front() == '#') continue;
        const auto space = line.find_first_of(" \t");
        const std::string_view name = line.substr(0, space);
        const std::string_view value =
            space == std::string_view::npos ? std::string_view() : trim(line.substr(space));
        const Key* key = nullptr;
        for (const Key& candidate : KEYS)
            if (candidate.name == name) key = &candidate;
        if (key == nullptr) {
            refuse(lineNumber, "unknown key '" + std::string(name) + "'");
            continue;
        }
        // The key is noted before its value is checked, so a required key with a bad value gives
        // one error and is not reported as missing too.
        if (!seen.insert(key->name).second) {
            refuse(lineNumber, std::string(name) + " is given twice");
            continue;
        }
        // A bare "antenna" keeps the " " set at the start. A bare "azimuth" is refused below: it
        // may be left out, but once given it needs a number.
        if (value.empty() && key->minLength == 0 && key->kind == Kind::Text) continue;
        if (value.empty()) {
            refuse(lineNumber, std::string(name) + " needs a value");
            continue;
        }
        if (auto reason = apply(*key, value, station); !reason.empty()) refuse(lineNumber, reason);
        // main names this line when it says that the endpoint was not written to host.conf.
        if (key->kind == Kind::Http) station.httpLine = lineNumber;
    }
    // A missing key has no line of its own, so the number of the last line is given, or 0 for an
    // empty file.
    for (std::string_view required : REQUIRED)
        if (!seen.count(required)) refuse(lineNumber, "no " + std::string(required) + " line");
    // All or nothing: with a single error the caller gets no station, only the messages.
    if (parsed.errors.empty()) parsed.station = station;
    return parsed;
}

}  // namespace pk7::setup
