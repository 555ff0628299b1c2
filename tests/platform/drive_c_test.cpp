#include "platform/drive_c.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "tests/support/test_drive.h"

namespace pk7 {
namespace {

namespace fs = std::filesystem;

// Zero means the operation ended normally, so expecting a nonzero code also fails when nothing was
// thrown. Only IoFailure is caught: any other exception goes on to the test framework and fails
// the test there.
int failureCode(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const IoFailure& failure) {
        return failure.code();
    }
    return 0;
}

// Each part of a path is matched without regard to case, and the result carries the spelling found
// on the host, not the one asked for.
TEST(DriveC, ExistingNamesResolveWhateverTheCase) {
    // The default drive already holds a lower-case pelkorv7, which would be a second match beside
    // the upper-case folder made here.
    test::TestDrive disk(false);
    disk.write("PELKORV7/DATAS/STA/05012004.sta", "x");
    DriveC drive(disk.root());
    EXPECT_EQ(drive.resolve("c:\\pelkorv7\\datas\\sta\\05012004.STA"),
              disk.host("PELKORV7/DATAS/STA/05012004.sta"));
    EXPECT_EQ(drive.resolve("C:\\PelKorV7\\Datas"), disk.host("PELKORV7/DATAS"));
    EXPECT_EQ(drive.readFile("c:\\PELKORV7\\datas\\sta\\05012004.sta"), "x");
    EXPECT_TRUE(drive.exists("c:\\pelkorv7\\DATAS\\sta"));
    // Forward slashes separate the parts of a path just as backslashes do.
    EXPECT_TRUE(drive.isDirectory("c:/pelkorv7/datas/sta"));
    EXPECT_FALSE(drive.isDirectory("c:\\pelkorv7\\datas\\sta\\05012004.sta"));
}

// Folders on the way are looked up without regard to case, while a last part that matches nothing
// is created exactly as typed.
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
    // One entry shows that the second write replaced the file instead of adding rmob0104.TXT
    // beside it, and that no temporary stayed behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(disk.host("PELKORV7/Datas")),
                            fs::directory_iterator()),
              1);
}

// Needs a host file system that tells "b" from "B". Without a fixed rule the answer would hang on
// the order in which the host lists a folder, which is not specified.
TEST(DriveC, NamesDifferingOnlyInCaseResolveToTheSameOneEveryTime) {
    test::TestDrive disk(false);
    disk.write("b/x", "lower b");
    disk.write("B/x", "upper B");
    DriveC drive(disk.root());
    // Byte order puts "B" before "b"; the exact spelling wins when it exists.
    EXPECT_EQ(drive.readFile("c:\\b\\x"), "lower b");
    // The choice is made part by part: "B" is an exact match, then "X" finds "x" by ignoring case.
    EXPECT_EQ(drive.readFile("c:\\B\\X"), "upper B");
    disk.write("q/Ab", "1");
    disk.write("q/aB", "2");
    // Neither name is spelled "AB", so byte order decides: 'A' is 65 and 'a' is 97, which puts
    // "Ab" first.
    EXPECT_EQ(drive.readFile("c:\\q\\AB"), "1");
}

// A ".." is refused wherever it stands, not worked out: "c:\pelkorv7\.." would only lead back to
// the root, yet it fails with 3 like the others.
TEST(DriveC, NothingResolvesOutsideDriveC) {
    test::TestDrive disk(false);
    DriveC drive(disk.root());
    const char* refused[] = {
        "c:\\..\\etc\\passwd", "c:\\pelkorv7\\..\\..\\x", "..\\x",  "d:\\pelkorv7\\PK7.CFG", "a:x",
        "/etc/passwd",         "c:\\pelkorv7\\..",        "c:/../x"};
    for (const char* path : refused) {
        // Asking both resolve and writeFile shows that the refusal covers the plain lookup as well
        // as an operation that would create something.
        EXPECT_EQ(failureCode([&] { drive.resolve(path); }), 3) << path;
        EXPECT_EQ(failureCode([&] { drive.writeFile(path, "x"); }), 3) << path;
    }
    // Climbing one level above the root would have put "x" in the parent folder, so that is where
    // it is looked for.
    EXPECT_FALSE(fs::exists(disk.root().parent_path() / "x"));
    // "." stays where it is.
    EXPECT_EQ(drive.resolve("c:\\.\\a\\.\\b"), disk.host("a/b"));
}

