#include "platform/drive_c.h"

#include <gtest/gtest.h>

#include "tests/support/test_drive.h"

namespace pk7 {
namespace {

namespace fs = std::filesystem;

int failureCode(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const IoFailure& failure) {
        return failure.code();
    }
    return 0;
}

TEST(DriveC, ExistingNamesResolveWhateverTheCase) {
    test::TestDrive disk(false);
    disk.write("PELKORV7/DATAS/STA/05012004.sta", "x");
    DriveC drive(disk.root());
    EXPECT_EQ(drive.resolve("c:\\pelkorv7\\datas\\sta\\05012004.STA"),
              disk.host("PELKORV7/DATAS/STA/05012004.sta"));
    EXPECT_EQ(drive.resolve("C:\\PelKorV7\\Datas"), disk.host("PELKORV7/DATAS"));
    EXPECT_EQ(drive.readFile("c:\\PELKORV7\\datas\\sta\\05012004.sta"), "x");
    EXPECT_TRUE(drive.exists("c:\\pelkorv7\\DATAS\\sta"));
    EXPECT_TRUE(drive.isDirectory("c:/pelkorv7/datas/sta"));
    EXPECT_FALSE(drive.isDirectory("c:\\pelkorv7\\datas\\sta\\05012004.sta"));
}

TEST(DriveC, NewNamesAreCreatedWithTheCaseGiven) {
    test::TestDrive disk(false);
    fs::create_directories(disk.host("PELKORV7"));
    DriveC drive(disk.root());
    drive.makeDirectory("c:\\pelkorv7\\Datas");
    drive.writeFile("c:\\PELKORV7\\datas\\RMOB0104.txt", "report\r\n");
    EXPECT_TRUE(fs::is_directory(disk.host("PELKORV7/Datas")));
    EXPECT_EQ(disk.read("PELKORV7/Datas/RMOB0104.txt"), "report\r\n");
    // A second rewrite through another case finds the same file.
    drive.writeFile("c:\\pelkorv7\\DATAS\\rmob0104.TXT", "new\r\n");
    EXPECT_EQ(disk.read("PELKORV7/Datas/RMOB0104.txt"), "new\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(disk.host("PELKORV7/Datas")),
                            fs::directory_iterator()),
              1);
}

TEST(DriveC, NamesDifferingOnlyInCaseResolveToTheSameOneEveryTime) {
    test::TestDrive disk(false);
    disk.write("b/x", "lower b");
    disk.write("B/x", "upper B");
    DriveC drive(disk.root());
    // Byte order puts "B" before "b"; the exact spelling wins when it exists.
    EXPECT_EQ(drive.readFile("c:\\b\\x"), "lower b");
    EXPECT_EQ(drive.readFile("c:\\B\\X"), "upper B");
    disk.write("q/Ab", "1");
    disk.write("q/aB", "2");
    EXPECT_EQ(drive.readFile("c:\\q\\AB"), "1");
}

TEST(DriveC, NothingResolvesOutsideDriveC) {
    test::TestDrive disk(false);
    DriveC drive(disk.root());
    const char* refused[] = {
        "c:\\..\\etc\\passwd", "c:\\pelkorv7\\..\\..\\x", "..\\x",  "d:\\pelkorv7\\PK7.CFG", "a:x",
        "/etc/passwd",         "c:\\pelkorv7\\..",        "c:/../x"};
    for (const char* path : refused) {
        EXPECT_EQ(failureCode([&] { drive.resolve(path); }), 3) << path;
        EXPECT_EQ(failureCode([&] { drive.writeFile(path, "x"); }), 3) << path;
    }
    EXPECT_FALSE(fs::exists(disk.root().parent_path() / "x"));
    // "." stays where it is.
    EXPECT_EQ(drive.resolve("c:\\.\\a\\.\\b"), disk.host("a/b"));
}

