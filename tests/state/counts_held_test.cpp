// The count rule's state: which counts in memory a write may store, through each step that
// changes it.
#include <gtest/gtest.h>

#include <vector>

#include "state/app_state.h"

namespace pk7 {
namespace {

// The expected answers of hour() and slot() once a case's steps have run.
struct Held {
    bool hour;
    bool slot;
};

struct Case {
    const char* what;
    // Pointers to member functions, called in order on one object; an empty list leaves it as
    // constructed.
    std::vector<void (CountsHeld::*)()> steps;
    Held expected;
};

// The table fixes these rules: restored() makes both counts storable, forget() takes both away,
// and slotAwaitsHourChange() takes only the slot away. slotRestored() gives the slot back only
// when the hour is held, and a restored() after forget() also ends an earlier wait.
TEST(CountsHeld, StoresOnlyWhatWasRestoredUnderTheNamesInForce) {
    const std::vector<Case> cases = {
        {"nothing before the restore", {}, {false, false}},
        {"both once restored", {&CountsHeld::restored}, {true, true}},
        {"nothing during an hour change",
         {&CountsHeld::restored, &CountsHeld::forget},
         {false, false}},
        {"the hour alone while the new slot waits for the hour change",
         {&CountsHeld::restored, &CountsHeld::slotAwaitsHourChange},
         {true, false}},
        {"both again once the waiting slot is restored",
         {&CountsHeld::restored, &CountsHeld::slotAwaitsHourChange, &CountsHeld::slotRestored},
         {true, true}},
        {"both after the hour change's restore",
         {&CountsHeld::restored, &CountsHeld::slotAwaitsHourChange, &CountsHeld::forget,
          &CountsHeld::restored},
         {true, true}},
        {"no slot without its hour", {&CountsHeld::slotRestored}, {false, false}},
        {"a slot waiting before any restore claims nothing",
         {&CountsHeld::slotAwaitsHourChange},
         {false, false}},
    };
    for (const Case& c : cases) {
        // A new object for each case, so no steps carry over from the case before.
        CountsHeld held;
        for (auto step : c.steps) (held.*step)();
        EXPECT_EQ(held.hour(), c.expected.hour) << c.what;
        EXPECT_EQ(held.slot(), c.expected.slot) << c.what;
    }
}

}  // namespace
}  // namespace pk7
