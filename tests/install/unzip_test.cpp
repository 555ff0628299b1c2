// pkunzip: a real zip reader that writes inside drive C only, and whole files only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <fstream>
#include <random>
#include <sstream>

#include "install/command/interpreter.h"
#include "install/command/shell_state.h"
#include "install/command/unzip.h"
#include "install/dist/distribution.h"
#include "tests/support/test_drive.h"

namespace pk7::command {
namespace {

namespace fs = std::filesystem;

// Builds zip archives with libzip, unpacks them onto a temporary drive C and compares the exit
// code, the messages and the files on the drive. Entry names, modes and contents are given freely,
// so archives that an ordinary zip tool would not make can be tried too. The archives lie outside
// the drive, which lets a test list the drive before and after and see any stray write. Later
// tests reach the unpacker through the interpreter's command line and check the interpreter's own
// state file.
struct RawEntry {
    std::string name;
    std::string bytes;
    zip_uint32_t unixMode = S_IFREG | 0644;
};

// Any entry name at all, as a hostile archive would carry it.
void writeRawZip(const fs::path& path, const std::vector<RawEntry>& entries) {
    int error = 0;
    // ZIP_TRUNCATE starts from an empty archive even when the file exists. The limits test needs
    // this, since it writes limits.zip anew for each case.
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& entry : entries) {
        // The last argument 0 leaves the buffer with the caller. libzip reads it only in
        // zip_close, so the entries must stay alive and unchanged until then, which is why the
        // loop takes them by reference.
        zip_source_t* source = zip_source_buffer(zip, entry.bytes.data(), entry.bytes.size(), 0);
        zip_int64_t index = zip_file_add(zip, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << entry.name;
        // Zip keeps the Unix mode in the upper 16 bits of the external attributes. A regular file
        // with 0644 is 0x81A4, stored as 0x81A40000; the type bits are what mark an entry as a
        // folder or a link.
        zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         entry.unixMode << 16);
    }
    // Nothing is written to disk before this call, so its result has to be checked.
    ASSERT_EQ(zip_close(zip), 0);
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    // Directory iteration has no fixed order; sorting lets two listings be compared directly.
    // Folders are listed as well as files.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ZipEntryName, OnlyNamesInsideTheTargetPass) {
    using Components = std::vector<std::string>;
    // Both kinds of slash separate components, and "." components drop out. A ".." refuses the
    // name even where it would stay inside, as in "a/..". A leading slash, a drive letter, a
    // control character and a name with no component left are refused too.
    const std::pair<std::string_view, std::optional<Components>> cases[] = {
        {"PK7.CFG", Components{"PK7.CFG"}},
        {"sub/dir/file", Components{"sub", "dir", "file"}},
        {"sub\\file", Components{"sub", "file"}},
        {"./a", Components{"a"}},
        {"dir/", Components{"dir"}},
        {"../x", std::nullopt},
        {"a/../../x", std::nullopt},
        {"a/..", std::nullopt},
        {"..\\x", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\x", std::nullopt},
        {"c:x", std::nullopt},
        {"C:/x", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"a\nb", std::nullopt},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(entryComponents(name), expected) << name;
}

class UnzipTest : public ::testing::Test {
  protected:
    UnzipTest()
        : drive(true),
          scratch(drive.root().parent_path() / (drive.root().filename().string() + "-out")) {
        fs::create_directories(scratch);
        driveC.emplace(drive.root());
    }
    ~UnzipTest() override { fs::remove_all(scratch); }

    // Clears both streams first, so the messages a test looks at come from the latest call alone.
    // The archive's bare file name is passed along for use in messages.
    int unpack(const fs::path& archive, const std::string& target, UnpackOptions options = {}) {
        out.str("");
        err.str("");
        return unpackArchive(*driveC, archive, archive.filename().string(), target, options, out,
                             err);
    }

    // Must stay declared before scratch: members are initialised in declaration order, and the
    // scratch path is built from drive.root().
    test::TestDrive drive;
    fs::path scratch;  // outside drive C
    std::optional<DriveC> driveC;
    std::ostringstream out, err;
};

TEST_F(UnzipTest, UnpacksFilesFoldersAndTheExecutableBit) {
    const fs::path archive = scratch / "files.zip";
    // docs/read has no entry of its own, so the unpacker has to create that folder from the name
    // of the file in it.
    writeRawZip(archive, {{"Pelkorv7", std::string(5000, 'x'), S_IFREG | 0755},
                          {"PK7.CFG", "*\r\n"},
                          {"docs/", "", S_IFDIR | 0755},
                          {"docs/read/ME.TXT", "hello"}});

    EXPECT_EQ(unpack(archive, "\\pelkorv7"), 0) << err.str();

    EXPECT_EQ(pk7::test::readHostFile(drive.host("pelkorv7/Pelkorv7")), std::string(5000, 'x'));
    EXPECT_EQ(pk7::test::readHostFile(drive.host("pelkorv7/PK7.CFG")), "*\r\n");
    EXPECT_EQ(pk7::test::readHostFile(drive.host("pelkorv7/docs/read/ME.TXT")), "hello");
    EXPECT_NE(fs::status(drive.host("pelkorv7/Pelkorv7")).permissions() & fs::perms::owner_exec,
              fs::perms::none);
    EXPECT_EQ(fs::status(drive.host("pelkorv7/PK7.CFG")).permissions() & fs::perms::owner_exec,
              fs::perms::none);
    EXPECT_NE(out.str().find("Pelkorv7"), std::string::npos);
    // No temporary file is left beside the unpacked ones.
    EXPECT_EQ(namesIn(drive.host("pelkorv7")),
              (std::vector<std::string>{"PK7.CFG", "Pelkorv7", "datas", "datas/ndx", "datas/raw",
                                        "datas/rmob", "datas/sht", "datas/sta", "docs", "docs/read",
                                        "docs/read/ME.TXT"}));
}

TEST_F(UnzipTest, AHostileEntryRefusesTheWholeArchive) {
    // An absolute path in a folder that exists and can be written, so an entry that got through
    // would really leave a file there.
    const std::string outsideFile = (scratch / "evil.txt").string();
    // Each archive starts with a harmless entry. If entries were checked one by one while
    // unpacking, good.txt would already be on the drive when the second is refused.
    const std::vector<std::vector<RawEntry>> archives = {
        {{"good.txt", "g"}, {"../evil.txt", "e"}},
        {{"good.txt", "g"},
         {"../../" + drive.root().parent_path().filename().string() + "/evil.txt", "e"}},
        {{"good.txt", "g"}, {"sub/../../evil.txt", "e"}},
        {{"good.txt", "g"}, {outsideFile, "e"}},
        {{"good.txt", "g"}, {"c:\\evil.txt", "e"}},
        {{"good.txt", "g"}, {"link", outsideFile, S_IFLNK | 0777}},
    };
    for (std::size_t i = 0; i < archives.size(); ++i) {
        const fs::path archive = scratch / ("hostile" + std::to_string(i) + ".zip");
        writeRawZip(archive, archives[i]);
        // Taken after the archive is written, which does not disturb the listing because the
        // archive lies outside the drive.
        const auto before = namesIn(drive.root());

        EXPECT_EQ(unpack(archive, "\\pelkorv7"), 1) << archives[i][1].name;

        EXPECT_NE(err.str().find("nothing unpacked"), std::string::npos) << err.str();
        EXPECT_EQ(namesIn(drive.root()), before) << archives[i][1].name;
        EXPECT_FALSE(fs::exists(scratch / "evil.txt"));
        EXPECT_FALSE(fs::exists(drive.root().parent_path() / "evil.txt"));
    }
}

TEST_F(UnzipTest, ATargetLinkedOutOfDriveCGetsNothing) {
    // The target name itself is an ordinary path on drive C; only following the link leads out of
    // it, into scratch.
    fs::create_directory_symlink(scratch, drive.host("pelkorv7/escape"));
    const fs::path archive =
        drive.root().parent_path() / (drive.root().filename().string() + ".zip");
    writeRawZip(archive, {{"a.txt", "a"}});

    EXPECT_EQ(unpack(archive, "\\pelkorv7\\escape"), 1);
    EXPECT_FALSE(fs::exists(scratch / "a.txt"));
    // This archive lies beside the drive instead of in scratch, so the fixture's destructor does
    // not remove it.
    fs::remove(archive);
}

TEST_F(UnzipTest, AnExistingFileIsKeptUnlessReplacingIsAllowed) {
    const fs::path archive = scratch / "files.zip";
    writeRawZip(archive, {{"OBSERVER.CFG", "new"}});
    struct Case {
        bool overwrite;
        bool interactive;
        std::string answer;
        std::string expected;
    };
    const Case cases[] = {
        {false, false, "", "old"},  // nobody to ask: the observer's file stays
        {false, true, "n\n", "old"},
        {false, true, "Y\n", "new"},
        {true, false, "", "new"},  // pkunzip -o
    };
    for (const auto& c : cases) {
        // Restores the old content for each case, since an earlier case may have replaced it.
        drive.write("pelkorv7/OBSERVER.CFG", "old");
        std::istringstream answers(c.answer);
        UnpackOptions options;
        options.overwrite = c.overwrite;
        // The options hold only a pointer, so the stream has to outlive the call to unpack.
        options.answers = &answers;
        options.answersInteractive = c.interactive;
        // Keeping the old file is not a failure: all four cases return 0, and only the content
        // tells them apart.
        EXPECT_EQ(unpack(archive, "\\pelkorv7", options), 0);
        EXPECT_EQ(drive.read("pelkorv7/OBSERVER.CFG"), c.expected) << c.answer;
    }
}

TEST_F(UnzipTest, ADamagedEntryLeavesTheOldFileWhole) {
    // The fixed seed gives the same bytes on every run. Noise hardly compresses, so the entry's
    // data remains near 20000 bytes and the offset damaged below surely falls inside it.
    std::mt19937 random(7);
    std::string noise(20000, '\0');
    for (auto& byte : noise) byte = static_cast<char>(random());
    const fs::path archive = scratch / "damaged.zip";
    writeRawZip(archive, {{"Pelkorv7", noise, S_IFREG | 0755}});
    std::string bytes = pk7::test::readHostFile(archive);
    // The local header has 30 fixed bytes, then the 8 letters of "Pelkorv7", so this is byte 5038
    // of the file. The exclusive or with a non-zero value always changes the byte, while the
    // headers stay readable and the failure comes only when the data is unpacked.
    bytes[30 + 8 + 5000] ^= 0x55;  // inside the data of the one entry, past its local header
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
    drive.write("pelkorv7/Pelkorv7", "old program");

    UnpackOptions replace;
    replace.overwrite = true;
    EXPECT_EQ(unpackArchive(*driveC, archive, "damaged.zip", "\\pelkorv7", replace, out, err), 1);

    // Replacing was allowed, yet the old content must remain: new data may take the file's place
    // only once it has been read in full.
    EXPECT_EQ(drive.read("pelkorv7/Pelkorv7"), "old program");
    EXPECT_NE(err.str().find("Cannot unpack Pelkorv7"), std::string::npos) << err.str();
    EXPECT_EQ(namesIn(drive.host("pelkorv7")).size(), 7u);  // datas, its five folders, the program
}

// An archive past a limit (a crafted one packs a thousand times smaller than it unpacks) is
// refused before a byte is written, and says which limit.
TEST_F(UnzipTest, AnArchivePastItsLimitsIsRefusedWhole) {
    std::mt19937 random(3);
    // Noise does not shrink when packed, so these entries run into the byte limits and not into
    // the limit on the packing ratio.
    auto noise = [&](std::size_t size) {
        std::string bytes(size, '\0');
        for (auto& byte : bytes) byte = static_cast<char>(random());
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<RawEntry> entries;
        UnpackLimits limits;
        const char* said;
    };
    UnpackLimits small;
    // With these values one entry of 4000 bytes is too large, while 2900 passes. Two of 2900 plus
    // the single byte of good.txt make 5801, over the total of 5000 although no entry is over its
    // own limit.
    small.entryBytes = 3000;
    small.totalBytes = 5000;
    // The first case keeps the default limits: 3 << 20 is 3145728 zero bytes, which deflate packs
    // to about a thousandth, so the ratio is what refuses it.
    const Case cases[] = {
        {"packed a thousand times",
         {{"good.txt", "g"}, {"zeros.bin", std::string(3 << 20, '\0')}},
         UnpackLimits{},
         "times its packed size"},
        {"an entry too large",
         {{"good.txt", "g"}, {"big.bin", noise(4000)}},
         small,
         "more than the 3000 an entry may"},
        {"too much in all",
         {{"good.txt", "g"}, {"a.bin", noise(2900)}, {"b.bin", noise(2900)}},
         small,
         "more than the 5000 bytes an archive may"},
    };
    for (const auto& c : cases) {
        const fs::path archive = scratch / "limits.zip";
        writeRawZip(archive, c.entries);
        UnpackOptions options;
        options.limits = c.limits;
        EXPECT_EQ(unpack(archive, "\\pelkorv7", options), 1) << c.what;
        EXPECT_NE(err.str().find(c.said), std::string::npos) << c.what << ": " << err.str();
        EXPECT_NE(err.str().find("nothing unpacked"), std::string::npos) << c.what;
        // good.txt comes first and is within the limits, so its absence shows that the check ran
        // over the whole archive before any writing.
        EXPECT_FALSE(drive.exists("pelkorv7/good.txt")) << c.what;
    }
    // Within the limits the same entries unpack.
    writeRawZip(scratch / "fits.zip", {{"good.txt", "g"}, {"a.bin", noise(2900)}});
    UnpackOptions options;
    options.limits = small;
    EXPECT_EQ(unpack(scratch / "fits.zip", "\\pelkorv7", options), 0) << err.str();
    EXPECT_EQ(drive.read("pelkorv7/good.txt"), "g");
}

// A station running on the drive owns its files: the unpack waits for nothing and writes
// nothing, and once the station has gone it goes through.
TEST_F(UnzipTest, AStationRunningOnTheDriveRefusesTheUnpack) {
    const fs::path archive = scratch / "files.zip";
    writeRawZip(archive, {{"PK7.CFG", "*\r\n"}});
    drive.write("pelkorv7/PK7.CFG", "station's own\r\n");
    DriveLock::Outcome outcome{};
    std::string message;
    // The lock belongs to this test process, which is why the refusal below must name the pid from
    // getpid(). It is held for as long as the optional has a value.
    std::optional<DriveLock> station = DriveLock::take(*driveC, outcome, message);
    ASSERT_EQ(outcome, DriveLock::Outcome::Held) << message;

    // With replacing allowed, an existing PK7.CFG is no obstacle, so the refusal can only come
    // from the lock.
    UnpackOptions replace;
    replace.overwrite = true;
    EXPECT_EQ(unpack(archive, "\\pelkorv7", replace), 1);
    EXPECT_NE(
        err.str().find("is in use by another Pelkorv7 (pid " + std::to_string(::getpid()) + ")"),
        std::string::npos)
        << err.str();
    EXPECT_EQ(drive.read("pelkorv7/PK7.CFG"), "station's own\r\n");

    // Destroying the lock releases it, after which the same call with the same options succeeds.
    station.reset();
    EXPECT_EQ(unpack(archive, "\\pelkorv7", replace), 0) << err.str();
    EXPECT_EQ(drive.read("pelkorv7/PK7.CFG"), "*\r\n");
    EXPECT_FALSE(drive.exists("pelkorv7/PK7.LCK"));  // the unpacker's own lock is gone with it
}

TEST_F(UnzipTest, MissingOrForeignArchivesAreReported) {
    // No file has been created at this path. The whole error text is compared, so each of the two
    // failures must give exactly one line and name the archive without its folder.
    EXPECT_EQ(unpack(scratch / "none.zip", "\\pelkorv7"), 1);
    EXPECT_EQ(err.str(), "Archive not found: none.zip\n");
    std::ofstream(scratch / "text.zip") << "not a zip at all";
    EXPECT_EQ(unpack(scratch / "text.zip", "\\pelkorv7"), 1);
    EXPECT_EQ(err.str(), "Not a usable zip archive: text.zip\n");
}

// Through the interpreter: a drive-less archive name is read from where the interpreter was
// started, even when drive C is current (a second install), and "DIR\" names the folder.
TEST_F(UnzipTest, PkunzipReadsTheArchiveFromTheStartFolder) {
    writeZipArchive(scratch / "files.zip", {{"PK7.CFG", "*\r\n", false}, {"sauve", "", false}});
    std::istringstream none;
    Interpreter::Streams streams{out, err, &none, false, false};
    ASSERT_EQ(
        Interpreter(*driveC, scratch, streams).run("pkunzip files.zip c:\\PELKORV7\\").exitCode, 0)
        << err.str();
    EXPECT_EQ(drive.read("pelkorv7/PK7.CFG"), "*\r\n");
    EXPECT_EQ(drive.read("pelkorv7/sauve"), "");

    // With sauve removed, its return proves that the second unpack found the archive. PK7.CFG is
    // still there, and keeping it does not spoil the exit code.
    fs::remove(drive.host("pelkorv7/sauve"));
    // Each command runs in a new Interpreter, so the current drive and folder must outlast the
    // object for these two lines to affect the next one.
    ASSERT_EQ(Interpreter(*driveC, scratch, streams).run("c:").exitCode, 0);
    ASSERT_EQ(Interpreter(*driveC, scratch, streams).run("cd \\pelkorv7\\datas").exitCode, 0);
    EXPECT_EQ(
        Interpreter(*driveC, scratch, streams).run("pkunzip files.zip c:\\PELKORV7\\").exitCode, 0);
    EXPECT_TRUE(drive.exists("pelkorv7/sauve"));

    // An option pkunzip does not take and a target on another drive both end with exit code 1.
    EXPECT_EQ(Interpreter(*driveC, scratch, streams).run("pkunzip -x files.zip").exitCode, 1);
    EXPECT_EQ(Interpreter(*driveC, scratch, streams).run("pkunzip files.zip a:\\").exitCode, 1);
}

// The interpreter's own file on drive C takes the same care as the station's: a link planted
// at a temporary name is not written through, and a FIFO in its place reads as no state
// instead of hanging the interpreter.
TEST(ShellStateFile, IsWrittenAndReadOnlyAsARegularFile) {
    test::TestDrive drive(false);
    test::TestDrive outside(false);
    outside.write("victim.txt", "victim\n");
    // The link has the state file's name plus ".tmp" and points at a file on another drive, so
    // writing through it would change victim.txt.
    fs::create_symlink(outside.host("victim.txt"),
                       drive.host(std::string(SHELL_STATE_FILE) + ".tmp"));
    ShellState state;
    // Both values differ from what is returned when there is no state, false and "\\", so the
    // checks after loading cannot pass on defaults.
    state.onDriveC = true;
    state.directory = "\\PELKORV7";
    ASSERT_TRUE(saveShellState(drive.root(), state));
    EXPECT_EQ(outside.read("victim.txt"), "victim\n");
    const ShellState loaded = loadShellState(drive.root());
    EXPECT_TRUE(loaded.onDriveC);
    EXPECT_EQ(loaded.directory, "\\PELKORV7");

    // mkfifo fails on a name that exists, so the file saved above has to go first.
    fs::remove(drive.host(SHELL_STATE_FILE));
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // The load has to return by itself with the default state.
    ASSERT_EQ(::mkfifo(drive.host(SHELL_STATE_FILE).c_str(), 0644), 0);
    const ShellState fromFifo = loadShellState(drive.root());
    EXPECT_FALSE(fromFifo.onDriveC);
    EXPECT_EQ(fromFifo.directory, "\\");
}

}  // namespace
}  // namespace pk7::command
