// What a real machine may hold where the station's files should be (a link out of drive C, a
// FIFO, /dev/zero, a file far too large), run through the whole station: the run ends at once
// with the I/O error report naming the file, and whatever a link points at is unchanged.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/drive_c.h"
#include "tests/support/station.h"

namespace pk7::robustness {
namespace {

namespace fs = std::filesystem;

enum class Planted { LinkToVictim, LinkToDevZero, Fifo, Oversized };

struct Case {
    const char* file;  // relative to drive C
    Planted planted;
    int code;
};

constexpr Case CASES[] = {
    {"pelkorv7/datas/ndx/05010414.NDX", Planted::LinkToVictim, 5},
    {"pelkorv7/datas/raw/05010414.RAW", Planted::LinkToVictim, 5},
    {"pelkorv7/PK7.CFG", Planted::LinkToVictim, 5},
    {"pelkorv7/datas/sta/05012004.sta", Planted::LinkToDevZero, 5},
    {"pelkorv7/datas/sta/05012004.sta", Planted::Fifo, 5},
    {"pelkorv7/sauve", Planted::Fifo, 5},
    {"pelkorv7/datas/sta/04012004.sta", Planted::Fifo, 5},  // read for the monthly report
    {"pelkorv7/datas/sta/05012004.sta", Planted::Oversized, 30},
    {"pelkorv7/OBSERVER.CFG", Planted::Oversized, 30},
};

std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

TEST(PlantedFiles, EndTheRunWithTheReportAndLeaveTheVictimAlone) {
    const std::string victimBytes = "the victim's own bytes\n";
    for (const Case& c : CASES) {
        test::StationSetup setup =
            test::busyStation({2004, 1, 5, 14, 30, 0}, "05012004\r\n", 0, true);
        setup.com1 = "sim:seed=2,read=200,echoes=600";
        setup.hoursLimit = 1;
        test::Station station(setup);
        test::TestDrive outside(false);
        outside.write("victim.txt", victimBytes);
        const fs::path at = station.drive.host(c.file);
        std::error_code ec;
        fs::remove(at, ec);
        switch (c.planted) {
            case Planted::LinkToVictim:
                fs::create_symlink(outside.host("victim.txt"), at);
                break;
            case Planted::LinkToDevZero:
                fs::create_symlink("/dev/zero", at);
                break;
            case Planted::Fifo:
                ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
                break;
            case Planted::Oversized:
                station.drive.write(c.file, std::string(100 * 1024, '7') + "\r\n");
                break;
        }
        station.keysAt(120, test::ALT_X);
        int code = 0;
        std::string dosPath;
        try {
            station.run();
        } catch (const IoFailure& failure) {
            code = failure.code();
            dosPath = failure.dosPath();
        }
        EXPECT_EQ(code, c.code) << c.file;
        std::string expected = "c:\\" + std::string(c.file);
        for (char& ch : expected)
            if (ch == '/') ch = '\\';
        EXPECT_EQ(lowered(dosPath), lowered(expected)) << c.file;
        EXPECT_EQ(outside.read("victim.txt"), victimBytes) << c.file;
    }
}

}  // namespace
}  // namespace pk7::robustness