// The code tells where the path broke: 2 when only the last part is missing, 3 when a folder on
// the way is missing, 5 when the name exists but is the wrong kind or already taken.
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
    // The content "*\r\n" is three bytes, so line ends count as stored.
    EXPECT_EQ(drive.fileSize("c:\\pelkorv7\\pk7.cfg"), 3u);
    try {
        // The same call has already given 2 above, so the handler below does run.
        drive.readFile("c:\\pelkorv7\\OBSERVER.CFG");
    } catch (const IoFailure& failure) {
        // The failure carries the DOS path the caller used, not the host path it resolved to.
        EXPECT_EQ(failure.dosPath(), "c:\\pelkorv7\\OBSERVER.CFG");
        std::string report = ioErrorReport(failure);
        // rfind with position 0 tries a match at the very start only, which makes this a prefix
        // test; the report may go on after it.
        EXPECT_EQ(report.rfind("I/O error 2 (file not found): c:\\pelkorv7\\OBSERVER.CFG", 0), 0u)
            << report;
    }
}

TEST(DriveC, ARewriteKilledHalfWayLeavesTheOldContent) {
    test::TestDrive disk;
    const std::string old = "old hourly counts\r\n";
    disk.write("pelkorv7/datas/sta/05012004.sta", old);
    DriveC drive(disk.root());
    // Arms the very next write operation to fail, which surfaces as code 29.
    drive.failWriteAfter(1);
    const std::string fresh(4096, 'n');
    EXPECT_EQ(
        failureCode([&] { drive.writeFile("c:\\pelkorv7\\datas\\sta\\05012004.sta", fresh); }), 29);
    EXPECT_EQ(disk.read("pelkorv7/datas/sta/05012004.sta"), old);
    // No half-written temporary is left beside it, and the next rewrite goes through.
    EXPECT_EQ(std::distance(fs::directory_iterator(disk.host("pelkorv7/datas/sta")),
                            fs::directory_iterator()),
              1);
    // The injected failure is spent once it has fired, so the same call now succeeds.
    drive.writeFile("c:\\pelkorv7\\datas\\sta\\05012004.sta", fresh);
    EXPECT_EQ(disk.read("pelkorv7/datas/sta/05012004.sta"), fresh);
}

// Rewrites and appends share one counter. With 3, the rewrite is the first operation, the append
// of "2" the second, and the append of "3" the third, which fails and leaves nothing in the file.
// The fourth works again, hence "124".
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

