/*
 * Tests the pieces that keep statistics and news in a shared data directory, timed by a
 * ManualClock. Stats counts connections, refused addresses, refused logins and logins in
 * stats.dat, both in a "main" section and in a section named by the day's date. StatTree keeps the
 * last connect, kick and ban in stat_tree.dat. NewsList keeps its items in info.dat. Stats and
 * StatTree take an interval in milliseconds: with 0, each change is written at once; with more,
 * the first change is written at once and later ones wait in memory for a flush, and for StatTree
 * also for its destruction. friendlyTime shows a time as "Today", "Yesterday" or a date, relative
 * to a given now.
 */
#include "config/Stats.h"

#include <gtest/gtest.h>

#include "config/NewsList.h"
#include "config/StatTree.h"
#include "platform/DataFile.h"
#include "platform/IniFile.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

namespace {

// The number of seconds in a day.
constexpr std::time_t kDay = 86400;
constexpr std::time_t kNow = 1710498030;       // 2024-03-15 10:20:30 (TZ=UTC in tests)
constexpr std::time_t kMidnight = 1710460800;  // 2024-03-15 00:00:00

class StatsTest : public ::testing::Test {
protected:
    // This reads through a separate IniFile, so it shows what is on disk, not what a Stats object
    // holds in memory.
    std::string value(const std::string& file, const std::string& section, const std::string& key) {
        return platform::IniFile(dir.file(file)).readString(section, key, "<missing>");
    }

