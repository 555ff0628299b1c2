// A station nobody watches (no window): the screens that need a person say so, and a failed
// interface is tried again by itself; on the virtual PC, with the notices kept with their times.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "platform/port_factory.h"
#include "tests/support/station.h"
#include "ui/port_dialog.h"

namespace pk7 {
namespace {

using test::StationSetup;

// The notices, one entry per line with the virtual time (seconds from the start) it was flushed.
class TimedNotices : public std::stringbuf {
  public:
    explicit TimedNotices(VirtualClock& clock) : clock_(clock), start_(clock.now()) {}

    struct Line {
        double atS;
        std::string text;
    };
    std::vector<Line> lines;

    int count(std::string_view part) const {
        int n = 0;
        for (const Line& line : lines) n += line.text.find(part) != std::string::npos;
        return n;
    }

  protected:
    int sync() override {
        std::string text = str();
        str("");
        std::size_t from = 0;
        for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
            lines.push_back(
                {static_cast<double>(clock_.now() - start_) / 1e6, text.substr(from, end - from)});
        return 0;
    }

  private:
    VirtualClock& clock_;
    VirtualTimeUs start_;
};

// The interface of COM1 with no usable signal until `backAtS`, then a working box.
class BoxComesBack final : public PortBackend {
  public:
    BoxComesBack(VirtualClock& clock, double backAtS)
        : clock_(clock), backAtUs_(clock.now() + static_cast<VirtualTimeUs>(backAtS * 1e6)) {
        PortSpecError error;
        broken_ = makePortBackend("COM1", "sim:mode=saturate,read=1", clock, error);
        box_ = makePortBackend("COM1", "sim:seed=3", clock, error);
    }
    std::uint8_t readModemStatus() override { return now().readModemStatus(); }
    void writeModemControl(std::uint8_t value) override {
        broken_->writeModemControl(value);
        box_->writeModemControl(value);
    }
    std::int64_t countRisingEdges(std::int64_t reads) override {
        return now().countRisingEdges(reads);
    }