TEST(DriveC, OpenFileKeepsItsBytesUntilFlushedClosedOrDestroyed) {
    test::TestDrive disk;
    DriveC drive(disk.root());
    {
        DriveC::OpenFile raw = drive.openForAppend("c:\\pelkorv7\\datas\\raw\\05010414.RAW", true);
        raw.writeByte(0);
        raw.writeByte(255);
        EXPECT_EQ(disk.read("pelkorv7/datas/raw/05010414.RAW"), "");
        EXPECT_EQ(raw.pendingBytes(), 2u);
        raw.flush();
        EXPECT_EQ(disk.read("pelkorv7/datas/raw/05010414.RAW"), std::string("\0\xff", 2));
        raw.close();
        EXPECT_FALSE(raw.isOpen());
        EXPECT_EQ(failureCode([&] { raw.writeByte(1); }), 6);
    }
    DriveC::OpenFile again = drive.openForAppend("c:\\pelkorv7\\datas\\raw\\05010414.raw", false);
    again.writeByte('x');
    again.close();
    EXPECT_EQ(disk.read("pelkorv7/datas/raw/05010414.RAW"), std::string("\0\xffx", 3));
    {
        // Moved, then destroyed unclosed (the program ending on another file's failure): the
        // bytes are written all the same, once.
        DriveC::OpenFile first =
            drive.openForAppend("c:\\pelkorv7\\datas\\raw\\05010414.raw", false);
        first.writeByte('y');
        DriveC::OpenFile moved = std::move(first);
        moved.writeByte('z');
    }
    EXPECT_EQ(disk.read("pelkorv7/datas/raw/05010414.RAW"), std::string("\0\xffxyz", 5));
    {
        // A script's screenshot writes what every open file keeps, wherever it was moved to.
        DriveC::OpenFile kept;
        kept = drive.openForAppend("c:\\pelkorv7\\datas\\raw\\05010414.raw", false);
        kept.writeByte('1');
        DriveC::OpenFile other = drive.openForAppend("c:\\pelkorv7\\datas\\raw\\x.raw", true);
        other.writeByte('2');
        drive.flushOpenFiles();
        EXPECT_EQ(disk.read("pelkorv7/datas/raw/05010414.RAW"), std::string("\0\xffxyz1", 6));
        EXPECT_EQ(disk.read("pelkorv7/datas/raw/x.raw"), "2");
        kept.close();
        drive.flushOpenFiles();  // a closed file is left alone
    }
    drive.flushOpenFiles();  // and one destroyed is forgotten
    DriveC::OpenFile truncated =
        drive.openForAppend("c:\\pelkorv7\\datas\\raw\\05010414.raw", true);
    truncated.close();
    EXPECT_EQ(disk.read("pelkorv7/datas/raw/05010414.RAW"), "");
    {
        // A file that outlives its drive (a station's state kept past its PC) still writes its
        // bytes and closes, and touches the drive that is gone no more.
        DriveC::OpenFile outliving;
        {
            DriveC shortLived(disk.root());
            outliving = shortLived.openForAppend("c:\\pelkorv7\\datas\\raw\\05010414.raw", true);
            outliving.writeByte('w');
        }
        DriveC::OpenFile movedOn = std::move(outliving);
    }
    EXPECT_EQ(disk.read("pelkorv7/datas/raw/05010414.RAW"), "w");
}

// Without SA_RESTART, an open() that would block on a FIFO fails with EINTR after a while
// instead of hanging the test: a drive that blocks shows as a wrong error, not a stuck run.
class OpenWatchdog {
  public:
    // The zeroed action leaves sa_flags without SA_RESTART. The handler does nothing but has to be
    // there, because SIGALRM's default action ends the process.
    OpenWatchdog() {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        ::sigaction(SIGALRM, &action, &previous_);
        ::alarm(2);
    }
    // The alarm is cancelled before the old handler returns. In the other order, an alarm going
    // off in between would meet the previous disposition, which may end the process.
    ~OpenWatchdog() {
        ::alarm(0);
        ::sigaction(SIGALRM, &previous_, nullptr);
    }

  private:
    // Signal dispositions belong to the whole process, so the earlier one is kept here and put
    // back for the tests that follow.
    struct sigaction previous_ {};
};

