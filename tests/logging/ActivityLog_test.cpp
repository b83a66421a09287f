/*
 * Tests ActivityLogs, a pair of logs, simple and raw, each of which can show lines in an on-screen
 * view and append them to a file. Settings are given as view switch, file switch, file name,
 * directory and file mode, with 0 for one file and 1 for a file per day. A manual clock fixes the
 * date stamp, and a temporary directory holds the files. Each line is stamped, escaped and written
 * with CRLF. Write failures go to onNotice and to the simple view, once per unbroken run of
 * failures.
 */
#include "logging/ActivityLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/ManualClock.h"
#include "support/TempDir.h"

namespace {

using logging::ActivityLog;
using logging::ActivityLogs;
using logging::LogSettings;

constexpr std::time_t kDay1 = 1710498030;  // 2024-03-15 10:20:30 (TZ=UTC in tests)

class ActivityLogTest : public ::testing::Test {
protected:
    // clock is declared before logs, so it exists when logs is built from it. The raw directory
    // ends in "/" to check that the path joins with one separator.
    ActivityLogTest() : logs(clock) {
        logs.simple().setSettings({true, true, "Tarnby.log", dir.path(), 0});
        logs.raw().setSettings({true, true, "FTP.log", dir.path() + "/", 0});
        logs.onNotice = [this](const std::string& n) { notices.push_back(n); };
    }

