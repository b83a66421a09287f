/*
 * Tests reading and writing account, group and admin records in the .dat files, and the in-memory
 * tables loaded from them, each against files written into a fresh temporary folder. The record
 * tests round-trip full records through IniFile. They also check letter-case matching of section
 * and key names, list counts, the refusal of texts with line breaks, and the 0600 file mode. The
 * table tests check load order, exact versus case-insensitive lookups, and the rules for adding,
 * renaming and removing rows.
 */
#include "accounts/AccountFiles.h"
#include "accounts/AccountStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "accounts/AccountTable.h"
#include "accounts/AdminTable.h"
#include "accounts/GroupTable.h"
#include "support/TempDir.h"

using namespace accounts;
using platform::IniFile;
using testsupport::TempDir;

namespace {

// Keeps only the permission bits, so the mode can be compared with 0600.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(AccountFilesTest, MissingKeysReadAsTheirDefaults) {
    TempDir dir;
    dir.write("users.dat", "[Bob]\n");
    // The section is looked up in any letter case, and name takes the spelling the file stores.
    AccountRecord read = readAccount(IniFile(dir.file("users.dat")), "bob");
    AccountRecord expected;
    expected.name = "Bob";  // the stored spelling
    EXPECT_EQ(read, expected);
    EXPECT_EQ(read.ratioType, kRatioNone);
    EXPECT_TRUE(isEnabledValue(read.enable));
}

TEST(AccountFilesTest, KeysMatchAnyLetterCaseAndListsHonourTheirCounts) {
    TempDir dir;
    dir.write("users.dat",
              "[Ann]\nRATIO=1\nquota_CURRENT=12\nspy=7\nicon=x\n"
              "DIRNUM=2\ndir0=C:\\a\nperm0=R-------\ndir1=C:\\b\nperm1=RW------\n"
              "dir2=C:\\c\nperm2=R-------\ndir3=C:\\d\ndir4=C:\\e\n"
              "bannedfiles=1\nbanned0=x.exe\nbanned1=left.over\n");
    // DIRNUM=2 and bannedfiles=1 cap the lists, so dir2 to dir4 and banned1 are ignored even
    // though they are in the file.
    AccountRecord a = readAccount(IniFile(dir.file("users.dat")), "ANN");
    EXPECT_TRUE(a.ratio);
    EXPECT_EQ(a.quotaCurrent, "12");
    EXPECT_TRUE(a.spy);    // any non-zero integer
    EXPECT_EQ(a.icon, 0);  // not a number: the default
    EXPECT_EQ(a.dirs, (std::vector<DirEntry>{{"C:\\a", "R-------"}, {"C:\\b", "RW------"}}));
    EXPECT_EQ(a.bannedFiles, std::vector<std::string>{"x.exe"});
}

TEST(AccountFilesTest, EnableValues) {
    const std::pair<const char*, bool> cases[] = {
        {"NO", false}, {"no", false}, {"No", false},  {"", true},
        {"0", true},   {"Yes", true}, {"nope", true},
    };
    // Only "no", in any letter case, disables an account; empty, "0" and anything else mean
    // enabled.
    for (auto [value, enabled] : cases)
        EXPECT_EQ(isEnabledValue(value), enabled) << value;
    // Both the empty name and NONE stand for no group.
    EXPECT_TRUE(isNoGroup(""));
    EXPECT_TRUE(isNoGroup("NONE"));
    EXPECT_FALSE(isNoGroup("staff"));
}

// Every field is set off its default. ratioBytesAllowed and quotaMax are beyond the 32-bit range,
// so the round trip shows they come back whole.
AccountRecord fullAccount() {
    AccountRecord a;
    a.name = "Carol";
    a.password = "p=w d";
    a.enable = "No";
    a.homeDir = "C:\\srv\\ftp\\";
    a.homeDirPerm = "RWDAMLSK";
    a.group = "staff";
    a.realName = "Carol C";
    a.email = "c@example.org";
    a.icon = 7;
    a.iconSel = 4;
    a.spy = a.fullSvr = a.maxUsers = a.pswd = a.who = a.kick = a.timeout = true;
    a.maxUserValue = a.maxUsersNum = 3;
    a.timeoutSecs = 600;
    a.dirs = {{"C:\\a", "R-------"}, {"C:\\b", "RW----S-"}};
    a.freeFiles = {"readme.txt"};
    a.bannedFiles = {"x.exe", "y.exe"};
    a.ratio = true;
    a.ratioType = kRatioFilesOverall;
    a.ratioUpload = 1;
    a.ratioDownload = 3;
    a.ratioBytesAllowed = 5000000000;
    a.ratioFilesAllowed = 2;
    a.ratioFilesUp = 4;
    a.ratioBytesUp = 9;
    a.quota = true;
    a.quotaCurrent = "100";
    a.quotaMax = "3000000000";
    a.totalDown = 77;
    a.totalUpload = 8;
    a.usersIp = a.block = true;
    a.allowIps = {{"10.0.0.1", "office"}};
    a.blockIps = {{"10.0.0.2", ""}, {"10.0.0.3", "home"}};
    a.onLoginPopup = a.onDisconnectExecute = true;
    return a;
}