  private:
    PortBackend& now() { return clock_.now() < backAtUs_ ? *broken_ : *box_; }
    VirtualClock& clock_;
    VirtualTimeUs backAtUs_;
    std::unique_ptr<PortBackend> broken_, box_;
};

struct UnattendedStation {
    explicit UnattendedStation(const StationSetup& setup)
        : station(setup), notices(station.pc->clock), log(&notices) {
        station.pc->machine.unattendedNotices = &log;
    }
    test::Station station;
    TimedNotices notices;
    std::ostream log;
};

StationSetup uncalibratedStation() {
    StationSetup setup;
    setup.settings = test::settingsFile("COM1", 0, 0, 0, 0, "GB");
    setup.marker = "05012004\r\n";
    return setup;
}

TEST(Unattended, AScreenThatNeedsAPersonSaysSoOnceAndAQuitStillEndsIt) {
    const struct {
        const char* screen;
        std::string settings;
        std::string observer;  // empty: a complete one
    } cases[] = {
        {"The language screen", "*\r\n", ""},
        {"The observer form", test::settingsFile("COM1", 6600, 33, 33 / 256.0, 10, "GB"),
         test::observerFile("Ann", "Ob")},
        {"The port dialog", test::settingsFile("*", 0, 0, 0, 0, "GB"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        StationSetup setup;
        setup.settings = c.settings;
        setup.observer = c.observer;
        setup.marker = "05012004\r\n";
        UnattendedStation unattended(setup);
        const std::string observerBefore = unattended.station.file("pelkorv7/OBSERVER.CFG");
        unattended.station.keysAt(600, test::ALT_X);

        EXPECT_EQ(unattended.station.run(), 0);
        ASSERT_EQ(unattended.notices.lines.size(), 1u);
        const auto& notice = unattended.notices.lines[0];
        EXPECT_EQ(notice.text.rfind(c.screen, 0), 0u) << notice.text;
        EXPECT_NE(notice.text.find("\"pk7-setup FILE\""), std::string::npos) << notice.text;
        EXPECT_NE(notice.text.find("once with a window"), std::string::npos) << notice.text;
        EXPECT_LT(notice.atS, 5);
        // It waited for the quit and then ended at once, the person's files untouched.
        EXPECT_LT(static_cast<double>(unattended.station.pc->clock.elapsedUs()) / 1e6, 605);
        EXPECT_EQ(unattended.station.file("pelkorv7/OBSERVER.CFG"), observerBefore);
    }
}

TEST(Unattended, NoNoticeWhenSomebodyWatches) {
    StationSetup setup;
    setup.marker = "05012004\r\n";
    test::Station station(setup);
    station.keysAt(5, test::ALT_X);
    EXPECT_EQ(station.run(), 0);
    EXPECT_EQ(station.pc->machine.unattendedNotices, nullptr);
}

TEST(Unattended, RetryPausesDoubleFromFifteenSecondsUpToTenMinutes) {
    const int expected[] = {15, 30, 60, 120, 240, 480, 600, 600, 600};
    for (int tries = 0; tries < static_cast<int>(std::size(expected)); ++tries)
        EXPECT_EQ(portRetryPauseS(tries), expected[tries]) << tries;
    EXPECT_EQ(portRetryPauseS(1000), 600);
}

// No signal on COM1 for an hour, then the box is back: each try is said with its pause, the
// pauses grow, and the station then calibrates and counts on the same port with no key pressed.
TEST(Unattended, AFailedInterfaceIsTriedAgainAfterGrowingPausesUntilTheBoxIsBack) {
    StationSetup setup = uncalibratedStation();
    setup.start = {2004, 1, 5, 13, 0, 0};
    UnattendedStation unattended(setup);
    test::Station& station = unattended.station;
    station.pc->ports.attach(0, std::make_unique<BoxComesBack>(station.pc->clock, 3600));
    station.keysAt(3 * 3600, test::ALT_X);

    EXPECT_EQ(station.run(), 0);
    const auto& lines = unattended.notices.lines;
    std::vector<int> pauses;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& text = lines[i].text;
        const std::string announce =
            "COM1: no signal from the interface (cable, receiver?); "
            "trying COM1 again in ";
        if (text.rfind(announce, 0) != 0) continue;
        const int pauseS = std::stoi(text.substr(announce.size()));
        pauses.push_back(pauseS);
        ASSERT_LT(i + 1, lines.size()) << "no try after " << text;
        EXPECT_EQ(lines[i + 1].text,
                  "COM1: trying the interface again (try " + std::to_string(pauses.size()) + ")");
        EXPECT_NEAR(lines[i + 1].atS - lines[i].atS, pauseS, 0.2) << text;
    }
    // The tries at 16, 47, 108, 230, 471, 952 s and then every ten minutes find no signal
    // until the box is back at 3600 s; the try at 3959 s finds it.
    const std::vector<int> expected = {15, 30, 60, 120, 240, 480, 600, 600, 600, 600, 600};
    EXPECT_EQ(pauses, expected);
    EXPECT_EQ(unattended.notices.count("waits for a person"), 0);

    // Calibrated on COM1 and counting: the settings hold the port and a window, and the hour
    // after the box came back has its count.
    const std::string settings = station.file("pelkorv7/PK7.CFG");
    EXPECT_EQ(settings.rfind("COM1\r\n", 0), 0u) << settings;
    EXPECT_GT(std::stoi(settings.substr(6)), 100) << settings;
    EXPECT_EQ(station.staFile("05012004").find("15;?"), std::string::npos);
}

TEST(Unattended, AQuitDuringTheRetryPauseEndsTheProgramAtOnce) {
    UnattendedStation unattended(uncalibratedStation());
    test::Station& station = unattended.station;
    station.pc->ports.attach(0, std::make_unique<BoxComesBack>(station.pc->clock, 1e9));
    station.keysAt(60, test::ALT_X);

    EXPECT_EQ(station.run(), 0);
    ASSERT_FALSE(unattended.notices.lines.empty());
    const double endedS = static_cast<double>(station.pc->clock.elapsedUs()) / 1e6;
    EXPECT_GT(endedS, 60);
    EXPECT_LT(endedS, 62);
    // The day's files are whole.
    const std::string day = station.staFile("05012004");
    EXPECT_EQ(std::count(day.begin(), day.end(), '\n'), 24);
}

// A station stopped during its retries (a power cut, a reboot, the service stopped) and started
// again goes on trying its port, with nobody to answer a dialog.
TEST(Unattended, AStationRestartedDuringItsRetriesTriesTheSamePortAgain) {
    StationSetup setup = uncalibratedStation();
    std::string settingsInThePause;
    {
        UnattendedStation unattended(setup);
        test::Station& station = unattended.station;
        station.pc->ports.attach(0, std::make_unique<BoxComesBack>(station.pc->clock, 1e9));
        station.keysAt(60, test::ALT_X);
        EXPECT_EQ(station.run(), 0);
        settingsInThePause = station.file("pelkorv7/PK7.CFG");
    }
    // The failed port with no window and thresholds 70; the language kept.
    const std::string expected = "COM1\r\n     0\r\n70\r\n70\r\n";
    EXPECT_EQ(settingsInThePause.substr(0, expected.size()), expected);
    EXPECT_NE(settingsInThePause.find("\r\nGB\r\n"), std::string::npos) << settingsInThePause;

    setup.settings = settingsInThePause;
    UnattendedStation restarted(setup);
    test::Station& station = restarted.station;
    station.pc->ports.attach(0, std::make_unique<BoxComesBack>(station.pc->clock, 1e9));
    station.keysAt(120, test::ALT_X);
    EXPECT_EQ(station.run(), 0);
    EXPECT_EQ(restarted.notices.count("waits for a person"), 0);
    EXPECT_EQ(restarted.notices.count("COM1: trying the interface again (try 1)"), 1);
}

// With somebody at the screen the interface error empties the settings, as it always did: the
// next start asks for the language, the observer and the port again.
TEST(Unattended, WithAWindowTheInterfaceErrorEmptiesTheSettings) {
    test::Station station(uncalibratedStation());
    station.pc->ports.attach(0, std::make_unique<BoxComesBack>(station.pc->clock, 1e9));
    station.keysAt(60, test::ALT_X);
    EXPECT_EQ(station.run(), 0);
    EXPECT_EQ(station.file("pelkorv7/PK7.CFG"), "");
}

}  // namespace
}  // namespace pk7
