/*
 * Exercises the persistent ban list, which keeps its rows in an INI-style file: a [bans] section
 * lists each ban text as key and value, and a section named after the ban may hold bannedby,
 * bannedon and unbanon. The fixture builds a BanTable on a temporary file and a manual clock. It
 * captures the table's three hooks into vectors, so each test can check which bans were recorded,
 * which sessions were closed and which write errors were reported. reloaded() reads the file
 * through a second table, showing what a restart would see.
 */
#include "policy/BanTable.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/IniFile.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

using policy::BanRow;
using policy::BanTable;

namespace policy {
// Lets gtest print a BanRow in failure messages; it sits in namespace policy so argument-dependent
// lookup finds it next to the type.
void PrintTo(const BanRow& r, std::ostream* os) {
    *os << "{" << r.text << ", " << r.bannedBy << ", " << r.bannedOn << ", " << r.unbanOn << "}";
}
}  // namespace policy

namespace {

constexpr std::time_t kNow = 1710498030;  // 2024-03-15 10:20:30 (TZ=UTC in tests)

class BanTableTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so dir and clock already exist when bans is
    // constructed from them; moving bans above them would hand it unbuilt objects.
    BanTableTest() : bans(dir.file("bans.dat"), clock) {
        // The hooks push into vectors declared after bans; that works because the lambdas only run
        // later, when a test bans something.
        bans.RecordLastBan = [this](const std::string& t) { recorded.push_back(t); };
        bans.CloseSessions = [this](const std::string& t) { closed.push_back(t); };
        bans.OnWriteError = [this](const std::string& m) { errors.push_back(m); };
    }

    std::vector<BanRow> reloaded() const {
        BanTable fresh(dir.file("bans.dat"));
        fresh.load();
        return fresh.rows();
    }

    testsupport::TempDir dir;
    testsupport::ManualClock clock{kNow};
    // A reference into the clock's wall time, so a test that adds to now moves the time the table
    // stamps on new bans.
    std::time_t& now = clock.wall;
    BanTable bans;
    std::vector<std::string> recorded, closed, errors;
    std::set<std::string> accounts{"Alice", "bob"};
    // Account names match exactly: "Alice" is an account, "alice" is not.
    BanTable::AccountCheck isAccount = [this](const std::string& n) {
        return accounts.count(n) > 0;
    };
};

TEST_F(BanTableTest, LoadsInFileOrderAndAppendsInOrder) {
    dir.write("bans.dat",
              "[bans]\r\nzed=zed\r\n10.0.0.9=10.0.0.9\r\nalpha=alpha\r\n"
              "[zed]\r\nbannedby=Local user\r\nbannedon=2024-01-02 03:04:05\r\nunbanon=Never\r\n"
              "[10.0.0.9]\r\nbannedby=Anti-hammer\r\n");
    bans.load();
    EXPECT_EQ(bans.rows(),
              (std::vector<BanRow>{{"zed", "Local user", "2024-01-02 03:04:05", "Never"},
                                   {"10.0.0.9", "Anti-hammer", "", ""},
                                   {"alpha", "", "", ""}}));

    // The new row is appended at index 3, stamped from kNow in "YYYY-MM-DD HH:MM:SS" form, with
    // unbanOn "Never".
    EXPECT_TRUE(bans.banPermanently("10.0.0.1", "ircadmin"));
    EXPECT_EQ(bans.at(3), (BanRow{"10.0.0.1", "ircadmin", "2024-03-15 10:20:30", "Never"}));
    // What a restart reads back is the same table in the same order.
    EXPECT_EQ(reloaded(), bans.rows());
    // Reads the raw file to confirm the key written under [bans] has the ban text as its value
    // too.
    const platform::IniFile ini(dir.file("bans.dat"));
    EXPECT_EQ(ini.readString("bans", "10.0.0.1", ""), "10.0.0.1");
    EXPECT_TRUE(errors.empty());
}

TEST_F(BanTableTest, BanPermanentlyRecordsAndClosesOnceForEachBan) {
    EXPECT_TRUE(bans.banPermanently("192.168.1.10", "Anti-hammer"));
    // Already banned, also when written with leading zeros or, for names, another case.
    EXPECT_FALSE(bans.banPermanently("192.168.001.010", "Anti-hammer"));
    EXPECT_TRUE(bans.banPermanently("Mallory", "Local user"));
    EXPECT_FALSE(bans.banPermanently("mallory", "Local user"));
    // Two rows, not four: the refused duplicates add nothing.
    EXPECT_EQ(bans.size(), 2u);
    EXPECT_EQ(recorded, (std::vector<std::string>{"192.168.1.10", "Mallory"}));
    // Each accepted permanent ban fires both hooks once, in the same order.
    EXPECT_EQ(closed, recorded);
    EXPECT_EQ(reloaded().size(), 2u);
}

TEST_F(BanTableTest, ConnectAndLoginChecks) {
    // Stored with the zeros as typed, yet the unpadded address below still matches.
    bans.banPermanently("192.168.001.010", "Local user");
    bans.banPermanently("Mallory", "Local user");
    EXPECT_TRUE(bans.isAddressBanned("192.168.1.10"));
    // Last number 100 against 10: a different address.
    EXPECT_FALSE(bans.isAddressBanned("192.168.1.100"));
    EXPECT_TRUE(bans.isNameBanned("mallory"));
    EXPECT_TRUE(bans.isNameBanned("MALLORY"));
    EXPECT_FALSE(bans.isNameBanned("mallory2"));
    // Unlike the name check, the address check does not ignore case, so "mallory" does not match
    // the stored "Mallory".
    EXPECT_FALSE(bans.isAddressBanned("mallory"));
}