TEST(AccountFilesTest, RecordRoundTripsThroughTheFile) {
    TempDir dir;
    IniFile users(dir.file("users.dat"));
    AccountRecord a = fullAccount();
    ASSERT_TRUE(writeAccount(users, a));
    // kUsersFileMode gives the saved file mode 0600, which is checked next.
    ASSERT_TRUE(users.save(nullptr, kUsersFileMode));
    EXPECT_EQ(modeOf(dir.file("users.dat")), 0600u);
    EXPECT_EQ(readAccount(IniFile(dir.file("users.dat")), "Carol"), a);

    // Shorter lists drop their old items; a text with a line break changes nothing.
    a.dirs.resize(1);
    a.blockIps.clear();
    ASSERT_TRUE(writeAccount(users, a));
    // Items past the new counts are removed, dir1 and blockipdesc1 among them.
    EXPECT_FALSE(users.valueExists("Carol", "dir1"));
    EXPECT_FALSE(users.valueExists("Carol", "blockipdesc1"));
    EXPECT_EQ(readAccount(users, "Carol"), a);
    AccountRecord bad = a;
    bad.password = "x";
    bad.freeFiles = {"a\r\n[evil]"};
    // The CR LF in a free file name is refused, and the password change in the same record is not
    // written either.
    EXPECT_FALSE(writeAccount(users, bad));
    EXPECT_EQ(readAccount(users, "Carol"), a);
}

TEST(AccountFilesTest, CreateAccountWritesExactlyItsKeys) {
    TempDir dir;
    const std::string path = dir.file("users.dat");
    AccountStore store(path);
    // The wizard form passes home rights. The keys come out in exactly this order, with icon 3,
    // iconsel 0 and enable Yes, and the file is created with mode 0600.
    ASSERT_TRUE(
        createAccountRecord(store, "Dave", "pw", "C:\\d", std::string("R---ML--"), "", "", ""));
    IniFile users(path);
    EXPECT_EQ(users.keys("Dave"),
              (std::vector<std::string>{"password", "homedir", "homedirperm", "group", "realname",
                                        "email", "icon", "iconsel", "enable"}));
    EXPECT_EQ(users.readString("Dave", "icon", ""), "3");
    EXPECT_EQ(users.readString("Dave", "iconsel", ""), "0");
    EXPECT_EQ(users.readString("Dave", "enable", ""), "Yes");
    EXPECT_EQ(modeOf(path), 0600u);

    // The dialog form writes no home rights and keeps the other keys of an existing section.
    dir.write("users.dat", "[Eve]\ntotaldown=5\n");
    // EVE matches the stored Eve, which keeps its spelling and its totaldown. std::nullopt writes
    // no homedirperm key.
    ASSERT_TRUE(
        createAccountRecord(store, "EVE", "pw", "C:\\e", std::nullopt, "staff", "Eve E", "e@x"));
    IniFile again(path);
    EXPECT_EQ(again.sections(), std::vector<std::string>{"Eve"});
    EXPECT_FALSE(again.valueExists("Eve", "homedirperm"));
    EXPECT_EQ(again.readInteger("Eve", "totaldown", 0), 5);
    EXPECT_EQ(again.readString("Eve", "group", ""), "staff");

    std::string error;
    // A name with a line break is refused, and the reason is put into error.
    EXPECT_FALSE(
        createAccountRecord(store, "bad\nname", "pw", "C:\\x", std::nullopt, "", "", "", &error));
    EXPECT_FALSE(error.empty());
}

TEST(AccountFilesTest, UserExistAndPassword) {
    TempDir dir;
    dir.write("users.dat", "[Frank]\npassword=Secret\n[nopass]\n");
    const std::string path = dir.file("users.dat");
    // The lookup ignores letter case but needs the whole name: fran is not a prefix match. A
    // missing file means no user.
    EXPECT_TRUE(userExist(path, "frank"));
    EXPECT_FALSE(userExist(path, "fran"));
    EXPECT_FALSE(userExist(dir.file("missing.dat"), "frank"));
    EXPECT_EQ(readAccountPassword(path, "Frank"), "Secret");
    // A section without a password key, or an empty name, gives an empty password.
    EXPECT_EQ(readAccountPassword(path, "nopass"), "");
    EXPECT_EQ(readAccountPassword(path, ""), "");
}

