// The count files as the program's steps store through them: only the counts this run restored
// are written, and after an I/O failure one file's failure does not keep the other's count back.
#include <filesystem>

#include "core/count_files.h"
#include "core/day_steps.h"
#include "tests/files/files_fixture.h"

namespace pk7::test {
namespace {

class HeldCounts : public FilesTest {
  protected:
    // 14:25 of a day whose files hold 7 echoes at 14h and 3 in the slot 14:20.
    void prepare() {
        prepareAt({2004, 1, 5, 14, 25, 0}, "05012004\r\n");
        storeSta(countLines(24, {{14, "7"}}));
        storeSht(countLines(144, {{86, "3"}}));
        app.hourCount = 9;
        app.tenMinuteCount = 5;
        app.countsHeld = CountsHeld{};
    }
};

TEST_F(HeldCounts, SaveHeldWritesOnlyTheCountsRestoredUnderTheNamesInForce) {
    struct Case {
        const char* what;
        void (*hold)(CountsHeld&);
        const char* hourLine;
        const char* slotLine;
    };
    const Case cases[] = {
        {"nothing restored: the files keep their counts", [](CountsHeld&) {}, "7", "3"},
        {"both restored", [](CountsHeld& held) { held.restored(); }, "9", "5"},
        {"the slot waits for the hour change",
         [](CountsHeld& held) {
             held.restored();
             held.slotAwaitsHourChange();
         },
         "9", "3"},
        {"an hour change under way",
         [](CountsHeld& held) {
             held.restored();
             held.forget();
         },
         "7", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare();
        c.hold(app.countsHeld);
        CountFiles(*pc().drive, app).saveHeld();
        EXPECT_EQ(sta(), countLines(24, {{14, c.hourLine}}));
        EXPECT_EQ(sht(), countLines(144, {{86, c.slotLine}}));
    }
}

TEST_F(HeldCounts, AfterAFailureTheSlotIsStillWrittenWhenTheHourFileCannotBe) {
    prepare();
    app.countsHeld.restored();
    // The hourly file replaced by a folder: its write fails.
    const std::filesystem::path hourly =
        drive.root() / (std::string(STA) + app.dayFiles.hourlyFileName);
    std::filesystem::remove(hourly);
    std::filesystem::create_directory(hourly);

    EXPECT_THROW(CountFiles(*pc().drive, app).saveHeld(), IoFailure);
    EXPECT_EQ(sht(), countLines(144, {{86, "3"}}));
    EXPECT_NO_THROW(CountFiles(*pc().drive, app).saveHeldAfterFailure());
    EXPECT_EQ(sht(), countLines(144, {{86, "5"}}));
}

}  // namespace
}  // namespace pk7::test