TEST_F(BanTableTest, UnbanRemovesKeyAndSection) {
    bans.banPermanently("a", "x");
    bans.banPermanently("b", "x");
    bans.banPermanently("c", "x");
    // unban takes a row index: index 1 is "b", which leaves a and c.
    bans.unban(1);
    bans.unban(7);  // no such row: nothing
    EXPECT_EQ(reloaded().size(), 2u);
    EXPECT_EQ(reloaded()[1].text, "c");
    const platform::IniFile ini(dir.file("bans.dat"));
    // Both the key under [bans] and the ban's own section are deleted.
    EXPECT_FALSE(ini.valueExists("bans", "b"));
    EXPECT_FALSE(ini.sectionExists("b"));
}

TEST_F(BanTableTest, AddBanDialogRules) {
    // Clears the hook records so only the dialog's effects are checked below.
    bans.banPermanently("10.0.0.1", "x");
    recorded.clear();
    closed.clear();
    struct Case {
        const char* text;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"", "Ban can't be blank"},
        {"10.0.0.1", "Ban: 10.0.0.1 already exists"},
        {"010.0.0.001", "Ban: 010.0.0.001 already exists"},
        {"256.1.1.1", "256.1.1.1 is not a valid account or valid IP address"},
        {"1.2.3", "1.2.3 is not a valid account or valid IP address"},
        {"1.2.3.4 ", "1.2.3.4  is not a valid account or valid IP address"},
        {"alice", "alice is not a valid account or valid IP address"},  // account names exact
        {"192.168.001.010", std::nullopt},
        {"Alice", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bans.addBan(c.text, isAccount), c.refusal) << '"' << c.text << '"';

    // The permanent ban plus the two accepted dialog bans.
    EXPECT_EQ(bans.size(), 3u);
    // Dialog bans are credited to "Local user" and keep the typed zeros.
    EXPECT_EQ(bans.at(1),
              (BanRow{"192.168.001.010", "Local user", "2024-03-15 10:20:30", "Never"}));
    EXPECT_EQ(reloaded(), bans.rows());
    // Dialog bans neither close sessions nor count as the last ban.
    EXPECT_TRUE(recorded.empty());
    EXPECT_TRUE(closed.empty());
}

TEST_F(BanTableTest, EditBanReplacesTheEntry) {
    bans.addBan("10.0.0.1", isAccount);
    bans.addBan("bob", isAccount);
    // Moves the clock one minute, so a real replacement can be told apart by its bannedOn stamp.
    now += 60;
    // Saving a row with its own text is not refused as a duplicate of itself, and the row is left
    // untouched, so bannedOn keeps the old stamp.
    EXPECT_EQ(bans.editBan(0, "10.0.0.1", isAccount), std::nullopt);  // unchanged: closes
    EXPECT_EQ(bans.at(0).bannedOn, "2024-03-15 10:20:30");
    EXPECT_EQ(bans.editBan(0, "", isAccount), "Ban can't be blank");
    EXPECT_EQ(bans.editBan(0, "x.y", isAccount), "x.y is not a valid account or valid IP address");
    // "Bob" collides with the stored "bob" because names compare without case.
    EXPECT_EQ(bans.editBan(0, "Bob", isAccount), "Ban: Bob already exists");
    EXPECT_EQ(bans.editBan(0, "Alice", isAccount), std::nullopt);

    // The edited row stays at index 0 and is stamped kNow plus 60 seconds, 10:21:30.
    EXPECT_EQ(bans.at(0), (BanRow{"Alice", "Local user", "2024-03-15 10:21:30", "Never"}));
    EXPECT_EQ(reloaded(), bans.rows());
    const platform::IniFile ini(dir.file("bans.dat"));
    // The replaced text loses both its [bans] key and its section.
    EXPECT_FALSE(ini.valueExists("bans", "10.0.0.1"));
    EXPECT_FALSE(ini.sectionExists("10.0.0.1"));
}

// Another program (the command line) bans and unbans while this table is loaded: every
// change of ours is made to the file as it is then, so neither side's bans are lost.
TEST_F(BanTableTest, ChangesKeepWhatAnotherWriterDidMeanwhile) {
    bans.addBan("10.0.0.1", isAccount);
    bans.addBan("bob", isAccount);
    BanTable other(dir.file("bans.dat"), clock);
    other.load();
    other.addBan("10.0.0.9", isAccount);
    EXPECT_EQ(bans.editBan(0, "10.0.0.2", isAccount), std::nullopt);
    bans.addBan("Alice", isAccount);
    other.unban(1);  // bob
    BanTable fresh(dir.file("bans.dat"));
    fresh.load();
    std::vector<std::string> texts;
    for (const auto& row : fresh.rows())
        texts.push_back(row.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"10.0.0.2", "10.0.0.9", "Alice"}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(BanTableTest, TextTheFileCannotHoldIsBannedForThisRunAndReported) {
    // The ban still holds in memory and is found below, but the file write fails: one error is
    // reported and a reload finds no rows.
    EXPECT_TRUE(bans.banPermanently("a=b", "Local user"));
    EXPECT_TRUE(bans.isNameBanned("a=b"));
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(reloaded().empty());
}

}  // namespace