TEST(AccountTableTest, LoadsRowsInFileOrderAndLooksUp) {
    TempDir dir;
    dir.write("users.dat",
              "[zed]\npassword=z\ngroup=g\nhomedir=C:\\z\nenable=No\nicon=6\n[Amy]\npassword=a\n");
    AccountTable table;
    // load replaces the rows already in the table, so this one is gone afterwards.
    table.add({"stale", "", "", "", "", 0});
    table.load(dir.file("users.dat"));
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table.rows()[0], (AccountRow{"zed", "z", "g", "C:\\z", "No", 6}));
    // Keys missing from the file read as empty strings and icon 0.
    EXPECT_EQ(table.rows()[1], (AccountRow{"Amy", "a", "", "", "", 0}));

    EXPECT_NE(table.find("Amy"), nullptr);
    EXPECT_EQ(table.find("amy"), nullptr);  // login compares exactly
    EXPECT_NE(table.findNoCase("AMY"), nullptr);

    // Refused because zed exists in another letter case. A rename that only changes case is
    // allowed.
    EXPECT_FALSE(table.rename("Amy", "ZED"));  // another row in any letter case
    EXPECT_TRUE(table.rename("Amy", "AMY"));   // letter case only
    EXPECT_EQ(table.indexOf("AMY"), 1);
    // add matches AMY in any letter case and replaces that row in place, keeping two rows. Its
    // name becomes amy, so an exact find for AMY now fails.
    table.add({"amy", "new", "", "", "Yes", 3});  // the same section: replaced in place
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.find("amy")->password, "new");
    EXPECT_EQ(table.find("AMY"), nullptr);
    EXPECT_TRUE(table.remove("zed"));
    // Removing row 0 moves amy up to index 0.
    EXPECT_EQ(table.indexOf("amy"), 0);
    // A missing file leaves an empty table.
    table.load(dir.file("missing.dat"));
    EXPECT_EQ(table.size(), 0u);
}

TEST(GroupTableTest, LoadChoicesAndRecords) {
    TempDir dir;
    dir.write("groups.dat",
              "[staff]\ndate=2024-01-02\ndirnum=1\ndir0=C:\\pub\nperm0=R-----S-\n[guests]\n");
    GroupTable table;
    table.load(dir.file("groups.dat"));
    // The choices are the groups in file order followed by "", the no-group choice.
    EXPECT_EQ(table.choiceList(), (std::vector<std::string>{"staff", "guests", ""}));
    EXPECT_FALSE(table.add("STAFF"));
    EXPECT_TRUE(table.add("new"));
    EXPECT_FALSE(table.rename("new", "Guests"));
    EXPECT_TRUE(table.rename("new", "NEW"));
    EXPECT_TRUE(table.remove("NEW"));
    EXPECT_EQ(table.indexOfNoCase("GUESTS"), 1);

    IniFile groups(dir.file("groups.dat"));
    // Read under another letter case, the record carries the stored name staff.
    GroupRecord g = readGroup(groups, "Staff");
    EXPECT_EQ(g, (GroupRecord{"staff", "2024-01-02", {{"C:\\pub", "R-----S-"}}}));
    g.dirs.push_back({"C:\\up", kNewEntryPermission});
    ASSERT_TRUE(writeGroup(groups, g));
    EXPECT_EQ(readGroup(groups, "staff"), g);
    // None is a no-group name, so writeGroup refuses it and adds no section.
    EXPECT_FALSE(writeGroup(groups, {"None", "", {}}));
    EXPECT_FALSE(groups.sectionExists("none"));
}

TEST(AdminTableTest, LoadEditAndWrite) {
    TempDir dir;
    dir.write("admins.dat", "[root]\npass=r\nirc=1\n[Ops]\npass=o\nirc=0\n");
    AdminTable table;
    table.load(dir.file("admins.dat"));
    ASSERT_EQ(table.size(), 2u);
    // irc=1 reads as true, and irc=0 shows as No.
    EXPECT_EQ(table.rows()[0], (AdminRow{"root", "r", true}));
    EXPECT_STREQ(table.rows()[1].ircText(), "No");
    EXPECT_EQ(table.find("ops"), nullptr);
    EXPECT_FALSE(table.add({"ROOT", "x", false}));
    // update refuses a new name that matches another row in any letter case, but allows a change
    // of case in the row's own name.
    EXPECT_FALSE(table.update("Ops", {"Root", "x", false}));
    EXPECT_TRUE(table.update("Ops", {"OPS", "o2", true}));

    IniFile admins(dir.file("admins.dat"));
    // Same name: the section stays with the new password.
    ASSERT_TRUE(writeAdmin(admins, {"root", "r2", true}, "root"));
    // Letter case only: renamed in place.
    ASSERT_TRUE(writeAdmin(admins, {"OPS", "o2", true}, "Ops"));
    EXPECT_EQ(admins.sections(), (std::vector<std::string>{"root", "OPS"}));
    // A new name replaces the previous section.
    ASSERT_TRUE(writeAdmin(admins, {"night", "n", false}, "OPS"));
    EXPECT_EQ(admins.sections(), (std::vector<std::string>{"root", "night"}));
    // With no previous name given, a password holding a line break is still refused.
    EXPECT_FALSE(writeAdmin(admins, {"x", "bad\r\n", false}));
    ASSERT_TRUE(admins.save(nullptr, kAdminsFileMode));
    table.load(dir.file("admins.dat"));
    // Reloading after save shows that the table matches what writeAdmin left in the file.
    EXPECT_EQ(table.rows(), (std::vector<AdminRow>{{"root", "r2", true}, {"night", "n", false}}));
}

}  // namespace
