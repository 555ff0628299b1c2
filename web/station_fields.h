// The station's published state as one list of fields: every page that names a field
// (/status.json, the page's table and its script, /metrics, the README's table) is written
// from this list, so a field is one entry here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "web/station_status.h"

namespace pk7 {

// How a value is written: in /status.json, and as a metric's sample.
enum class FieldType {
    Integer,  // 130
    Number,   // 187.5 (six significant digits)
    Degrees,  // 45.76000 (five decimals)
    Text,     // "Lyon" (UTF-8)
    Time,     // "2004-01-05T14:03:07Z"; a metric gives the Unix seconds
    Object,   // {...} of the field's members
    Counts,   // [4,9,null]: a count below 0 is not known
};

// A field's value in a status: none (null: not known yet), or the type's own (a text its own
// copy, so that a field may give one it makes; the counts a view of the status's).
using FieldValue =
    std::variant<std::monostate, std::int64_t, double, std::string, std::span<const std::int64_t>>;

// A row of the page's table of figures.
struct PageRow {
    std::string_view label{};  // empty: the field has no row
    // The cell's id and what it shows (a script expression over the status `s`); without one,
    // the cell has the field's name and shows its value ("none yet" while not known).
    std::string_view cell{};
    std::string_view script{};
};

// A metric of /metrics given by the field's value (left out while not known).
struct MetricOf {
    std::string_view name{};  // empty: no metric
    std::string_view type{};  // "gauge" or "counter"
    std::string_view help{};
    std::string_view note{};  // what the README adds to the help; empty: nothing
};

struct StationField {
    std::string_view name;  // its key in /status.json
    FieldType type;
    std::string_view unit{};                    // of the value, for the README; empty: none
    std::string_view help{};                    // what it is, for the README
    FieldValue (*value)(const StationStatus&);  // where it comes from
    PageRow row{};
    MetricOf metric{};
    const StationField* members = nullptr;  // an object's fields
    std::size_t memberCount = 0;
};

// The fields of /status.json in their order there.
std::span<const StationField> stationFields();

}  // namespace pk7