TEST(DriveC, FailuresCarryTheDosErrorNumber) {
    test::TestDrive disk(false);
    disk.write("pelkorv7/PK7.CFG", "*\r\n");
    DriveC drive(disk.root());
    EXPECT_EQ(failureCode([&] { drive.readFile("c:\\pelkorv7\\OBSERVER.CFG"); }), 2);
    EXPECT_EQ(failureCode([&] { drive.readFile("c:\\nowhere\\PK7.CFG"); }), 3);
    EXPECT_EQ(failureCode([&] { drive.readFile("c:\\pelkorv7"); }), 5);
    EXPECT_EQ(failureCode([&] { drive.writeFile("c:\\nowhere\\x", "x"); }), 3);
    EXPECT_EQ(failureCode([&] { drive.writeFile("c:\\pelkorv7", "x"); }), 5);
    EXPECT_EQ(failureCode([&] { drive.makeDirectory("c:\\PELKORV7"); }), 5);
    EXPECT_EQ(failureCode([&] { drive.makeDirectory("c:\\a\\b"); }), 3);
    EXPECT_EQ(failureCode([&] { drive.appendFile("c:\\nowhere\\x", "x"); }), 3);
    EXPECT_EQ(failureCode([&] { drive.fileSize("c:\\pelkorv7\\none"); }), 2);
    EXPECT_EQ(drive.fileSize("c:\\pelkorv7\\pk7.cfg"), 3u);
    try {
        drive.readFile("c:\\pelkorv7\\OBSERVER.CFG");
    } catch (const IoFailure& failure) {
        EXPECT_EQ(failure.dosPath(), "c:\\pelkorv7\\OBSERVER.CFG");
        std::string report = ioErrorReport(failure);
        EXPECT_EQ(report.rfind("I/O error 2 (file not found): c:\\pelkorv7\\OBSERVER.CFG", 0), 0u)
            << report;
    }
}

TEST(DriveC, ARewriteKilledHalfWayLeavesTheOldContent) {
    test::TestDrive disk;
    const std::string old = "old hourly counts\r\n";
    disk.write("pelkorv7/datas/sta/05012004.sta", old);
    DriveC drive(disk.root());
    drive.failWriteAfter(1);
    const std::string fresh(4096, 'n');
    EXPECT_EQ(
        failureCode([&] { drive.writeFile("c:\\pelkorv7\\datas\\sta\\05012004.sta", fresh); }), 29);
    EXPECT_EQ(disk.read("pelkorv7/datas/sta/05012004.sta"), old);
    // No half-written temporary is left beside it, and the next rewrite goes through.
    EXPECT_EQ(std::distance(fs::directory_iterator(disk.host("pelkorv7/datas/sta")),
                            fs::directory_iterator()),
              1);
    drive.writeFile("c:\\pelkorv7\\datas\\sta\\05012004.sta", fresh);
    EXPECT_EQ(disk.read("pelkorv7/datas/sta/05012004.sta"), fresh);
}

TEST(DriveC, TheInjectedFailureCountsOperations) {
    test::TestDrive disk;
    DriveC drive(disk.root());
    drive.failWriteAfter(3);
    drive.writeFile("c:\\pelkorv7\\a", "1");
    drive.appendFile("c:\\pelkorv7\\a", "2");
    EXPECT_EQ(failureCode([&] { drive.appendFile("c:\\pelkorv7\\a", "3"); }), 29);
    drive.appendFile("c:\\pelkorv7\\a", "4");
    EXPECT_EQ(disk.read("pelkorv7/a"), "124");
}

TEST(DriveC, OpenFileWritesEachByteAtOnce) {
    test::TestDrive disk;
    DriveC drive(disk.root());
    {
        DriveC::OpenFile raw = drive.openForAppend("c:\\pelkorv7\\datas\\raw\\05010414.RAW", true);
        raw.writeByte(0);
        raw.writeByte(255);
        EXPECT_EQ(disk.read("pelkorv7/datas/raw/05010414.RAW"), std::string("\0\xff", 2));
        raw.close();
        EXPECT_FALSE(raw.isOpen());
        EXPECT_EQ(failureCode([&] { raw.writeByte(1); }), 6);
    }
    DriveC::OpenFile again = drive.openForAppend("c:\\pelkorv7\\datas\\raw\\05010414.raw", false);
    again.writeByte('x');
    again.close();
    EXPECT_EQ(disk.read("pelkorv7/datas/raw/05010414.RAW"), std::string("\0\xffx", 3));
    DriveC::OpenFile truncated =
        drive.openForAppend("c:\\pelkorv7\\datas\\raw\\05010414.raw", true);
    truncated.close();
    EXPECT_EQ(disk.read("pelkorv7/datas/raw/05010414.RAW"), "");
}

}  // namespace
}  // namespace pk7
