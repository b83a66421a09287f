/*
 * Tests SpyWindows, which keeps one window per watched session, each with a caption, a bounded
 * transcript and an OnChanged callback that reports (window index, change) for every open, line
 * and close. Windows are addressed by index, and a new spy takes the lowest-index closed slot
 * before the list grows. appendLine routes a line by session id and drops it when no open window
 * watches that session. save writes one window's transcript to a file, or returns an error text.
 */
#include "admin/SpyWindows.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/TempDir.h"

using admin::SpyWindows;
using Change = SpyWindows::Change;

namespace {

class SpyWindowsTest : public ::testing::Test {
protected:
    SpyWindowsTest() {
        // Set in the constructor, so every change from the first open on is recorded in order.
        spies.OnChanged = [this](size_t w, Change c) { changes.emplace_back(w, c); };
    }
    SpyWindows spies;
    std::vector<std::pair<size_t, Change>> changes;
};

TEST_F(SpyWindowsTest, OneOpenWindowPerSessionAndTheEarliestClosedIsReused) {
    EXPECT_FALSE(spies.anyOpen());
    EXPECT_EQ(spies.open(3, "alice"), 0u);
    spies.appendLine(3, "LIST  ");
    // Spying again on a watched session returns its window and emits no second Opened, as the
    // expected change list shows.
    EXPECT_EQ(spies.open(3, "alice"), 0u);  // spying twice on a row: still one window
    EXPECT_EQ(spies.size(), 1u);
    EXPECT_EQ(spies.at(0).caption, "Spying on: alice (ID: 3)");
    EXPECT_EQ(spies.at(0).transcript.size(), 1u);

    spies.close(0);
    EXPECT_FALSE(spies.isOpen(3));
    EXPECT_FALSE(spies.anyOpen());
    // A reused slot gets a fresh caption and an empty transcript; nothing of the closed watch
    // remains.
    EXPECT_EQ(spies.open(7, "bob"), 0u);
    EXPECT_EQ(spies.at(0).caption, "Spying on: bob (ID: 7)");
    EXPECT_TRUE(spies.at(0).transcript.empty());
    EXPECT_TRUE(spies.isOpen(7));

    EXPECT_EQ(spies.open(8, "carol"), 1u);
    EXPECT_EQ(spies.open(9, "dave"), 2u);
    spies.close(2);
    spies.close(1);
    // After closing 2 and then 1, the next open takes slot 1, the lowest index, not the one closed
    // first.
    EXPECT_EQ(spies.open(10, "erin"), 1u);
    EXPECT_EQ(spies.open(11, "frank"), 2u);
    EXPECT_EQ(spies.size(), 3u);

    EXPECT_EQ(changes, (std::vector<std::pair<size_t, Change>>{
                           {0, Change::Opened},
                           {0, Change::Line},
                           {0, Change::Closed},
                           {0, Change::Opened},
                           {1, Change::Opened},
                           {2, Change::Opened},
                           {2, Change::Closed},
                           {1, Change::Closed},
                           {1, Change::Opened},
                           {2, Change::Opened},
                       }));
}

TEST_F(SpyWindowsTest, LinesGoToTheWatchingWindowEscapedAndBounded) {
    spies.open(1, "alice");
    spies.open(2, "bob");
    spies.appendLine(2, "USER bob\r230 fake ");
    spies.appendLine(5, "NOOP  ");  // nobody watches session 5
    spies.close(0);
    spies.appendLine(1, "PWD  ");  // the watch has ended
    EXPECT_TRUE(spies.at(0).transcript.empty());
    ASSERT_EQ(spies.at(1).transcript.size(), 1u);
    // The carriage return is stored as the two characters backslash and r, and the trailing blank
    // is kept.
    EXPECT_EQ(spies.at(1).transcript[0], "USER bob\\r230 fake ");

    for (size_t i = 0; i < SpyWindows::kMaxLines + 2; ++i)
        spies.appendLine(2, "line " + std::to_string(i));
    const auto& transcript = spies.at(1).transcript;
    EXPECT_EQ(transcript.size(), SpyWindows::kMaxLines);
    EXPECT_EQ(transcript.front(), "line 2");
    EXPECT_EQ(transcript.back(), "line " + std::to_string(SpyWindows::kMaxLines + 1));
}

TEST_F(SpyWindowsTest, SaveWritesOneLinePerEntryOrReportsWhyNot) {
    testsupport::TempDir dir;
    spies.open(4, "alice");
    spies.appendLine(4, "CWD /C:/  ");
    spies.appendLine(4, "RETR a b.txt ");
    // nullopt means the write succeeded; each transcript line is ended with CR LF in the file.
    EXPECT_EQ(spies.save(0, dir.file("spy.txt")), std::nullopt);
    EXPECT_EQ(dir.read("spy.txt"), "CWD /C:/  \r\nRETR a b.txt \r\n");

    const std::string bad = dir.file("no/such/folder/spy.txt");
    const auto error = spies.save(0, bad);
    ASSERT_TRUE(error.has_value());
    // The error text names the path that could not be written.
    EXPECT_NE(error->find(bad), std::string::npos);
    // An index with no window also yields an error rather than an empty file.
    EXPECT_TRUE(spies.save(9, dir.file("x.txt")).has_value());
}

}  // namespace