    testsupport::TempDir dir;
    testsupport::ManualClock clock{kDay1};
    // now aliases the clock's wall time, so a test moves the date by changing now.
    std::time_t& now = clock.wall;
    ActivityLogs logs;
    std::vector<std::string> notices;
};

TEST_F(ActivityLogTest, LinesCarryDateAndTimeAndTheExactMessage) {
    logs.logSimpleEvent("bob", "10.0.0.5", "has downloaded: /pub/a.zip");
    logs.logRaw("[3] USER bob ");
    const std::string simple = "(2024-03-15 - 10:20:30) bob (10.0.0.5) has downloaded: /pub/a.zip";
    const std::string raw = "(2024-03-15 - 10:20:30) [3] USER bob ";
    EXPECT_EQ(dir.read("Tarnby.log"), simple + "\r\n");
    EXPECT_EQ(dir.read("FTP.log"), raw + "\r\n");  // a directory ending in "/" joins once
    EXPECT_EQ(logs.simple().view().back(), simple);
    EXPECT_EQ(logs.raw().view().back(), raw);
}

TEST_F(ActivityLogTest, AppendsToAnExistingFileAndCreatesItPrivate) {
    std::string old;
    for (int i = 1; i <= 10; ++i)
        old += "old line " + std::to_string(i) + "\r\n";
    dir.write("Tarnby.log", old);
    logs.logSimple("Server is online");
    // The ten old lines are kept, and the new line goes after them.
    EXPECT_EQ(dir.read("Tarnby.log"), old + "(2024-03-15 - 10:20:30) Server is online\r\n");

    logs.logRaw("Server online");
    struct stat st;
    ASSERT_EQ(::stat(dir.file("FTP.log").c_str(), &st), 0);
    // A file the log creates gets mode 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ActivityLogTest, DeletedFileIsRecreatedByTheNextMessage) {
    logs.logSimple("first");
    std::filesystem::remove(dir.file("Tarnby.log"));
    logs.logSimple("second");
    EXPECT_EQ(dir.read("Tarnby.log"), "(2024-03-15 - 10:20:30) second\r\n");
    // Recreating a deleted file is not a failure, so no notice is raised.
    EXPECT_TRUE(notices.empty());
}

TEST_F(ActivityLogTest, ControlCharactersFromClientsCannotForgeLines) {
    // Each control byte is written as an escape, so the fake date stamp stays inside one line.
    logs.logSimpleEvent("bob", "10.0.0.5",
                        "has deleted: /a\r(2024-01-01 - 00:00:00) fake\nx\ty\x01");
    // The server's own trailing line break ends the line instead of adding an empty one.
    logs.logSimple("bob has changed his/her password with the SITE PWD command\r\n");
    EXPECT_EQ(dir.read("Tarnby.log"),
              "(2024-03-15 - 10:20:30) bob (10.0.0.5) has deleted: "
              "/a\\r(2024-01-01 - 00:00:00) fake\\nx\\ty\\x01\r\n"
              "(2024-03-15 - 10:20:30) bob has changed his/her password with the SITE PWD "
              "command\r\n");
}

TEST_F(ActivityLogTest, ScreenAndFileSwitchesAreIndependent) {
    dir.write("Tarnby.log", "kept\r\n");
    logs.simple().setSettings({true, false, "Tarnby.log", dir.path(), 0});
    logs.logSimple("screen only");
    EXPECT_EQ(dir.read("Tarnby.log"), "kept\r\n");
    EXPECT_EQ(logs.simple().view().size(), 1u);

    logs.simple().setSettings({false, true, "Tarnby.log", dir.path(), 0});
    logs.logSimple("file only");
    EXPECT_EQ(dir.read("Tarnby.log"), "kept\r\n(2024-03-15 - 10:20:30) file only\r\n");
    // Each setting change leaves the view with one line: the view-only line, and nothing from the
    // file-only one.
    EXPECT_EQ(logs.simple().view().size(), 1u);
}

TEST_F(ActivityLogTest, NewFileEachDayFollowsTheClock) {
    // Mode 1 ignores the file name. The simple log writes "tarnby-" plus the date and the raw log
    // writes "log-" plus the date.
    logs.simple().setSettings({false, true, "ignored.log", dir.path(), 1});
    logs.raw().setSettings({false, true, "ignored.log", dir.path(), 1});
    logs.logSimple("day one");
    logs.logRaw("raw one");
    // Moves the clock forward one whole day, so the next line opens a new file.
    now += 86400;
    logs.logSimple("day two");
    EXPECT_EQ(dir.read("tarnby-2024-03-15"), "(2024-03-15 - 10:20:30) day one\r\n");
    EXPECT_EQ(dir.read("tarnby-2024-03-16"), "(2024-03-16 - 10:20:30) day two\r\n");
    EXPECT_EQ(dir.read("log-2024-03-15"), "(2024-03-15 - 10:20:30) raw one\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("ignored.log")));
}

TEST_F(ActivityLogTest, ModeOtherThanZeroOrOneActsAsOneFile) {
    dir.write("Tarnby.log", "old\r\n");
    // Any mode other than 0 or 1 appends to the named file, as mode 0 does.
    logs.simple().setSettings({false, true, "Tarnby.log", dir.path(), -555});
    logs.logSimple("new");
    EXPECT_EQ(dir.read("Tarnby.log"), "old\r\n(2024-03-15 - 10:20:30) new\r\n");
}

TEST_F(ActivityLogTest, UnwritableFileStillReachesTheViewWithOneNoticePerRunOfFailures) {
    const std::string missing = dir.path() + "/gone";
    logs.raw().setSettings({true, true, "FTP.log", missing, 0});
    logs.logRaw("lost 1");
    logs.logRaw("lost 2");
    // Two failures in a row raise one notice, which names the full path.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(missing + "/FTP.log"), std::string::npos);
    EXPECT_EQ(logs.raw().view().size(), 2u);
    // The notice shows in the simple view even though nothing was logged there.
    ASSERT_EQ(logs.simple().view().size(), 1u);
    EXPECT_NE(logs.simple().view()[0].find("Could not write the log file"), std::string::npos);

    // A successful write ends the run of failures, so the failure at 621 raises a new notice.
    std::filesystem::create_directory(missing);
    logs.logRaw("back");
    EXPECT_EQ(dir.read("gone/FTP.log"), "(2024-03-15 - 10:20:30) back\r\n");
    std::filesystem::remove_all(missing);
    logs.logRaw("lost again");
    EXPECT_EQ(notices.size(), 2u);

    // An empty file name fails too and raises the third notice.
    logs.simple().setSettings({true, true, "", dir.path(), 0});
    logs.logSimple("no file name");
    EXPECT_EQ(notices.size(), 3u);
}

TEST_F(ActivityLogTest, ViewKeepsTheNewestLinesAndReportsChanges) {
    logs.raw().setSettings({true, false, "", "", 0});
    size_t appended = 0, cleared = 0;
    logs.raw().onViewAppend = [&](const std::string&) { ++appended; };
    logs.raw().onViewCleared = [&] { ++cleared; };
    // kViewLines + 1 lines are logged, so line "0" is dropped and "1" is the oldest kept. The
    // append callback still fires for every line.
    for (size_t i = 0; i <= ActivityLog::kViewLines; ++i)
        logs.logRaw(std::to_string(i));
    EXPECT_EQ(logs.raw().view().size(), ActivityLog::kViewLines);
    EXPECT_EQ(logs.raw().view().front(), "(2024-03-15 - 10:20:30) 1");
    EXPECT_EQ(appended, ActivityLog::kViewLines + 1);
    logs.raw().clearView();
    EXPECT_TRUE(logs.raw().view().empty());
    EXPECT_EQ(cleared, 1u);
}

TEST_F(ActivityLogTest, SaveViewAddsTxtOnlyWhenThereIsNoExtension) {
    logs.simple().setSettings({true, false, "", "", 0});
    logs.logSimple("a");
    // "saved" has no extension and becomes saved.txt, while "saved.log" keeps its name.
    ASSERT_TRUE(logs.simple().saveView(dir.file("saved")));
    ASSERT_TRUE(logs.simple().saveView(dir.file("saved.log")));
    EXPECT_EQ(dir.read("saved.txt"), "(2024-03-15 - 10:20:30) a\r\n");
    EXPECT_EQ(dir.read("saved.log"), "(2024-03-15 - 10:20:30) a\r\n");
    // A missing directory makes saveView return false.
    EXPECT_FALSE(logs.simple().saveView(dir.file("no/such/dir/x.txt")));
}

}  // namespace