// What an attacker or an accident puts where a data file should be.
struct Plant {
    // Used only in failure messages, to tell which case went wrong.
    const char* what;
    // Puts the obstacle at the data file's place. The victim is a file on another TestDrive that
    // must stay unchanged; cases with no use for it ignore it.
    void (*make)(const fs::path& at, const fs::path& victim);
};
// Each entry would go wrong in its own way if opened plainly: /dev/zero never runs out of bytes, a
// dangling link can get its target created, and a FIFO can block until someone opens the other
// end.
const Plant PLANTS[] = {
    {"a link to a file outside drive C",
     [](const fs::path& at, const fs::path& victim) { fs::create_symlink(victim, at); }},
    {"a link to /dev/zero",
     [](const fs::path& at, const fs::path&) { fs::create_symlink("/dev/zero", at); }},
    {"a dangling link out of drive C",
     [](const fs::path& at, const fs::path& victim) {
         // The target sits beside the victim and does not exist, so the test can tell whether an
         // operation created it.
         fs::create_symlink(victim.parent_path() / "not-yet", at);
     }},
    {"a FIFO",
     [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
    {"a folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
};

// Every data file operation refuses what is not a regular file (I/O error 5), at once, and the
// file a link points at is unchanged byte for byte.
TEST(DriveC, OnlyRegularFilesAreDataFiles) {
    using Operation = void (*)(DriveC&, const char*);
    // Lambdas without captures convert to one function pointer type, which lets all six calls
    // share a table. Their results are dropped, since only the failure code matters here.
    const std::pair<const char*, Operation> operations[] = {
        {"read", [](DriveC& d, const char* p) { d.readFile(p); }},
        {"rewrite", [](DriveC& d, const char* p) { d.writeFile(p, "1;5\r\n"); }},
        {"append", [](DriveC& d, const char* p) { d.appendFile(p, "index line\r\n"); }},
        {"open to append", [](DriveC& d, const char* p) { d.openForAppend(p, false); }},
        {"open afresh", [](DriveC& d, const char* p) { d.openForAppend(p, true); }},
        {"size", [](DriveC& d, const char* p) { d.fileSize(p); }},
    };
    const char* dosPath = "c:\\pelkorv7\\datas\\ndx\\05010414.NDX";
    const std::string victimBytes = "the victim's own bytes\n";
    for (const Plant& plant : PLANTS) {
        for (const auto& [name, operation] : operations) {
            // Fresh drives for each of the 5 x 6 combinations, so that what one operation did
            // cannot hide or cause the outcome of the next.
            test::TestDrive disk;
            test::TestDrive outside(false);
            const fs::path victim = outside.host("victim.txt");
            outside.write("victim.txt", victimBytes);
            const fs::path at = disk.host("pelkorv7/datas/ndx/05010414.NDX");
            plant.make(at, victim);
            DriveC drive(disk.root());
            int code = 0;
            {
                // The inner scope ends the watchdog right after the operation, so the alarm cannot
                // interrupt the checks below.
                OpenWatchdog watchdog;
                code = failureCode([&] { operation(drive, dosPath); });
            }
            const std::string context = std::string(name) + " of " + plant.what;
            EXPECT_EQ(code, 5) << context;
            EXPECT_EQ(outside.read("victim.txt"), victimBytes) << context;
            EXPECT_FALSE(fs::exists(outside.host("not-yet"))) << context;
            // symlink_status looks at the link itself; a plain exists would follow the dangling
            // link and report nothing there. The obstacle must be neither removed nor replaced.
            EXPECT_TRUE(fs::exists(fs::symlink_status(at))) << context;
        }
    }
    // The report says what stood there.
    test::TestDrive disk;
    ASSERT_EQ(::mkfifo(disk.host("pelkorv7/sauve").c_str(), 0644), 0);
    try {
        OpenWatchdog watchdog;
        DriveC(disk.root()).readFile("c:\\pelkorv7\\sauve");
        // Reached only when no exception came; without this line the test would pass silently in
        // that case.
        ADD_FAILURE() << "a FIFO was read";
    } catch (const IoFailure& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "I/O error 5 (access denied): c:\\pelkorv7\\sauve [a FIFO, not a regular file]");
    }
}

// A name planted where a rewrite's temporary used to go is never written through: the victim
// keeps its bytes, the file gets its new content, and no temporary of ours is left.
TEST(DriveC, RewritesGoThroughFreshTemporaries) {
    // Pairs each DOS path with a predictable temporary name: a dot, the file's name and ".tmp".
    const std::pair<const char*, const char*> targets[] = {
        {"c:\\pelkorv7\\PK7.CFG", "pelkorv7/.PK7.CFG.tmp"},
        {"c:\\pelkorv7\\datas\\sta\\05012004.sta", "pelkorv7/datas/sta/.05012004.sta.tmp"},
    };
    for (const auto& [dosPath, plantedAt] : targets) {
        test::TestDrive disk;
        test::TestDrive outside(false);
        outside.write("victim.txt", "victim\n");
        fs::create_symlink(outside.host("victim.txt"), disk.host(plantedAt));
        DriveC drive(disk.root());
        drive.writeFile(dosPath, "new\r\n");
        // The second rewrite is certain to find an existing target, so replacing a file is covered
        // whatever the first one found.
        drive.writeFile(dosPath, "newer\r\n");
        EXPECT_EQ(outside.read("victim.txt"), "victim\n") << dosPath;
        EXPECT_EQ(drive.readFile(dosPath), "newer\r\n") << dosPath;
        const fs::path folder = disk.host(plantedAt).parent_path();
        std::vector<std::string> names;
        // Folders are skipped because the station's folder also holds subfolders such as datas.
        // The names are sorted afterwards, as the listing order is not specified.
        for (const auto& entry : fs::directory_iterator(folder))
            if (!entry.is_directory()) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        // The planted link comes first because '.' (46) sorts before digits and letters. Exactly
        // two names means the link is still there and no further temporary is.
        EXPECT_EQ(names, (std::vector<std::string>{disk.host(plantedAt).filename().string(),
                                                   drive.resolve(dosPath).filename().string()}))
            << dosPath;
    }
    // A rewrite keeps the permissions a file of the drive gets.
    test::TestDrive disk;
    DriveC drive(disk.root());
    drive.writeFile("c:\\pelkorv7\\PK7.CFG", "x\r\n");
    // The new file takes over the mode of the temporary it came from, so the owner must be able to
    // read it and must not get the execute bit.
    EXPECT_NE(fs::status(disk.host("pelkorv7/PK7.CFG")).permissions() & fs::perms::owner_read,
              fs::perms::none);
    EXPECT_EQ(fs::status(disk.host("pelkorv7/PK7.CFG")).permissions() & fs::perms::owner_exec,
              fs::perms::none);
}

// A folder of drive C that is itself a link (DATAS moved to another disk) is the observer's
// choice: files inside it are read and written as usual.
TEST(DriveC, AFolderThatIsALinkIsFollowed) {
    test::TestDrive disk(false);
    test::TestDrive elsewhere(false);
    fs::create_directories(disk.host("pelkorv7"));
    fs::create_directories(elsewhere.host("datas/sta"));
    // Only the datas part is a link. The rule against links applies to the data file itself, the
    // last part of the path, not to the folders leading to it.
    fs::create_directory_symlink(elsewhere.host("datas"), disk.host("pelkorv7/datas"));
    DriveC drive(disk.root());
    drive.writeFile("c:\\pelkorv7\\datas\\sta\\05012004.sta", "0;1\r\n");
    drive.appendFile("c:\\pelkorv7\\datas\\sta\\05012004.sta", "1;2\r\n");
    EXPECT_EQ(drive.readFile("c:\\pelkorv7\\datas\\sta\\05012004.sta"), "0;1\r\n1;2\r\n");
    // Reading on the other drive proves that the bytes went through the link and did not replace
    // it with a new folder.
    EXPECT_EQ(elsewhere.read("datas/sta/05012004.sta"), "0;1\r\n1;2\r\n");
}

// A read takes at most what the caller allows and reports a larger file (I/O error 30).
TEST(DriveC, ReadsAreBounded) {
    test::TestDrive disk;
    DriveC drive(disk.root());
    // Pairs of file size and expected code for a limit of 100. The limit itself is allowed, so 100
    // bytes pass and 101 fail; an empty file is a valid read.
    const std::pair<std::size_t, int> cases[] = {{0, 0}, {99, 0}, {100, 0}, {101, 30}, {70000, 30}};
    for (const auto& [size, code] : cases) {
        disk.write("pelkorv7/datas/sta/05012004.sta", std::string(size, '7'));
        std::string read;
        EXPECT_EQ(failureCode([&] {
                      read = drive.readFile("c:\\pelkorv7\\datas\\sta\\05012004.sta", 100);
                  }),
                  code)
            << size;
        // When the read throws, the assignment never happens and the string stays empty, so its
        // size means something only on success.
        if (code == 0) {
            EXPECT_EQ(read.size(), size);
        }
    }
}

// One program at a time on a drive C: a second is told who holds it; the lock goes with its
// holder, a file left by a killed holder does not count, and a link planted there is refused.
TEST(DriveLock, OneProgramAtATime) {
    test::TestDrive disk;
    DriveC drive(disk.root());
    // Both are outputs that each take fills in again, so they always describe the latest attempt.
    DriveLock::Outcome outcome{};
    std::string message;
    {
        DriveLock first = DriveLock::take(drive, outcome, message);
        ASSERT_EQ(outcome, DriveLock::Outcome::Held) << message;
        EXPECT_TRUE(first.held());
        EXPECT_EQ(disk.read("pelkorv7/PK7.LCK"), std::to_string(::getpid()) + "\r\n");
        // This attempt comes from the same process and must still fail, so the lock has to hold
        // between two objects, not just between processes. A classic fcntl record lock would let
        // it through.
        DriveLock second = DriveLock::take(drive, outcome, message);
        EXPECT_EQ(outcome, DriveLock::Outcome::InUse);
        EXPECT_FALSE(second.held());
        EXPECT_EQ(message, "drive C (" + disk.root().string() +
                               ") is in use by another Pelkorv7 (pid " +
                               std::to_string(::getpid()) + ")");
    }
    // The holder went out of scope at the brace above, and letting go of the lock also removes its
    // file.
    EXPECT_FALSE(disk.exists("pelkorv7/PK7.LCK"));

    // The file names another pid but nobody holds a lock on it, so its mere presence must not
    // block the drive.
    disk.write("pelkorv7/PK7.LCK", "99999\r\n");
    // The temporary lock is released at the end of this statement, which removes the file and
    // frees the name for the link created below.
    EXPECT_TRUE(DriveLock::take(drive, outcome, message).held());
    EXPECT_EQ(outcome, DriveLock::Outcome::Held);

    test::TestDrive outside(false);
    outside.write("victim.txt", "victim\n");
    fs::create_symlink(outside.host("victim.txt"), disk.host("pelkorv7/PK7.LCK"));
    EXPECT_FALSE(DriveLock::take(drive, outcome, message).held());
    // Failed is kept apart from InUse: nobody holds the drive, but the lock file could not be
    // used.
    EXPECT_EQ(outcome, DriveLock::Outcome::Failed);
    EXPECT_NE(message.find("a symbolic link"), std::string::npos) << message;
    EXPECT_EQ(outside.read("victim.txt"), "victim\n");

    // Before install has made the station's folder there is nothing to claim.
    test::TestDrive bare(false);
    EXPECT_FALSE(DriveLock::take(DriveC(bare.root()), outcome, message).held());
    EXPECT_EQ(outcome, DriveLock::Outcome::NoStation);
    // The previous attempt left text in message, so an empty string shows that take clears it.
    EXPECT_EQ(message, "");
}

// What a kill left in the middle of a rewrite goes when the next program takes the drive, at
// any depth of the station's folders; nothing else that merely looks alike is touched.
TEST(DriveLock, TakingTheDriveClearsTemporariesLeftByAKill) {
    test::TestDrive disk;
    {
        // A real temporary, as a kill before the rename leaves it.
        FileReplacement cut(disk.host("pelkorv7/datas/sta/05012004.sta"), 0644);
        ASSERT_EQ(cut.write("half"), 0);
        std::vector<fs::path> left;
        for (const auto& entry : fs::directory_iterator(disk.host("pelkorv7/datas/sta")))
            left.push_back(entry.path());
        // The target does not exist yet, so the only entry in the folder is the temporary.
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(isReplacementTemporary(left[0].filename().string())) << left[0];
        // The copy outlives the object, whatever becomes of its own temporary at the end of the
        // scope, and its name keeps the same pattern.
        fs::copy_file(left[0], disk.host("pelkorv7/datas/sta/.05012004.sta.k1ll3d.tmp"));
    }
    test::TestDrive outside(false);
    outside.write("victim.txt", "victim\n");
    // The flag says whether the name must go. The pattern is a dot, the target's name, a dot, six
    // letters or digits and ".tmp". Each kept name breaks one part: an ordinary file, "sta" with
    // three characters in place of six, no leading dot, a hyphen among the six, and no target name
    // at all.
    const std::pair<const char*, bool> names[] = {
        {"pelkorv7/.PK7.CFG.a1B2c3.tmp", true},
        {"pelkorv7/datas/sht/.05012004.sht.Zz9999.tmp", true},
        {"pelkorv7/datas/sta/05012004.sta", false},
        {"pelkorv7/.05012004.sta.tmp", false},
        {"pelkorv7/notes.a1B2c3.tmp", false},
        {"pelkorv7/.PK7.CFG.a1-2c3.tmp", false},
        {"pelkorv7/.a1B2c3.tmp", false},
    };
    for (const auto& [name, removed] : names) disk.write(name, "x");
    // The name fits the pattern but belongs to a link, which must stay: the name alone is not
    // enough for removal.
    fs::create_symlink(outside.host("victim.txt"), disk.host("pelkorv7/.OBSERVER.CFG.q1w2e3.tmp"));

    DriveLock::Outcome outcome{};
    std::string message;
    // The lock has a name so that it is held through the checks below; an unnamed result would be
    // released at once.
    const DriveLock lock = DriveLock::take(DriveC(disk.root()), outcome, message);
    ASSERT_EQ(outcome, DriveLock::Outcome::Held) << message;
    for (const auto& [name, removed] : names) EXPECT_EQ(disk.exists(name), !removed) << name;
    EXPECT_FALSE(disk.exists("pelkorv7/datas/sta/.05012004.sta.k1ll3d.tmp"));
    EXPECT_TRUE(fs::is_symlink(disk.host("pelkorv7/.OBSERVER.CFG.q1w2e3.tmp")));
    EXPECT_EQ(outside.read("victim.txt"), "victim\n");
}

}  // namespace
}  // namespace pk7

