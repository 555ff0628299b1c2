// The observer file: the 40 lines written byte for byte, and read back by position.
#include "files/observer_file.h"

#include "files/monthly_report.h"
#include "tests/files/files_fixture.h"

namespace pk7::test {
namespace {

// Every field distinct, the pre-amplifier empty and the elevation one space.
ObserverInfo sampleObserver() {
    ObserverInfo o;
    o.firstName = "Ann";
    o.name = "Observer";
    o.country = "France";
    // The escape \x87 is one byte, the code page 437 form of the letter, and it ends at "o"
    // because that is not a hex digit. A following letter from a to f would be taken into the
    // escape.
    o.city = "Besan\x87on";  // ç
    // The coordinates are text, so their leading zeros belong to the value: "006" has to come back
    // as "006", not "6".
    o.longitudeDegrees = "006";
    o.longitudeMinutes = "01";
    o.longitudeSeconds = "30";
    o.longitudeSign = "-";
    o.latitudeDegrees = "47";
    o.latitudeMinutes = "14";
    o.latitudeSeconds = "08";
    o.latitudeSign = "+";
    o.frequency = "143.050 MHz";
    o.antenna = "Yagi 5 el.";
    o.azimuth = "270";
    // One space here and an empty string in the next field give two different lines in the file,
    // so a writer or reader that trims blanks is caught.
    o.elevation = " ";
    o.preamplifier = "";
    o.receiver = "ICOM IC-R75";
    o.observingMethod = "Pelkor v 7.1 Software";
    o.remarks = "PC 486 DX2";
    return o;
}

// Compares the whole file as one string, which fixes the label spelling, the order, the line ends
// and the absence of extra lines in a single check. Labels and values alternate, twenty of each.
TEST_F(FilesTest, TheObserverFileHasFortyLinesExactly) {
    writeObserverFile(*pc().drive, sampleObserver());
    EXPECT_EQ(drive.read(OBSERVER), crlfLines({"[FIRST NAME]",
                                               "Ann",
                                               "[NAME]",
                                               "Observer",
                                               "[COUNTRY]",
                                               "France",
                                               "[CITY]",
                                               "Besan\x87on",
                                               "[LONGITUDE Deg]",
                                               "006",
                                               "[LONGITUDE MN]",
                                               "01",
                                               "[LONGITUDE Sec]",
                                               "30",
                                               "[LONGITUDE +/-]",
                                               "-",
                                               "[LATITUDE Deg]",
                                               "47",
                                               "[LATITUDE MN]",
                                               "14",
                                               "[LATITUDE Sec]",
                                               "08",
                                               "[LATITUDE +/-]",
                                               "+",
                                               "[FREQUENCY]",
                                               "143.050 MHz",
                                               "[ANTENNA]",
                                               "Yagi 5 el.",
                                               "[AZIMUT Deg]",
                                               "270",
                                               "[ELEVATION Deg]",
                                               " ",
                                               "[PRE-AMPLIFIER]",
                                               "",
                                               "[RECEIVER]",
                                               "ICOM IC-R75",
                                               "[OBSERVING METHOD]",
                                               "Pelkor v 7.1 Software",
                                               "[REMARKS]",
                                               "PC 486 DX2"}));
}

// Starts from a default ObserverInfo to show that an empty value still takes up a line. The reader
// goes by position, so a dropped line would move the values after it into the wrong fields.
TEST_F(FilesTest, EveryEmptyValueKeepsItsLine) {
    ObserverInfo blank;
    blank.observingMethod = "anything";  // the method line is always this software's
    writeObserverFile(*pc().drive, blank);
    const std::string text = drive.read(OBSERVER);
    const auto lines = splitCrlf(text);
    // This has to be an ASSERT: the loop below indexes up to lines[39] and would run past the end
    // of a shorter vector.
    ASSERT_EQ(lines.size(), 40u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    for (std::size_t i = 1; i < 40; i += 2) {
        if (i == 37)
            EXPECT_EQ(lines[i], "Pelkor v 7.1 Software");
        else
            EXPECT_EQ(lines[i], "") << "line " << i + 1;
    }
    EXPECT_EQ(lines[38], "[REMARKS]");
}

// Writes the sample, reads it into the fixture's app.observer and compares field by field. Because
// the sample values differ from one another, two swapped lines would show up as mismatches.
TEST_F(FilesTest, WhatIsWrittenReadsBackFieldByField) {
    const ObserverInfo written = sampleObserver();
    writeObserverFile(*pc().drive, written);
    readObserverFile(*pc().drive, app.observer);
    const ObserverInfo& back = app.observer;
    EXPECT_EQ(back.firstName, written.firstName);
    EXPECT_EQ(back.name, written.name);
    EXPECT_EQ(back.country, written.country);
    EXPECT_EQ(back.city, written.city);
    EXPECT_EQ(back.longitudeDegrees, written.longitudeDegrees);
    EXPECT_EQ(back.longitudeMinutes, written.longitudeMinutes);
    EXPECT_EQ(back.longitudeSeconds, written.longitudeSeconds);
    EXPECT_EQ(back.longitudeSign, written.longitudeSign);
    EXPECT_EQ(back.latitudeDegrees, written.latitudeDegrees);
    EXPECT_EQ(back.latitudeMinutes, written.latitudeMinutes);
    EXPECT_EQ(back.latitudeSeconds, written.latitudeSeconds);
    EXPECT_EQ(back.latitudeSign, written.latitudeSign);
    EXPECT_EQ(back.frequency, written.frequency);
    EXPECT_EQ(back.antenna, written.antenna);
    EXPECT_EQ(back.azimuth, written.azimuth);
    EXPECT_EQ(back.elevation, written.elevation);
    // The empty line has to be read as a value of its own. If it were skipped, the receiver and
    // remarks checked next would be off by one line.
    EXPECT_EQ(back.preamplifier, written.preamplifier);
    EXPECT_EQ(back.receiver, written.receiver);
    EXPECT_EQ(back.remarks, written.remarks);

    // A fresh object, so the country checked below cannot be left over from the full read above.
    ObserverInfo names;
    readObserverNames(*pc().drive, names);
    EXPECT_EQ(names.firstName, "Ann");
    EXPECT_EQ(names.name, "Observer");
    EXPECT_EQ(names.country, "");  // only the first four lines are read
}

// Takes the names reader through three files in turn: one that ends after two lines, one with an
// overlong value, and none at all.
TEST_F(FilesTest, TheNamesOfAShortOrMissingFile) {
    drive.write(OBSERVER, crlfLines({"[FIRST NAME]", "Jo"}));
    ObserverInfo names;
    // The old value tells a field that is cleared from one that is left untouched when its line is
    // missing.
    names.name = "old";
    readObserverNames(*pc().drive, names);
    EXPECT_EQ(names.firstName, "Jo");
    EXPECT_EQ(names.name, "");  // shorter than 3: the observer form comes up

    // The first name is 300 characters long and is cut to 255. The other 45 must be dropped with
    // their line, or "Long" would no longer be found at the fourth position.
    drive.write(OBSERVER, "[FIRST NAME]\r\n" + std::string(300, 'x') + "\r\n[NAME]\r\nLong\r\n");
    readObserverNames(*pc().drive, names);
    EXPECT_EQ(names.firstName, std::string(255, 'x'));
    EXPECT_EQ(names.name, "Long");

    std::filesystem::remove(drive.host(OBSERVER));
    try {
        readObserverNames(*pc().drive, names);
        // FAIL() records the failure and returns from the test instead of throwing, so the handler
        // below does not swallow it.
        FAIL() << "no error";
    } catch (const IoFailure& failure) {
        EXPECT_EQ(failure.code(), 2);
    }
}

}  // namespace
}  // namespace pk7::test
