/*
 * Tests the per-account IP rules kept in the users file. accountIpRefused reads them straight from
 * the file for a connecting address, while AccountIpList edits them through an AccountStore. The
 * fixture shares one temporary users.dat. value() rereads a key of section Alice from disk, and
 * refused() asks for Alice's verdict on an address, so every check sees what was actually written.
 * The cases cover block and allow modes, numbered keys and their counts, addresses typed with
 * leading zeros, and an account that is not in the file.
 */
#include "policy/AccountIpAccess.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/TempDir.h"

using policy::AccountIpList;

namespace {

class AccountIpTest : public ::testing::Test {
protected:
    // Builds a new IniFile on every call, so the result reflects the file on disk.
    std::string value(const std::string& key) const {
        return platform::IniFile(dir.file("users.dat")).readString("Alice", key, "<missing>");
    }
    bool refused(const std::string& address) const {
        return policy::accountIpRefused(dir.file("users.dat"), address, "Alice");
    }

    testsupport::TempDir dir;
    // Declared after dir, so the directory exists before the store is built on its path.
    accounts::AccountStore users{dir.file("users.dat")};
};

TEST_F(AccountIpTest, AccountRulesByMode) {
    struct Case {
        const char* what;
        const char* keys;
        const char* address;
        bool refused;
    };
    // In block mode the list holds the only admitted addresses. In allow mode it holds refused
    // ones, and with no block key the allow list applies. Only the active mode's count bounds
    // which numbered entries are read, and with UsersIP=0 nothing is refused.
    const Case cases[] = {
        {"rules off", "UsersIP=0\r\nblock=1\r\n", "10.0.0.6", false},
        {"block mode admits listed",
         "UsersIP=1\r\nblock=1\r\nUsersIPBlock=1\r\nblockip0=10.0.0.5\r\n", "10.0.0.5", false},
        {"block mode refuses others",
         "UsersIP=1\r\nblock=1\r\nUsersIPBlock=1\r\nblockip0=10.0.0.5\r\n", "10.0.0.6", true},
        {"block mode, zeros typed",
         "UsersIP=1\r\nblock=1\r\nUsersIPBlock=1\r\nblockip0=010.000.000.005\r\n", "10.0.0.5",
         false},
        {"allow mode refuses listed",
         "UsersIP=1\r\nallow=1\r\nUsersIPAllow=1\r\nallowip0=10.0.0.5\r\n", "10.0.0.5", true},
        {"allow mode admits others",
         "UsersIP=1\r\nallow=1\r\nUsersIPAllow=1\r\nallowip0=10.0.0.5\r\n", "10.0.0.6", false},
        {"entries beyond the count are ignored",
         "UsersIP=1\r\nUsersIPAllow=1\r\nallowip0=10.0.0.1\r\nallowip1=10.0.0.5\r\n", "10.0.0.5",
         false},
        {"the other mode's list is not consulted",
         "UsersIP=1\r\nblock=1\r\nUsersIPBlock=0\r\nUsersIPAllow=1\r\nallowip0=10.0.0.5\r\n",
         "10.0.0.5", true},
        {"a huge count reads what is there",
         "UsersIP=1\r\nUsersIPAllow=999999999\r\nallowip0=10.0.0.5\r\n", "10.0.0.5", true},
    };
    for (const auto& c : cases) {
        // Every case rewrites the whole file with the section in lower case, so looking up Alice
        // must ignore case.
        dir.write("users.dat", std::string("[alice]\r\npassword=x\r\n") + c.keys);
        EXPECT_EQ(refused(c.address), c.refused) << c.what;
    }
    // An empty file has no Alice section, so nothing is refused.
    dir.write("users.dat", "");
    EXPECT_FALSE(refused("10.0.0.5")) << "unknown account";
}

TEST_F(AccountIpTest, AddingTwoEntriesWritesNumberedKeysAndCount) {
    dir.write("users.dat", "[Alice]\r\npassword=x\r\nUsersIP=1\r\n");
    // With false the editor works on the allow-mode keys, allowip, allowipdesc and UsersIPAllow,
    // as the values read below show.
    AccountIpList list(users, "Alice", false);
    EXPECT_EQ(list.add("10.0.0.1", "home"), std::nullopt);
    EXPECT_EQ(list.add("10.0.0.2", ""), std::nullopt);
    // Duplicates are found after typed leading zeros are dropped. Errors come back as text, and
    // nullopt means success.
    EXPECT_EQ(list.add("10.0.000.001", "again"), "IP address already exists");
    EXPECT_EQ(list.add("10.0.0", "short"), "10.0.0 is not a valid IP address");
    EXPECT_EQ(value("allowip0"), "10.0.0.1");
    EXPECT_EQ(value("allowipdesc0"), "home");
    EXPECT_EQ(value("allowip1"), "10.0.0.2");
    EXPECT_EQ(value("UsersIPAllow"), "2");
    // A listed address in this mode is refused, so its row reads "Block". The block-mode editor
    // shows "Allow".
    EXPECT_EQ(list.rows()[1].access, "Block");
    EXPECT_TRUE(refused("10.0.0.2"));
}

TEST_F(AccountIpTest, RemovingTheLastOfThreeLeavesTwo) {
    dir.write("users.dat",
              "[Alice]\r\nUsersIP=1\r\nblock=1\r\nUsersIPBlock=3\r\n"
              "blockip0=10.0.0.1\r\nblockip1=10.0.0.2\r\nblockip2=10.0.0.3\r\n");
    AccountIpList list(users, "Alice", true);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.rows()[0].access, "Allow");
    EXPECT_FALSE(refused("10.0.0.3"));
    list.remove(2);
    EXPECT_EQ(value("UsersIPBlock"), "2");
    EXPECT_TRUE(refused("10.0.0.3"));  // no longer admitted
    EXPECT_FALSE(refused("10.0.0.2"));
}

TEST_F(AccountIpTest, EditRewritesTheListAndEchoesAddressesInBlockMode) {
    dir.write("users.dat",
              "[Alice]\r\nUsersIP=1\r\nblock=1\r\nUsersIPBlock=2\r\n"
              "blockip0=10.0.0.1\r\nblockip1=10.0.0.2\r\n");
    AccountIpList list(users, "Alice", true);
    std::vector<std::string> shown;
    list.ShowMessage = [&](const std::string& t) { shown.push_back(t); };
    // The address is checked as typed, so a trailing space makes it invalid and the message quotes
    // it verbatim.
    EXPECT_EQ(list.edit(0, "1.2.3.4 ", "x"), "1.2.3.4  is not a valid IP address");
    EXPECT_EQ(list.edit(0, "10.0.0.9", "moved"), std::nullopt);
    EXPECT_EQ(value("blockip0"), "10.0.0.9");
    EXPECT_EQ(value("blockipdesc0"), "moved");
    // After a successful edit, ShowMessage receives each address of the rewritten list in order.
    EXPECT_EQ(shown, (std::vector<std::string>{"10.0.0.9", "10.0.0.2"}));

    // Switching the editor's mode shows the other list, still on file.
    list.setMode(false);
    EXPECT_EQ(list.size(), 0u);
}

TEST_F(AccountIpTest, AccountNotYetInTheFileGetsNoWrites) {
    dir.write("users.dat", "[Bob]\r\npassword=y\r\n");
    AccountIpList list(users, "Alice", false);
    // add succeeds and the row shows in the editor, but the file gains no Alice section because
    // that account is not in the file.
    EXPECT_EQ(list.add("10.0.0.1", ""), std::nullopt);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_FALSE(platform::IniFile(dir.file("users.dat")).sectionExists("Alice"));
}

}  // namespace
