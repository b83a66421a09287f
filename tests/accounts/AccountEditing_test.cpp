// The account editor's form against users.dat, and the editing helpers without questions:
// round trips of every field Save writes, opening defaults, quota numbers, renames, group
// members, the wizard's rights and the clipboard texts.
#include <gtest/gtest.h>

#include "accounts/AccountEditing.h"
#include "platform/IniFile.h"

namespace accounts {
namespace {

using platform::IniFile;

// Sets every field Save writes to a value other than its opening default, so a field lost by the
// write or the read shows up as a mismatch. quotaMax is the largest 32-bit integer.
AccountForm everyFieldSet() {
    AccountForm f;
    f.name = "Carol";
    f.password = "pw=with;odd chars";
    f.homeDir = "C:\\srv\\carol\\";
    f.group = "staff";
    f.realName = "Carol C";
    f.email = "carol@example.org";
    f.enabled = false;
    f.iconSel = 9;
    f.spy = f.maxUsers = f.fullSvr = f.pswd = f.who = f.kick = f.timeout = true;
    f.maxUsersNum = 7;
    f.timeoutSecs = 1234;
    f.ratio = true;
    f.ratioType = 3;
    f.ratioUpload = 2;
    f.ratioDownload = 5;
    f.quota = true;
    f.quotaCurrent = "100";
    f.quotaMax = "2147483647";
    f.usersIp = f.allow = f.block = true;
    f.freeFiles = {"readme.txt", "index.html"};
    f.bannedFiles = {"a.exe"};
    return f;
}

TEST(AccountForm, EverySavedFieldRoundTripsThroughTheFile) {
    IniFile users("users.dat",
                  "[Carol]\r\nhomedirperm=RW------\r\ndirnum=1\r\ndir0=C:\\x\\\r\n"
                  "perm0=R-------\r\ntotaldown=55\r\n");
    AccountForm f = everyFieldSet();
    // The last argument decides whether Quota_current is written, as the next test shows.
    ASSERT_TRUE(writeSavedAccount(users, "Carol", f, true));
    // What Save does not write is read back as the file has it.
    f.homeDirPerm = "RW------";
    f.dirs = {{"C:\\x\\", "R-------"}};
    // Opened by a name in another letter case, with "staff" among the groups so the group is kept.
    // homeDirPerm and dirs come from the file because Save leaves them alone.
    EXPECT_EQ(openAccountForm(users, "carol", {"staff"}), f);
    EXPECT_EQ(users.readString("Carol", "icon", ""), "2");  // position 9: "Connect icon"
    EXPECT_EQ(users.readString("Carol", "enable", ""), "No");
    EXPECT_EQ(users.readString("Carol", "maxuservalue", ""), "7");
    EXPECT_EQ(users.readString("Carol", "totaldown", ""), "55");

    // Shorter lists leave no stale items behind.
    f.freeFiles = {};
    // The list was two items long, so both free0 and free1 must be gone after writing an empty
    // list.
    ASSERT_TRUE(writeSavedAccount(users, "Carol", f, true));
    EXPECT_FALSE(users.valueExists("Carol", "free0"));
    EXPECT_FALSE(users.valueExists("Carol", "free1"));
}

TEST(AccountForm, QuotaCurrentIsWrittenOnlyWhenAsked) {
    IniFile users("users.dat", "[bob]\r\nQuota_current=999\r\n");
    AccountForm f = everyFieldSet();
    // false keeps the file's 999 even though the form holds 100.
    ASSERT_TRUE(writeSavedAccount(users, "bob", f, false));
    EXPECT_EQ(users.readString("bob", "Quota_current", ""), "999");
    ASSERT_TRUE(writeSavedAccount(users, "bob", f, true));
    EXPECT_EQ(users.readString("bob", "Quota_current", ""), "100");
}

TEST(AccountForm, OpeningDefaultsAndValuesLeftAsTheyWere) {
    IniFile users("users.dat",
                  "[bare]\r\npassword=x\r\n[odd]\r\nenable=maybe\r\ngroup=gone\r\n"
                  "ratio_type=2\r\nTimeoutsecs=30\r\nhomedirperm=RWD-----\r\n");
    // An account with only a password shows every opening default when the previous form passed is
    // a default one.
    const AccountForm bare = openAccountForm(users, "bare", {"staff"});
    EXPECT_FALSE(bare.ratio);  // an account saved unchanged must still download
    EXPECT_EQ(bare.ratioUpload, 1);
    EXPECT_EQ(bare.ratioDownload, 1);
    EXPECT_EQ(bare.maxUsersNum, 1);
    EXPECT_EQ(bare.iconSel, 3);
    EXPECT_EQ(bare.quotaCurrent, "0");
    EXPECT_EQ(bare.quotaMax, "0");
    EXPECT_EQ(bare.timeoutSecs, 600);
    EXPECT_EQ(bare.homeDirPerm, "R-------");
    EXPECT_EQ(bare.ratioType, 0);
    EXPECT_TRUE(bare.enabled);

    AccountForm previous;
    previous.enabled = false;
    previous.ratioType = 1;
    // previous supplies the value for any key that is missing or unreadable: enable=maybe keeps
    // previous.enabled. Readable keys such as ratio_type override previous.
    const AccountForm odd = openAccountForm(users, "odd", {"staff"}, previous);
    EXPECT_FALSE(odd.enabled);  // neither yes nor no: as it was
    EXPECT_EQ(odd.group, "");   // a group that no longer exists: none selected
    EXPECT_EQ(odd.ratioType, 2);
    EXPECT_EQ(odd.timeoutSecs, 30);
    EXPECT_EQ(odd.homeDirPerm, "RWD-----");
    // The next account without those keys keeps what this one showed.
    EXPECT_EQ(openAccountForm(users, "bare", {}, odd).timeoutSecs, 30);
    EXPECT_EQ(openAccountForm(users, "bare", {}, odd).homeDirPerm, "RWD-----");
}

TEST(AccountForm, RefusesTextsAnIniFileCannotHold) {
    IniFile users("users.dat", "[bob]\r\npassword=old\r\n");
    AccountForm f = everyFieldSet();
    f.realName = "two\nlines";
    // A bare LF is refused, as well as the CR below.
    EXPECT_FALSE(writeSavedAccount(users, "bob", f, true));
    f.realName = "";
    f.bannedFiles = {"x\ry"};
    EXPECT_FALSE(writeSavedAccount(users, "bob", f, true));
    // Nothing of the refused form was written: one key and the old password remain, so the check
    // runs before any key is changed.
    EXPECT_EQ(users.readString("bob", "password", ""), "old");
    EXPECT_EQ(users.keyCount("bob"), 1u);
}

TEST(AccountForm, SnapshotSeesSavedKeysButNotCounters) {
    IniFile users("users.dat", "[bob]\r\npassword=a\r\ntotaldown=1\r\nQuota_current=5\r\n");
    // The snapshot covers only keys Save writes, so changes to the counters and to homedirperm
    // leave it equal, while a password change does not. A missing section gives an empty snapshot.
    const std::string before = savedKeysSnapshot(users, "bob");
    users.writeString("bob", "totaldown", "2");
    users.writeString("bob", "Quota_current", "6");
    users.writeString("bob", "homedirperm", "RW------");
    EXPECT_EQ(savedKeysSnapshot(users, "bob"), before);
    users.writeString("bob", "password", "b");
    EXPECT_NE(savedKeysSnapshot(users, "bob"), before);
    EXPECT_EQ(savedKeysSnapshot(users, "nobody"), "");
}

TEST(AccountForm, QuotaNumbersAre32BitIntegers) {
    // These are the edges of the signed 32-bit range; 2147483648 is one past the top. A leading +
    // is accepted, but a space, a decimal point or a lone sign is not.
    const std::pair<const char*, bool> cases[] = {
        {"0", true},           {"2147483647", true},  {"-2147483648", true}, {"+5", true},
        {"2147483648", false}, {"3000000000", false}, {"", false},           {"12a", false},
        {" 1", false},         {"1.5", false},        {"-", false}};
    for (const auto& [text, ok] : cases)
        EXPECT_EQ(isQuotaNumber(text), ok) << text;
}

TEST(AccountEditing, RenameMovesEveryKeyAndCaseOnlyRenamesInPlace) {
    IniFile users("users.dat",
                  "[bob]\r\npassword=p\r\nallowip0=1.2.3.4\r\nratio_filesup=3\r\n"
                  "[carol]\r\npassword=c\r\n");
    // The keys move over in their file order.
    ASSERT_TRUE(renameAccountSection(users, "bob", "robert"));
    EXPECT_FALSE(users.sectionExists("bob"));
    EXPECT_EQ(users.keys("robert"),
              (std::vector<std::string>{"password", "allowip0", "ratio_filesup"}));
    // Refused because carol exists in another letter case. A rename that only changes case keeps
    // the section where it was, ahead of carol.
    EXPECT_FALSE(renameAccountSection(users, "robert", "CAROL"));
    ASSERT_TRUE(renameAccountSection(users, "robert", "Robert"));
    EXPECT_EQ(users.sections(), (std::vector<std::string>{"Robert", "carol"}));
}

TEST(AccountEditing, GroupMembersFollowARenameOrLoseADeletedGroup) {
    IniFile users("users.dat",
                  "[a]\r\ngroup=staff\r\n[b]\r\ngroup=STAFF\r\n[c]\r\ngroup=other\r\n"
                  "[d]\r\npassword=x\r\n");
    // Group names match in any letter case, so STAFF counts. Members come back in file order, and
    // accounts with another group or no group key are untouched.
    EXPECT_EQ(moveGroupMembers(users, "staff", "crew"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(users.readString("b", "group", ""), "crew");
    EXPECT_EQ(users.readString("c", "group", ""), "other");
    EXPECT_FALSE(users.valueExists("d", "group"));
    // Moving to "" empties the key rather than removing it: reading a's group with the default "x"
    // gives "".
    EXPECT_EQ(moveGroupMembers(users, "crew", ""), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(users.readString("a", "group", "x"), "");
    EXPECT_TRUE(moveGroupMembers(users, "", "x").empty());  // no group is nobody's group
}

TEST(AccountEditing, WizardRights) {
    struct Case {
        bool dl, up, del, mk;
        const char* perm;
    };
    // Each flag sets one letter in a fixed slot of the eight-character string: R first, W second,
    // D third, M fifth. L in the sixth slot is set in every case.
    const Case cases[] = {{false, false, false, false, "-----L--"},
                          {true, false, false, true, "R---ML--"},
                          {true, true, true, true, "RWD-ML--"},
                          {false, true, false, false, "-W---L--"}};
    for (const Case& c : cases)
        EXPECT_EQ(wizardHomePermission(c.dl, c.up, c.del, c.mk), c.perm);
}

TEST(AccountEditing, ClipboardTexts) {
    // The login line on its own has no line end; each line of the other texts ends in CR LF.
    EXPECT_EQ(userInfoText("bob", "pw"), "Login: bob Password: pw");
    // A port of "ftp" is shown as 21, while a numeric port such as 2121 is shown as given.
    EXPECT_EQ(userAndServerInfoText("ftp.example.org", "ftp", "bob", "pw"),
              "FTP address: ftp.example.org port: 21\r\nLogin: bob Password: pw\r\n");
    EXPECT_EQ(userAndServerInfoText("1.2.3.4", "2121", "bob", "pw"),
              "FTP address: 1.2.3.4 port: 2121\r\nLogin: bob Password: pw\r\n");
    EXPECT_EQ(adminInfoText("root", "s"), "Admin: root Password: s\r\n");
    EXPECT_EQ(adminAndIrcInfoText("root", "s", "irc.example.org", "#ftp", "bot"),
              "Admin: root Password: s\r\nIRC server: irc.example.org IRC channel: #ftp IRC bot "
              "nickname: bot\r\n");
}

}  // namespace
}  // namespace accounts
