// The events a station's run left in its event record, read back for the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/event_record.h"
#include "tests/support/test_drive.h"

namespace pk7::test {

inline constexpr const char* EVENTS_DB = "pelkorv7/datas/EVENTS/EVENTS.DB";

// Every stored event, oldest first, with its snapshot when asked; none when the record cannot be
// read (the test fails then).
inline std::vector<EchoEvent> storedEvents(const TestDrive& drive, bool withSnapshot = false) {
    std::string error;
    auto reader = EventReader::open(drive.host(EVENTS_DB), error);
    EXPECT_TRUE(reader) << error;
    if (!reader) return {};
    EventQuery all;
    all.withSnapshot = withSnapshot;
    auto events = reader->query(all, error);
    EXPECT_TRUE(events) << error;
    return events ? *events : std::vector<EchoEvent>{};
}

}  // namespace pk7::test
