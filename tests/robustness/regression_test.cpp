// Faults the long runs and the fuzzing found, each pinned down on the whole station or on the
// function where it lived.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/port_factory.h"
#include "state/numbers.h"

#include "tests/robustness/drive_check.h"
#include "tests/support/station.h"

namespace pk7::robustness {
namespace {

using test::splitCrlf;
using test::Station;
using test::StationSetup;

int countOf(const std::string& line) {
    return std::atoi(line.substr(line.find(';') + 1).c_str());
}

std::string withCount(std::string text, int line, int count) {
    const auto all = splitCrlf(text);
    std::string out;
    for (int i = 0; i < static_cast<int>(all.size()); ++i)
        out += (i == line ? std::to_string(i) + ";" + std::to_string(count) : all[i]) + "\r\n";
    return out;
}

std::string unknownLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::to_string(i) + ";?\r\n";
    return text;
}

// Started in a boundary minute (10:20), the first scan ends in that same minute: the slot that
// minute opens is the one already counting, so nothing of it may be stored and started over.
TEST(SlotStartedInItsBoundaryMinute, KeepsEveryEchoOfTheSlot) {
    StationSetup setup;
    setup.start = {2004, 1, 5, 10, 20, 0};
    setup.settings = test::settingsFile("COM1", 647, 33, 33 / 256.0, 10, "GB");
    setup.marker = "05012004\r\n";
    setup.com1 = "sim:seed=5,read=200,echoes=900";
    Station station(setup);
    // An earlier run of the same slot and hour stored 4 and 9.
    station.drive.write("pelkorv7/datas/sht/05012004.sht", withCount(unknownLines(144), 62, 4));
    station.drive.write("pelkorv7/datas/sta/05012004.sta", withCount(unknownLines(24), 10, 9));
    station.keysAt(15 * 60, test::ALT_X);
    ASSERT_EQ(station.run(), 0);

    const auto hours = splitCrlf(station.staFile("05012004"));
    const auto slots = splitCrlf(station.shtFile("05012004"));
    ASSERT_EQ(hours.size(), 24u);
    ASSERT_EQ(slots.size(), 144u);
    const int hourEchoes = countOf(hours[10]) - 9;
    const int slotEchoes = countOf(slots[62]) - 4 + countOf(slots[63]);
    ASSERT_GT(hourEchoes, 20);
    EXPECT_EQ(slotEchoes, hourEchoes) << slots[62] << " " << slots[63] << " " << hours[10];
}

// The box of COM1 with a spell of interference from `from` on: every read shows a fresh edge,
// so the scans saturate at level 255, until the station recalibrates (its first window is of
// 128 reads, the acquisition's are longer).
class InterferedBox final : public PortBackend {
  public:
    InterferedBox(std::unique_ptr<PortBackend> box, VirtualClock& clock, VirtualTimeUs from)
        : box_(std::move(box)), clock_(clock), from_(from) {}
    std::uint8_t readModemStatus() override { return box_->readModemStatus(); }
    void writeModemControl(std::uint8_t value) override { box_->writeModemControl(value); }
    std::int64_t countRisingEdges(std::int64_t reads) override {
        const std::int64_t edges = box_->countRisingEdges(reads);
        if (clock_.now() >= from_ && reads == 128) over_ = true;
        return clock_.now() >= from_ && !over_ ? reads : edges;
    }
    bool over() const { return over_; }

  private:
    std::unique_ptr<PortBackend> box_;
    VirtualClock& clock_;
    VirtualTimeUs from_;
    bool over_ = false;
};

// Saving once an hour, a saturated scan made the station recalibrate and then restore the hour
// and slot counts from the files, which did not hold the echoes counted since the last save.
TEST(RecalibrationAfterASaturatedScan, KeepsTheEchoesCountedBeforeIt) {
    StationSetup setup;
    setup.start = {2004, 1, 5, 14, 0, 0};
    setup.settings = test::settingsFile("COM1", 6165, 32, 0.125, 10, "GB", 60, true);
    setup.marker = "05012004\r\n";
    Station station(setup);
    PortSpecError error;
    const VirtualTimeUs spell = station.pc->clock.now() + 20 * 60 * 1'000'000LL;
    auto box = std::make_unique<InterferedBox>(
        makePortBackend("COM1", "sim:seed=3,echoes=600", station.pc->clock, error),
        station.pc->clock, spell);
    const InterferedBox& interference = *box;
    station.pc->ports.attach(0, std::move(box));
    station.keysAt(40 * 60, test::ALT_X);
    ASSERT_EQ(station.run(), 0);
    ASSERT_TRUE(interference.over()) << "no recalibration";
    ASSERT_EQ(splitCrlf(station.file("pelkorv7/PK7.CFG")).size(), 10u)
        << "the recalibration failed";

    // The hour count at every scan end, from the recording's index: it never goes back.
    const auto index = splitCrlf(station.file("pelkorv7/datas/ndx/05010414.NDX"));
    ASSERT_GT(index.size(), 60u) << station.file("pelkorv7/datas/ndx/05010414.NDX")
                                 << station.file("pelkorv7/PK7.CFG");
    int previous = 0;
    for (const auto& line : index) {
        const int count = std::atoi(line.c_str());
        EXPECT_GE(count, previous) << line;
        previous = std::max(previous, count);
    }
    EXPECT_GT(previous, 50);
    // The files hold at least the count of the last scan end: echoes of the unfinished scan
    // before the stop come on top.
    const auto hours = splitCrlf(station.staFile("05012004"));
    EXPECT_GE(countOf(hours[14]), previous);
    const auto slots = splitCrlf(station.shtFile("05012004"));
    int slotSum = 0;
    for (int s = 84; s <= 88; ++s) slotSum += countOf(slots[static_cast<std::size_t>(s)]);
    EXPECT_EQ(slotSum, countOf(hours[14]));
}

// A hand-edited window of -1e300, or a point period so small that the count per hour of the
// dead time is 1e303, reached the conversion to a 64-bit integer; outside its range that
// conversion has no defined result (it gave the most negative integer for both ends here).
TEST(RoundHalfAway, BeyondTheIntegerRangeGivesItsNearestEnd) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    const std::pair<double, std::int64_t> cases[] = {
        {2.5, 3},          {-2.5, -3},
        {0.4, 0},          {-0.4, 0},
        {1e300, max},      {3.6e303, max},
        {-1e300, min},     {0x1p63, max},
        {-0x1p63, min},    {0x1p62, 0x1p62},
        {std::nan(""), 0}, {HUGE_VAL, max},
        {-HUGE_VAL, min},  {9.007199254740993e15, 9007199254740992},
    };
    for (const auto& [value, rounded] : cases) EXPECT_EQ(roundHalfAway(value), rounded) << value;
}

}  // namespace
}  // namespace pk7::robustness