    testsupport::TempDir dir;
    testsupport::ManualClock clock{kNow};
    // "now" aliases the clock's wall time, so assigning to it moves time for every object that
    // shares "clock".
    std::time_t& now = clock.wall;
};

// The garbage counter is written after "stats" exists and then counts as 0. The total of 3 in
// "main" (two connections, then one the next day) shows each count starts from the file.
TEST_F(StatsTest, CountersGoUpInMainAndInTodaysSection) {
    config::Stats stats(dir.path(), clock, 0);
    dir.write("stats.dat", "[main]\r\nconnects=garbage\r\n");
    stats.countConnection();  // a counter that is not a number counts as 0
    stats.countConnection();
    stats.countRefusedAddress();
    // After a day passes, counts go into the new date's section while "main" keeps adding up: 2
    // connections on the 15th and 1 on the 16th.
    now += kDay;
    stats.countRefusedLogin();
    stats.countConnection();
    EXPECT_EQ(value("stats.dat", "main", "connects"), "3");
    EXPECT_EQ(value("stats.dat", "main", "bannedipconnect"), "1");
    EXPECT_EQ(value("stats.dat", "main", "banneduserconnect"), "1");
    EXPECT_EQ(value("stats.dat", "2024-03-15", "connects"), "2");
    EXPECT_EQ(value("stats.dat", "2024-03-16", "connects"), "1");
    EXPECT_EQ(value("stats.dat", "2024-03-16", "banneduserconnect"), "1");
    EXPECT_EQ(stats.mainCounter("connects"), "3");
    // A counter that was never written reads as "0".
    EXPECT_EQ(stats.mainCounter("logins"), "0");
}

// A new address is stored as ipN with its time in ipwhenN. Logging in again from a known address
// changes neither "ips" nor the stored time, though every login still adds to the login counts.
TEST_F(StatsTest, RecordLoginKeepsEachDistinctAddressOnce) {
    config::Stats stats(dir.path(), clock, 0);
    stats.recordLogin("bob", "10.0.0.5");
    EXPECT_EQ(value("stats.dat", "bob", "ips"), "1");
    EXPECT_EQ(value("stats.dat", "bob", "ip1"), "10.0.0.5");
    EXPECT_EQ(value("stats.dat", "bob", "ipwhen1"), "2024-03-15 10:20:30");

    now += 60;
    stats.recordLogin("bob", "10.0.0.5");
    EXPECT_EQ(value("stats.dat", "bob", "ips"), "1");
    EXPECT_EQ(value("stats.dat", "bob", "ipwhen1"), "2024-03-15 10:20:30");

    now = kMidnight + kDay;  // a time of exactly midnight is stored as the date alone
    stats.recordLogin("bob", "10.0.0.6");
    EXPECT_EQ(value("stats.dat", "bob", "lastip"), "10.0.0.6");
    EXPECT_EQ(value("stats.dat", "bob", "ips"), "2");
    EXPECT_EQ(value("stats.dat", "bob", "ip2"), "10.0.0.6");
    EXPECT_EQ(value("stats.dat", "bob", "ipwhen2"), "2024-03-16");
    // Three logins in total, the repeat included: 2 fall on the 15th and 1 on the 16th.
    EXPECT_EQ(value("stats.dat", "main", "logins"), "3");
    EXPECT_EQ(value("stats.dat", "main", "lastuser"), "bob");
    EXPECT_EQ(value("stats.dat", "main", "lastuserwhen"), "2024-03-16");
    EXPECT_EQ(value("stats.dat", "2024-03-15", "logins"), "2");
    EXPECT_EQ(value("stats.dat", "2024-03-16", "logins"), "1");
}

TEST_F(StatsTest, RecordLoginIgnoresAddressesBeyondTheCount) {
    dir.write("stats.dat", "[bob]\r\nips=1\r\nip1=10.0.0.1\r\nip2=10.0.0.9\r\n");
    config::Stats(dir.path(), clock, 0).recordLogin("bob", "10.0.0.9");
    EXPECT_EQ(value("stats.dat", "bob", "ips"), "2");
    EXPECT_EQ(value("stats.dat", "bob", "ip2"), "10.0.0.9");
    EXPECT_EQ(value("stats.dat", "bob", "ipwhen2"), "2024-03-15 10:20:30");
}

// Counts made within the interval wait in memory and go to the file together, on top of
// whatever another writer put there meanwhile.
TEST_F(StatsTest, CountsAreWrittenCoalesced) {
    // With a 60-second interval, only the first connection reaches the file; the second connection
    // and both logins wait. mainCounter already includes the waiting counts.
    config::Stats stats(dir.path(), clock, 60'000);
    stats.countConnection();  // the first count after a quiet interval is written at once
    stats.countConnection();
    stats.recordLogin("bob", "10.0.0.5");
    stats.recordLogin("ann", "10.0.0.6");
    EXPECT_EQ(value("stats.dat", "main", "connects"), "1");
    EXPECT_EQ(value("stats.dat", "main", "logins"), "<missing>");
    EXPECT_EQ(stats.mainCounter("connects"), "2");
    EXPECT_EQ(stats.mainCounter("logins"), "2");
    // Another writer sets connects to 40 while counts are waiting. updateIniFile runs the lambda
    // on the file and reports whether it wrote.
    ASSERT_TRUE(platform::updateIniFile(dir.file("stats.dat"), [](platform::IniFile& ini) {
                    return ini.writeString("main", "connects", "40");
                }).written());
    // The clock has not moved, so a Due flush writes nothing, yet it still returns true.
    EXPECT_TRUE(stats.flush(config::Stats::Flush::Due));  // not due yet
    EXPECT_TRUE(stats.hasPending());
    EXPECT_TRUE(stats.flush(config::Stats::Flush::Now));
    EXPECT_FALSE(stats.hasPending());
    // The waiting +1 is added to the 40 now on disk, which gives 41 rather than overwriting it
    // with 2.
    EXPECT_EQ(value("stats.dat", "main", "connects"), "41");
    EXPECT_EQ(value("stats.dat", "main", "logins"), "2");
    EXPECT_EQ(value("stats.dat", "main", "lastuser"), "ann");
    EXPECT_EQ(value("stats.dat", "bob", "ip1"), "10.0.0.5");
    EXPECT_EQ(value("stats.dat", "2024-03-15", "connects"), "2");
}

// A time on today's or yesterday's date shows as "Today" or "Yesterday" with its time of day. Any
// other date, a future one included, shows the full date and time. An exact midnight on such a
// date shows the date alone, as in "2024-03-13".
TEST(FriendlyTime, TodayYesterdayOrTheDateTime) {
    struct Case {
        std::time_t when;
        const char* text;
    };
    const Case cases[] = {
        {kNow - 3600, "Today 09:20:30"},
        {kMidnight, "Today 00:00:00"},
        {kMidnight - 1, "Yesterday 23:59:59"},
        {kMidnight - kDay + 9 * 3600 + 15 * 60, "Yesterday 09:15:00"},
        {kNow - 7 * kDay, "2024-03-08 10:20:30"},
        {kMidnight - 2 * kDay, "2024-03-13"},
        {kNow + kDay, "2024-03-16 10:20:30"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(config::friendlyTime(c.when, kNow), c.text);
}

// The file is plain indented text, not INI. Each record is a title line, a name line with one tab,
// and value lines with two tabs. The records come in the order connect, kick, ban, and unset
// values read "NA". The ban record has only an address and a time.
TEST_F(StatsTest, StatTreeFileLayoutAndRestart) {
    {
        config::StatTree tree(dir.path(), clock);
        tree.load();  // no file yet
        tree.recordLastConnect("bob", "10.0.0.5");
        now += 60;
        tree.recordLastBan("10.0.0.66");
    }
    EXPECT_EQ(dir.read("stat_tree.dat"),
              "Last connect\r\n\tbob\r\n\t\t10.0.0.5\r\n\t\t2024-03-15 10:20:30\r\n"
              "Last kick\r\n\tNA\r\n\t\tNA\r\n\t\tNA\r\n"
              "Last ban\r\n\t10.0.0.66\r\n\t\t2024-03-15 10:21:30\r\n");

    // After a restart a kick keeps the other records and their times.
    now = kNow + kDay;
    config::StatTree tree(dir.path(), clock);
    tree.load();
    // The stored time text parses back to kNow. Entry 3, the connect time, is shown relative to
    // the new now, a day later, so it reads "Yesterday".
    EXPECT_EQ(tree.time(config::StatTree::LastConnect), kNow);
    EXPECT_EQ(tree.displayTexts()[3], "Yesterday 10:20:30");
    // Recording a kick rewrites the whole file but keeps the stored times of the other records.
    tree.recordLastKick("eve", "10.0.0.7");
    const std::string text = dir.read("stat_tree.dat");
    EXPECT_NE(text.find("\t\t2024-03-15 10:20:30\r\n"), std::string::npos);
    EXPECT_NE(text.find("\t\t2024-03-15 10:21:30\r\n"), std::string::npos);
    EXPECT_NE(text.find("\teve\r\n\t\t10.0.0.7\r\n\t\t2024-03-16 10:20:30\r\n"), std::string::npos);
    // Entry 7 is the kick time.
    EXPECT_EQ(tree.displayTexts()[7], "Today 10:20:30");
}

// A login storm must not rewrite the file for every login: the first change goes out at once,
// later ones within the interval wait for a flush or the end; none is lost.
TEST_F(StatsTest, StatTreeWritesABurstOfChangesOnce) {
    // The first 30 characters cover the connect record's title, name and address.
    const auto connected = [this] { return dir.read("stat_tree.dat").substr(0, 30); };
    {
        config::StatTree tree(dir.path(), clock, 60'000);
        tree.recordLastConnect("ann", "10.0.0.1");
        EXPECT_EQ(connected(), "Last connect\r\n\tann\r\n\t\t10.0.0.1");
        tree.recordLastConnect("bob", "10.0.0.2");
        // nodes() reflects the change in memory even though the file still shows "ann".
        EXPECT_EQ(tree.nodes()[1], "bob");  // shown at once
        EXPECT_TRUE(tree.flush(config::StatTree::Flush::Due));
        EXPECT_EQ(connected(), "Last connect\r\n\tann\r\n\t\t10.0.0.1");
        EXPECT_TRUE(tree.flush(config::StatTree::Flush::Now));
        EXPECT_EQ(connected(), "Last connect\r\n\tbob\r\n\t\t10.0.0.2");
        // "cat" is left waiting; destroying the tree at the end of the scope writes it out.
        tree.recordLastConnect("cat", "10.0.0.3");
    }
    EXPECT_EQ(connected(), "Last connect\r\n\tcat\r\n\t\t10.0.0.3");
}

TEST_F(StatsTest, StatTreeReadsWhatParsesFromADamagedFile) {
    // LF line ends, space indentation, a node at the wrong depth, an unreadable time, too few
    // lines: nothing fails, the rest stays "NA".
    dir.write("stat_tree.dat", "Last connect\n bob\n\t10.0.0.5\n\t\tyesterday\nLast kick\n\tann\n");
    config::StatTree tree(dir.path(), clock);
    tree.load();
    // The entries are: 1 connect name, 2 its address, 3 its time, 5 kick name, 8 ban title, 9 ban
    // address. The tab-indented address sits at the wrong depth and is dropped, and "yesterday" is
    // kept as text while time() gives 0.
    const auto& n = tree.nodes();
    EXPECT_EQ(n[1], "bob");
    EXPECT_EQ(n[2], "NA");
    EXPECT_EQ(n[3], "yesterday");
    EXPECT_EQ(tree.time(config::StatTree::LastConnect), 0);
    EXPECT_EQ(n[5], "ann");
    EXPECT_EQ(n[8], "Last ban");
    EXPECT_EQ(n[9], "NA");
    // A value with a line break cannot break the file's layout.
    tree.recordLastBan("a\r\nLast connect");
    config::StatTree again(dir.path(), clock);
    again.load();
    EXPECT_EQ(again.nodes()[9], "a  Last connect");
    EXPECT_EQ(again.nodes()[1], "bob");
}

// Items are matched by title without regard to case. The same title with the same text is ignored;
// the same title with new text updates that row, marks it unread and stamps the current date.
// onFlashingChanged fires only when the flashing state changes: adding the welcome item does not
// start it, and the news item does.
TEST_F(StatsTest, NewsItemsAddUpdateMarkAndDelete) {
    config::NewsList news(dir.path(), clock);
    std::vector<bool> flashes;
    news.onFlashingChanged = [&](bool on) { flashes.push_back(on); };
    EXPECT_EQ(news.messagesCount(), 0);  // never below 0

    news.addWelcomeItem();
    EXPECT_FALSE(news.flashing());
    news.addNewsItem("Update", "Version 2 is out");
    now += 60;
    news.addNewsItem("Update", "Version 2 is out");  // same title and text: nothing
    ASSERT_EQ(news.items().size(), 2u);
    EXPECT_EQ(news.items()[1].dateText, "2024-03-15 10:20:30");
    EXPECT_EQ(news.messagesCount(), 1);

    news.markRead("update");
    // markRead writes new=0 to that item's section in info.dat.
    EXPECT_EQ(value("info.dat", "Update", "new"), "0");
    news.addNewsItem("UPDATE", "Version 3 is out");  // same title, new text: that row changes
    ASSERT_EQ(news.items().size(), 2u);
    EXPECT_EQ(news.items()[1].description, "Version 3 is out");
    EXPECT_TRUE(news.items()[1].unread);
    EXPECT_EQ(value("info.dat", "Update", "desc"), "Version 3 is out");
    EXPECT_EQ(value("info.dat", "Update", "date"), "2024-03-15 10:21:30");
    EXPECT_EQ(value("info.dat", "Update", "new"), "1");
    news.stopFlashing();
    EXPECT_EQ(flashes, (std::vector<bool>{true, false}));

    news.markRead("Welcome");
    EXPECT_TRUE(news.remove("Update"));
    // remove returns false once no item has the title.
    EXPECT_FALSE(news.remove("Update"));
    EXPECT_EQ(news.messagesCount(), 0);

    // load rebuilds the list from info.dat; the welcome item stays read and its date shows
    // relative to now.
    config::NewsList restarted(dir.path(), clock);
    restarted.load();
    ASSERT_EQ(restarted.items().size(), 1u);
    EXPECT_EQ(restarted.items()[0].title, "Welcome");
    EXPECT_FALSE(restarted.items()[0].unread);
    EXPECT_EQ(restarted.displayDate(restarted.items()[0]), "Today 10:20:30");
}

// A date that cannot be parsed is shown as the stored text. An item with no "new" key loads as
// read, and the items keep the order of their sections in the file.
TEST_F(StatsTest, NewsItemsWithUnreadableDatesStillLoad) {
    dir.write("info.dat", "[Hand made]\r\ndesc=x\r\ndate=some day\r\n[Second]\r\nnew=1\r\n");
    config::NewsList news(dir.path(), clock);
    news.load();
    ASSERT_EQ(news.items().size(), 2u);
    EXPECT_EQ(news.displayDate(news.items()[0]), "some day");
    EXPECT_FALSE(news.items()[0].unread);  // "new" missing: read
    EXPECT_TRUE(news.items()[1].unread);
}

}  // namespace
