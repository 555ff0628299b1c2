// Files edited by hand or damaged: every reader of the station's files takes any bytes without
// crashing or reading out of bounds. The settings reader may end with the invalid-number
// report (106); the others never fail on content. Seeded, so a failure repeats.
#include <random>

#include "core/day_steps.h"
#include "files/day_files.h"
#include "files/histogram.h"
#include "files/hourly_file.h"
#include "files/monthly_report.h"
#include "files/observer_file.h"
#include "files/settings_file.h"
#include "files/ten_minute_file.h"
#include "tests/files/files_fixture.h"

namespace pk7::test {
namespace {

// Bytes with the pieces the readers look for: digits, separators, "?", signs, points,
// exponents, blanks, every kind of line end, and now and then a long line or any byte.
std::string damagedText(std::mt19937& random) {
    static const std::string pieces[] = {
        "0",  "7", "12", "12345", "99999999999", ";",  ";?",  "?",  "-",  "+",    ".",    "E",
        "e-", " ", "\t", "\r\n",  "\n",          "\r", "RAW", "ON", "FR", "COM1", "\x1a", "\xf8"};
    std::string text;
    const int count = std::uniform_int_distribution<int>(0, 120)(random);
    for (int i = 0; i < count; ++i) {
        const int kind = std::uniform_int_distribution<int>(0, 40)(random);
        if (kind == 0) {
            text += std::string(std::uniform_int_distribution<int>(200, 400)(random), '9');
        } else if (kind < 5) {
            text += static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
        } else {
            text += pieces[std::uniform_int_distribution<std::size_t>(
                0, std::size(pieces) - 1)(random)];
        }
    }
    return text;
}

class DamagedFiles : public FilesTest {
  protected:
    std::mt19937 random{20040309};

    DamagedFiles() {
        drive.write(MARKER, "09032004\r\n");
        drive.write(OBSERVER, "\r\n\r\n\r\n");
        prepareDayFiles(pc(), app);
    }
};

TEST_F(DamagedFiles, SettingsReadOrEndWithTheInvalidNumberReport) {
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        drive.write("pelkorv7/PK7.CFG", damagedText(random));
        app.language = round % 2 ? "FR" : LANGUAGE_UNSET;
        try {
            loadSettings(*pc().drive, LoadedSettings::of(app));
            EXPECT_LE(app.comPortName.size(), 255u);
            EXPECT_LE(app.language.size(), 255u);
            EXPECT_GE(app.highThreshold, 0);
            EXPECT_LE(app.highThreshold, 120);
            EXPECT_LE(app.samplingCount, MAX_STORED_SAMPLING_COUNT);
        } catch (const IoFailure& failure) {
            ASSERT_EQ(failure.code(), 106) << failure.what();
            ++refused;
        }
    }
    // Both outcomes occurred, so the inputs did reach the number reads.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, 400);
}

TEST_F(DamagedFiles, CountFilesAreReadAndRewrittenWhole) {
    const std::string hourly = std::string(STA) + "09032004.sta";
    const std::string slots = std::string(SHT) + "09032004.sht";
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        drive.write(hourly, damagedText(random));
        drive.write(slots, damagedText(random));
        app.currentHour = static_cast<std::int16_t>(round % 24);
        app.tenMinuteSlot = static_cast<std::int16_t>(round % 144);

        // A count line that cannot be read stops the station with the file and line named;
        // a write over it is refused too, so the file keeps what it held.
        try {
            reloadHourlyHistogram(pc().gfx, CountFiles(*pc().drive, app));
            loadTenMinuteCount(*pc().drive, app.dayFiles, app);
        } catch (const IoFailure& failure) {
            ASSERT_EQ(failure.code(), 106) << failure.what();
            EXPECT_NE(std::string(failure.what()).find("line "), std::string::npos);
            const bool inHourly = failure.dosPath().find(".sta") != std::string::npos;
            const std::string stored = drive.read(inHourly ? hourly : slots);
            EXPECT_THROW(inHourly ? writeHourlyFile(*pc().drive, app.dayFiles, app)
                                  : writeTenMinuteFile(*pc().drive, app.dayFiles, app),
                         IoFailure);
            EXPECT_EQ(drive.read(inHourly ? hourly : slots), stored);
            ++refused;
            continue;
        }
        writeMonthlyReport(*pc().drive, app.dayFiles, app.observer, pc().getDate());
        EXPECT_EQ(splitCrlf(drive.read(std::string(RMOB) + "RMOB0304.txt")).size(), 47u);

        writeHourlyFile(*pc().drive, app.dayFiles, app);
        writeTenMinuteFile(*pc().drive, app.dayFiles, app);
        const auto hours = splitCrlf(drive.read(hourly));
        const auto tens = splitCrlf(drive.read(slots));
        ASSERT_EQ(hours.size(), 24u);
        ASSERT_EQ(tens.size(), 144u);
        for (std::size_t h = 0; h < hours.size(); ++h) EXPECT_FALSE(hours[h].empty());
        EXPECT_EQ(hours[static_cast<std::size_t>(app.currentHour)],
                  std::to_string(app.currentHour) + ";" + std::to_string(app.hourCount));

        resetHourlyFile(*pc().drive, app.dayFiles);
        EXPECT_EQ(drive.read(hourly), countLines(24));
    }
    // Both outcomes occurred, so damaged lines did reach the count reads.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, 300);
}

TEST_F(DamagedFiles, MarkerAndObserverFilesAreReadByPosition) {
    for (int round = 0; round < 200; ++round) {
        drive.write(MARKER, damagedText(random));
        drive.write(OBSERVER, damagedText(random));
        prepareDayFiles(pc(), app);
        EXPECT_EQ(drive.read(MARKER), "09032004\r\n");
        readObserverNames(*pc().drive, app.observer);
        readObserverFile(*pc().drive, app.observer);
        EXPECT_LE(app.observer.remarks.size(), 255u);
        EXPECT_EQ(app.observer.remarks.find_first_of("\r\n"), std::string::npos);
    }
}

}  // namespace
}  // namespace pk7::test