namespace pk7 {
namespace {

// What a drive that has looked everything up before answers after a change made behind its
// back, against a drive that looks for the first time.
struct Answers {
    fs::path host;
    bool exists, folder;
    int readCode;
    std::string content;
    bool operator==(const Answers&) const = default;
};

Answers answersOf(const DriveC& drive, const std::string& dosPath) {
    Answers a{drive.resolve(dosPath), drive.exists(dosPath), drive.isDirectory(dosPath), 0, ""};
    try {
        a.content = drive.readFile(dosPath);
    } catch (const IoFailure& failure) {
        a.readCode = failure.code();
    }
    return a;
}

TEST(DriveC, ChangesBehindItsBackAreSeenAtTheNextLookup) {
    struct Case {
        const char* what;
        std::function<void(const test::TestDrive&)> change;
    } cases[] = {
        {"file deleted", [](auto& d) { fs::remove(d.host("pelkorv7/datas/sta/05012004.sta")); }},
        {"file renamed to another case",
         [](auto& d) {
             fs::rename(d.host("pelkorv7/datas/sta/05012004.sta"),
                        d.host("pelkorv7/datas/sta/05012004.STA"));
         }},
        {"a twin in another case, first in byte order",
         [](auto& d) { d.write("pelkorv7/datas/sta/05012004.STA", "twin"); }},
        {"new file", [](auto& d) { d.write("pelkorv7/datas/sta/06012004.STA", "new"); }},
        {"folder renamed to another case",
         [](auto& d) { fs::rename(d.host("pelkorv7/datas/sta"), d.host("pelkorv7/datas/Sta")); }},
        {"folder moved away and made again",
         [](auto& d) {
             fs::rename(d.host("pelkorv7/datas"), d.host("pelkorv7/old"));
             d.write("pelkorv7/DATAS/STA/05012004.STA", "again");
         }},
        {"folder replaced by a file",
         [](auto& d) {
             fs::remove_all(d.host("pelkorv7/datas/sht"));
             d.write("pelkorv7/datas/sht", "file");
         }},
        {"file replaced by a link",
         [](auto& d) {
             fs::remove(d.host("pelkorv7/datas/sta/05012004.sta"));
             fs::create_symlink("/etc/hostname", d.host("pelkorv7/datas/sta/05012004.sta"));
         }},
    };
    const std::string asked[] = {
        "c:\\pelkorv7\\datas\\sta\\05012004.sta", "c:\\PELKORV7\\DATAS\\STA\\05012004.Sta",
        "c:\\pelkorv7\\datas\\sta\\06012004.sta", "c:\\pelkorv7\\datas\\sta",
        "c:\\pelkorv7\\datas\\sht\\05012004.sht", "c:\\pelkorv7\\datas\\sht"};
    // Drive C named with and without a slash at its end.
    for (const bool slash : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (slash ? ", drive C named with a slash" : ""));
            test::TestDrive disk;
            DriveC drive(slash ? disk.root() / "" : disk.root());
            drive.writeFile(asked[0], "ours");
            drive.writeFile(asked[4], "slots");
            for (const auto& path : asked) answersOf(drive, path);
            c.change(disk);
            const DriveC fresh(disk.root());
            for (const auto& path : asked) {
                SCOPED_TRACE(path);
                EXPECT_TRUE(answersOf(drive, path) == answersOf(fresh, path));
            }
            // And its own writes land where a fresh look puts them.
            const int code = failureCode([&] { drive.writeFile(asked[1], "after"); });
            if (code == 0) {
                EXPECT_EQ(DriveC(disk.root()).readFile(asked[1]), "after");
            } else {
                EXPECT_EQ(code, 5);  // the link is refused, not followed
            }
        }
}

// The in-place rewrite of the virtual PC: the same bytes a replacement leaves, and a file it
// must not write through (another link to it, other permissions, a shorter content) still
// replaced whole.
TEST(DriveC, RewritesWithoutDurabilityLeaveTheSameFiles) {
    struct Case {
        const char* what;
        std::string before, after;
        std::function<void(const test::TestDrive&)> prepare;
        bool sameFile;  // rewritten in place: the file keeps its inode
    } cases[] = {
        {"grows within its block", "14;12\r\n", "14;123\r\n", nullptr, true},
        {"same length", "14;12\r\n", "14;13\r\n", nullptr, true},
        {"shorter", "14;123\r\n", "14;9\r\n", nullptr, false},
        {"past a page", "x", std::string(5000, 'y'), nullptr, false},
        {"a second link", "14;12\r\n", "14;13\r\n",
         [](auto& d) { fs::create_hard_link(d.host("pelkorv7/f.txt"), d.host("pelkorv7/g.txt")); },
         false},
        {"other permissions", "14;12\r\n", "14;13\r\n",
         [](auto& d) { fs::permissions(d.host("pelkorv7/f.txt"), fs::perms::owner_all); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestDrive disk;
        DriveC drive(disk.root());
        drive.setDurable(false);
        drive.writeFile("c:\\pelkorv7\\f.txt", c.before);
        drive.readFile("c:\\pelkorv7\\f.txt");
        if (c.prepare) c.prepare(disk);
        struct stat before {};
        ASSERT_EQ(::stat(disk.host("pelkorv7/f.txt").c_str(), &before), 0);
        drive.writeFile("c:\\pelkorv7\\f.txt", c.after);
        struct stat after {};
        ASSERT_EQ(::stat(disk.host("pelkorv7/f.txt").c_str(), &after), 0);
        EXPECT_EQ(disk.read("pelkorv7/f.txt"), c.after);
        EXPECT_EQ(after.st_ino == before.st_ino, c.sameFile);
        if (disk.exists("pelkorv7/g.txt")) {
            EXPECT_EQ(disk.read("pelkorv7/g.txt"), c.before);  // not written through
        }
    }
}

}  // namespace
}  // namespace pk7
