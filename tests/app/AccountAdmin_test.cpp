// The owner's account, group and administrator operations on a temporary data directory: the
// account editor's Save checks in order, renames, a stale editor, groups and their members,
// administrators, and export and import between two installations.
#include <gtest/gtest.h>

#include <filesystem>

#include "RecordingDesktop.h"
#include "accounts/AccountExport.h"
#include "accounts/AccountStore.h"
#include "app/AccountAdmin.h"
#include "platform/DataFiles.h"
#include "platform/DrivePath.h"
#include "platform/IniFile.h"
#include "support/ReadOnly.h"
#include "support/TempDir.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using app::Field;

// One installation: its data directory, tables and operations.
struct Installation {
    // Members are initialised in declaration order: dir, then files from dir's path, users on
    // files.users, the tables, desktop, and admin last because it takes all the others. Reordering
    // the fields would hand these constructors members that are not yet built.
    Installation()
        : files(platform::DataFiles::inDirectory(dir.path())),
          users(files.users),
          admin(accounts, groups, admins, users, files, desktop) {
        // Creates the default home so that addUser's accounts point at a directory that exists.
        fs::create_directories(dir.file("home"));
    }

    // Returns the drive form of a directory under dir with a trailing backslash, the form the
    // tests expect home directories to be stored in.
    std::string home(const std::string& sub = "home") const {
        return platform::driveFromPosix(dir.file(sub)) + "\\";
    }
    // The password is "pw-" plus the name, which later tests check to show that a rename or import
    // kept the right section. Refuse makes a clash fail the test.
    void addUser(const std::string& name, const std::string& group = "") {
        app::NewAccount a;
        a.name = name;
        a.password = "pw-" + name;
        a.homeDir = home();
        a.group = group;
        ASSERT_TRUE(admin.newAccount(a, app::AccountAdmin::Existing::Refuse).done);
    }
    // Opens users.dat again on each call, so checks see what is on disk at that moment.
    platform::IniFile usersFile() const { return platform::IniFile(files.users); }

    testsupport::TempDir dir;
    platform::DataFiles files;
    accounts::AccountStore users;
    accounts::AccountTable accounts;
    accounts::GroupTable groups;
    accounts::AdminTable admins;
    // Queued answers are consumed by questions in order. When none are queued a question is
    // answered No, which several tests below rely on.
    RecordingDesktop desktop;
    app::AccountAdmin admin;
};

class AccountAdminTest : public ::testing::Test {
protected:
    Installation a;
};

// The first failing check decides the message and the field to focus. For example, a bad Current
// quota wins over a bad Max, and the Max value 3000000000 wins over a blank name. After every
// refusal users.dat must be byte-for-byte unchanged.
TEST_F(AccountAdminTest, SaveChecksInOrderAndARefusalChangesNothing) {
    a.addUser("bob");
    const std::string before = a.dir.read("users.dat");
    struct Case {
        const char* what;
        void (*edit)(accounts::AccountForm&);
        std::vector<bool> answers;
        std::string message;
        Field focus;
    };
    const Case cases[] = {
        {"both quotas bad: Current first",
         [](accounts::AccountForm& f) {
             f.quotaCurrent = "x1";
             f.quotaMax = "3000000000";
         },
         {},
         "x1 isn't a valid number",
         Field::QuotaCurrent},
        {"Max beyond 32 bits, before a blank name",
         [](accounts::AccountForm& f) {
             f.quotaMax = "3000000000";
             f.name = "";
         },
         {},
         "3000000000 isn't a valid number",
         Field::QuotaMax},
        {"blank home directory",
         [](accounts::AccountForm& f) { f.homeDir = ""; },
         {},
         "Home directory can't be blank",
         Field::HomeDir},
        {"missing home directory, No",
         [](accounts::AccountForm& f) { f.homeDir = "/nonexistent/x"; },
         {false},
         "",
         Field::HomeDir},
        {"blank name",
         [](accounts::AccountForm& f) { f.name = ""; },
         {},
         "Username can't be blank",
         Field::Name},
        {"name with =",
         [](accounts::AccountForm& f) { f.name = "a=b"; },
         {},
         "Username refused: the name contains \"[\", \"]\" or \"=\", which users.dat cannot hold",
         Field::Name},
        {"name with a control byte",
         [](accounts::AccountForm& f) { f.name = "a\tb"; },
         {},
         "Username refused: the name contains a tab or another control character",
         Field::Name},
        {"password with a control byte",
         [](accounts::AccountForm& f) { f.password = "a\x01z"; },
         {},
         "The password contains a control character",
         Field::Password},
        {"group that does not exist",
         [](accounts::AccountForm& f) { f.group = "ghosts"; },
         {},
         "Group ghosts doesn't exist",
         Field::Group},
    };
    for (const Case& c : cases) {
        // Each case opens bob afresh, so one case's edits cannot carry into the next.
        std::optional<app::AccountEdit> edit = a.admin.openAccount("bob");
        ASSERT_TRUE(edit);
        accounts::AccountForm form = edit->opened;
        c.edit(form);
        a.desktop.answers.assign(c.answers.begin(), c.answers.end());
        const app::AdminOutcome o = a.admin.saveAccount(*edit, form);
        EXPECT_FALSE(o.done) << c.what;
        EXPECT_EQ(o.message, c.message) << c.what;
        EXPECT_EQ(o.focus, c.focus) << c.what;
        EXPECT_EQ(a.dir.read("users.dat"), before) << c.what;
    }
    EXPECT_FALSE(fs::exists("/nonexistent"));
}

// After Yes, the nested directory is created in one step and stored in drive form with a trailing
// backslash, although the form held a POSIX path. The password is saved trimmed, enabled=false is
// written as "No", and iconSel 2 becomes icon 5 both on disk and in the in-memory row.
TEST_F(AccountAdminTest, SaveCreatesAMissingHomeAfterYesAndWritesTheForm) {
    a.addUser("bob");
    std::optional<app::AccountEdit> edit = a.admin.openAccount("bob");
    accounts::AccountForm form = edit->opened;
    form.homeDir = a.dir.file("new/deep");
    form.password = "  fresh  ";  // trimmed, as the login trims it
    form.enabled = false;
    form.iconSel = 2;
    form.who = true;
    a.desktop.answers = {true};
    const app::AdminOutcome o = a.admin.saveAccount(*edit, form);
    ASSERT_TRUE(o.done) << o.message;
    ASSERT_EQ(a.desktop.questions.size(), 1u);
    EXPECT_EQ(a.desktop.questions[0], "Home directory: " + a.home("new/deep") +
                                          " doesn't exist would you like to create it? (If no "
                                          "please choose a new directory)");
    EXPECT_TRUE(fs::is_directory(a.dir.file("new/deep")));
    const platform::IniFile users = a.usersFile();
    EXPECT_EQ(users.readString("bob", "homedir", ""), a.home("new/deep"));
    EXPECT_EQ(users.readString("bob", "password", ""), "fresh");
    EXPECT_EQ(users.readString("bob", "enable", ""), "No");
    EXPECT_EQ(users.readString("bob", "icon", ""), "5");
    EXPECT_EQ(users.readString("bob", "WHO", ""), "1");
    const accounts::AccountRow* row = a.accounts.find("bob");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->enable, "No");
    EXPECT_EQ(row->icon, 5);
    EXPECT_EQ(row->password, "fresh");
}

// The editor was opened before a transfer added 500. Saving an unchanged form keeps the file's 500
// rather than the value the editor opened with.
TEST_F(AccountAdminTest, SaveLeavesTheQuotaCounterToTransfersUnlessTheOwnerChangedIt) {
    a.addUser("bob");
    std::optional<app::AccountEdit> edit = a.admin.openAccount("bob");
    a.users.addCounter("bob", accounts::Counter::QuotaCurrent, 500);  // an upload meanwhile
    a.users.flushCounters(accounts::AccountStore::Flush::Final);
    ASSERT_TRUE(a.admin.saveAccount(*edit, edit->opened).done);
    EXPECT_EQ(a.usersFile().readString("bob", "Quota_current", ""), "500");
    accounts::AccountForm form = edit->opened;
    form.quotaCurrent = "0";  // the owner resets it
    form.quotaMax = "1000";
    a.users.addCounter("bob", accounts::Counter::QuotaCurrent, 7);
    a.users.flushCounters(accounts::AccountStore::Flush::Final);
    // The editor is reopened after 7 more were added. The form's "1" differs from its opened
    // value, so the owner's 1 replaces the counter, and Quota_max 1000 is written with it.
    edit = a.admin.openAccount("bob");
    form.quotaCurrent = "1";
    ASSERT_TRUE(a.admin.saveAccount(*edit, form).done);
    EXPECT_EQ(a.usersFile().readString("bob", "Quota_current", ""), "1");
    EXPECT_EQ(a.usersFile().readString("bob", "Quota_max", ""), "1000");
}

// A name matching another account regardless of case is refused. A case-only change renames the
// section in place, and a full rename carries keys the form does not show, such as allowip0 and
// totaldown.
TEST_F(AccountAdminTest, RenameKeepsEveryKeyAndRefusesAnotherAccountsName) {
    a.addUser("bob");
    a.addUser("carol");
    ASSERT_TRUE(a.users
                    .updateAccount("bob",
                                   [](platform::IniFile& u) {
                                       return u.writeString("bob", "allowip0", "1.2.3.4") &&
                                              u.writeString("bob", "totaldown", "42");
                                   })
                    .done());
    std::optional<app::AccountEdit> edit = a.admin.openAccount("bob");
    accounts::AccountForm form = edit->opened;
    form.name = "CAROL";
    app::AdminOutcome o = a.admin.saveAccount(*edit, form);
    EXPECT_FALSE(o.done);
    EXPECT_EQ(o.message, "User already exists please choose a different account name");

    form.name = "Bob";  // letter case only: renamed in place
    ASSERT_TRUE(a.admin.saveAccount(*edit, form).done);
    // "Bob" stays first, so the case-only rename kept the section's position instead of appending
    // it.
    EXPECT_EQ(a.usersFile().sections(), (std::vector<std::string>{"Bob", "carol"}));
    form.name = "robert";
    ASSERT_TRUE(a.admin.saveAccount(*edit, form).done);
    const platform::IniFile users = a.usersFile();
    EXPECT_FALSE(users.sectionExists("bob"));
    EXPECT_EQ(users.readString("robert", "allowip0", ""), "1.2.3.4");
    EXPECT_EQ(users.readString("robert", "totaldown", ""), "42");
    EXPECT_EQ(users.readString("robert", "password", ""), "pw-bob");
    EXPECT_TRUE(a.accounts.find("robert"));
    EXPECT_FALSE(a.accounts.findNoCase("bob"));
    EXPECT_EQ(a.accounts.size(), 2u);
}

// The editor remembers the section as it opened it. If another writer changed it, Save asks before
// writing, and with no answer queued it writes nothing and keeps "newer".
TEST_F(AccountAdminTest, AStaleEditorAsksBeforeWritingOverAnotherWriter) {
    a.addUser("bob");
    std::optional<app::AccountEdit> edit = a.admin.openAccount("bob");
    accounts::AccountForm form = edit->opened;
    form.realName = "Bob B";

    // The command line changes the password meanwhile: No keeps it.
    Installation& same = a;
    platform::updateIniFile(same.files.users, [](platform::IniFile& u) {
        return u.writeString("bob", "password", "newer");
    });
    app::AdminOutcome o = a.admin.saveAccount(*edit, form);
    EXPECT_FALSE(o.done);
    ASSERT_EQ(a.desktop.questions.size(), 1u);
    EXPECT_EQ(a.desktop.questions[0],
              "User bob was changed by another program while you edited "
              "it. Save your changes over them?");
    EXPECT_EQ(a.usersFile().readString("bob", "password", ""), "newer");

    // Deleted meanwhile: No leaves it deleted; Yes saves it again.
    platform::updateIniFile(same.files.users, [](platform::IniFile& u) {
        u.eraseSection("bob");
        return true;
    });
    a.desktop.questions.clear();
    EXPECT_FALSE(a.admin.saveAccount(*edit, form).done);
    EXPECT_EQ(a.desktop.questions.at(0),
              "User bob was deleted or renamed while you edited it. Save it as a new account?");
    EXPECT_FALSE(a.usersFile().sectionExists("bob"));
    a.desktop.answers = {true};
    ASSERT_TRUE(a.admin.saveAccount(*edit, form).done);
    EXPECT_EQ(a.usersFile().readString("bob", "realname", ""), "Bob B");

    // The editor's own at-once writes are not somebody else's change.
    ASSERT_TRUE(a.admin
                    .writeAtOnce(*edit,
                                 [](platform::IniFile& u) {
                                     return u.writeString("bob", "homedirperm", "RW------") &&
                                            u.writeString("bob", "spy", "1");
                                 })
                    .done);
    a.desktop.questions.clear();
    form.spy = true;
    EXPECT_TRUE(a.admin.saveAccount(*edit, form).done);
    EXPECT_TRUE(a.desktop.questions.empty());
}

// Under a read-only folder the save fails with a message and asks nothing, and users.dat is left
// exactly as before.
TEST_F(AccountAdminTest, AFullDiskLeavesTheFileWhole) {
    a.addUser("bob");
    const std::string before = a.dir.read("users.dat");
    std::optional<app::AccountEdit> edit = a.admin.openAccount("bob");
    accounts::AccountForm form = edit->opened;
    form.realName = "x";
    // Readable by the unprivileged user the read-only folder runs as; not writable.
    fs::permissions(a.files.users, fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::add);
    {
        testsupport::ReadOnlyFolder readOnly(a.dir.path());
        const app::AdminOutcome o = a.admin.saveAccount(*edit, form);
        EXPECT_FALSE(o.done);
        EXPECT_FALSE(o.message.empty());
        EXPECT_TRUE(a.desktop.questions.empty());
    }
    EXPECT_EQ(a.dir.read("users.dat"), before);
}

// The wizard refuses an existing name regardless of case. Unlike Save, it neither asks about nor
// creates a missing home, and it stores an empty group.
TEST_F(AccountAdminTest, WizardAndChange) {
    a.addUser("bob");
    app::AdminOutcome o = a.admin.wizardAccount("BOB", "pw", a.home(), "R---ML--");
    EXPECT_EQ(o.message, "User already exists please choose a different account name");
    ASSERT_TRUE(a.admin.wizardAccount("dave", "pw", a.home("not-made"), "R---ML--").done);
    EXPECT_FALSE(fs::exists(a.dir.file("not-made")));  // the wizard does not create it
    const platform::IniFile users = a.usersFile();
    EXPECT_EQ(users.readString("dave", "homedirperm", ""), "R---ML--");
    EXPECT_EQ(users.readString("dave", "group", "x"), "");
    EXPECT_TRUE(a.accounts.find("dave"));

    // changeAccount writes only the fields that are set, so change is reset between calls. For
    // "nobody" the missing-user message comes even with a missing home, so the user is checked
    // first.
    app::AccountChange change;
    change.enabled = false;
    change.homeDirPerm = "RWDAMLSK";
    ASSERT_TRUE(a.admin.changeAccount("bob", change).done);
    EXPECT_EQ(a.usersFile().readString("bob", "enable", ""), "No");
    EXPECT_EQ(a.accounts.find("bob")->enable, "No");
    change = {};
    change.group = "ghosts";
    EXPECT_EQ(a.admin.changeAccount("bob", change).message, "Group ghosts doesn't exist");
    change = {};
    change.homeDir = a.home("missing");
    EXPECT_EQ(a.admin.changeAccount("bob", change).message, "Directory doesn't exist");
    EXPECT_EQ(a.admin.changeAccount("nobody", change).message, "User nobody doesn't exist");
}

// Blank and "None" are refused without any desktop message, and a duplicate is found regardless of
// case. The stored date is 10 characters long.
TEST_F(AccountAdminTest, GroupsRenameMovesMembersAndDeleteClearsThem) {
    EXPECT_FALSE(a.admin.newGroup("").done);
    EXPECT_FALSE(a.admin.newGroup("None").done);
    EXPECT_TRUE(a.desktop.messages.empty());
    ASSERT_TRUE(a.admin.newGroup("staff").done);
    ASSERT_TRUE(a.admin.newGroup("crew").done);
    EXPECT_EQ(a.admin.newGroup("STAFF").message, "Group name already exists");
    EXPECT_EQ(a.admin.newGroup("a]b").message,
              "Group name refused: the name contains \"[\", \"]\" or \"=\", which users.dat "
              "cannot hold");
    EXPECT_EQ(platform::IniFile(a.files.groups).readString("staff", "date", "").size(), 10u);
    a.addUser("bob", "staff");
    a.addUser("carol", "crew");
    ASSERT_TRUE(a.admin.setGroupDirs("staff", {{"C:\\pub\\", "RW------"}}).done);

    // A rename that clashes regardless of case is refused, while a case-only rename is allowed. A
    // rename keeps the group's position and its dir entries, and updates members in users.dat and
    // in memory.
    EXPECT_EQ(a.admin.renameGroup("staff", "CREW").message, "That group already exists");
    ASSERT_TRUE(a.admin.renameGroup("staff", "Staff").done);  // letter case only
    ASSERT_TRUE(a.admin.renameGroup("Staff", "team").done);
    const platform::IniFile groups(a.files.groups);
    EXPECT_EQ(groups.sections(), (std::vector<std::string>{"team", "crew"}));
    EXPECT_EQ(groups.readString("team", "dir0", ""), "C:\\pub\\");
    EXPECT_EQ(a.usersFile().readString("bob", "group", ""), "team");
    EXPECT_EQ(a.accounts.find("bob")->group, "team");
    EXPECT_EQ(a.groups.names(), (std::vector<std::string>{"team", "crew"}));

    // Deleting a group empties the group of its members only; bob in team is untouched.
    ASSERT_TRUE(a.admin.deleteGroup("crew").done);
    EXPECT_EQ(a.usersFile().readString("carol", "group", "x"), "");
    EXPECT_EQ(a.accounts.find("carol")->group, "");
    EXPECT_FALSE(platform::IniFile(a.files.groups).sectionExists("crew"));
    EXPECT_EQ(a.usersFile().readString("bob", "group", ""), "team");
}

// previous names the admin being edited, with "" for a new one. A name clash is checked regardless
// of case against every other admin, so renaming ops to "Root" is refused.
TEST_F(AccountAdminTest, Administrators) {
    using accounts::AdminRow;
    struct Case {
        std::string previous;
        AdminRow row;
        std::string message;
    };
    ASSERT_TRUE(a.admin.saveAdmin("", {"root", "pw", true}).done);
    ASSERT_TRUE(a.admin.saveAdmin("", {"ops", "pw", false}).done);
    const Case refusals[] = {
        {"", {"", "pw", false}, "Admin name can't be blank"},
        {"", {"x", "", false}, "Password can't be blank"},
        {"", {"ROOT", "pw", false}, "Admin already exists"},
        {"ops", {"Root", "pw", false}, "Admin already exists"},
        {"",
         {"a[b", "pw", false},
         "Admin name refused: the name contains \"[\", \"]\" or \"=\", which users.dat cannot "
         "hold"},
    };
    for (const Case& c : refusals)
        EXPECT_EQ(a.admin.saveAdmin(c.previous, c.row).message, c.message) << c.row.name;

    // Same name, new password: the section stays. A case-only rename renames in place.
    ASSERT_TRUE(a.admin.saveAdmin("root", {"root", "new", true}).done);
    ASSERT_TRUE(a.admin.saveAdmin("ops", {"Ops", "pw2", true}).done);
    platform::IniFile admins(a.files.admins);
    EXPECT_EQ(admins.sections(), (std::vector<std::string>{"root", "Ops"}));
    EXPECT_EQ(admins.readString("root", "pass", ""), "new");
    EXPECT_EQ(admins.readString("Ops", "irc", ""), "1");
    ASSERT_TRUE(a.admin.saveAdmin("Ops", {"operator", "pw2", false}).done);
    ASSERT_TRUE(a.admin.deleteAdmin("root").done);
    admins.reload();
    EXPECT_EQ(admins.sections(), (std::vector<std::string>{"operator"}));
    EXPECT_EQ(a.admins.rows(), (std::vector<AdminRow>{{"operator", "pw2", false}}));
}

// exportUser appends to the same file: its header section comes first, then bob, then carol.
TEST_F(AccountAdminTest, ExportedAccountsImportIntoAnotherInstallation) {
    a.addUser("bob");
    a.addUser("carol");
    ASSERT_TRUE(a.users
                    .updateAccount("bob",
                                   [](platform::IniFile& u) {
                                       return u.writeString("bob", "ratio_filesup", "3") &&
                                              u.writeString("bob", "icon", "pic");
                                   })
                    .done());
    const std::string file = a.dir.file("out");  // ".tnbysvr" is appended
    ASSERT_TRUE(a.admin.exportUser("bob", file).done);
    ASSERT_TRUE(a.admin.exportUser("carol", file).done);
    EXPECT_EQ(platform::IniFile(file + ".tnbysvr").sections(),
              (std::vector<std::string>{"UserHeader-Reserved", "bob", "carol"}));

    Installation b;
    b.addUser("BOB");
    const std::string bobBefore = b.dir.read("users.dat");
    // BOB matches the imported bob regardless of case. With no answer queued the overwrite is
    // refused, so bob is skipped, carol is imported and BOB keeps "pw-BOB".
    app::ImportOutcome in = b.admin.importUsers(file);  // No to overwriting BOB
    ASSERT_TRUE(in.outcome.done) << in.outcome.message;
    EXPECT_EQ(in.imported, (std::vector<std::string>{"carol"}));
    EXPECT_EQ(in.skipped, (std::vector<std::string>{"bob"}));
    EXPECT_EQ(b.desktop.questions,
              (std::vector<std::string>{"Are you sure you want to overwrite bob"}));
    EXPECT_EQ(b.usersFile().readString("BOB", "password", ""), "pw-BOB");
    EXPECT_EQ(b.usersFile().readString("carol", "password", ""), "pw-carol");
    EXPECT_EQ(b.accounts.size(), 2u);

    // After Yes, the file's bob replaces BOB's section, so BOB is no longer found. Every key is
    // copied, and a non-numeric icon loads as 0.
    b.desktop.answers = {true};  // Yes: overwritten with every key of the file
    in = b.admin.importUsers(file + ".tnbysvr");
    ASSERT_TRUE(in.outcome.done);
    EXPECT_EQ(in.imported, (std::vector<std::string>{"bob"}));
    EXPECT_EQ(b.usersFile().readString("bob", "ratio_filesup", ""), "3");
    EXPECT_EQ(b.accounts.find("bob")->icon, 0);  // "pic" is not a number: picture 0
    EXPECT_FALSE(b.accounts.find("BOB"));
    (void)bobBefore;

    // Export all, then import into the same installation: nothing new.
    ASSERT_TRUE(a.admin.exportAllUsers(a.dir.file("all.tnbysvr")).done);
    in = a.admin.importUsers(a.dir.file("all.tnbysvr"));
    EXPECT_TRUE(in.outcome.done);
    EXPECT_TRUE(in.imported.empty());
    EXPECT_EQ(a.accounts.size(), 2u);
}

// Every file here is refused with one message and leaves users.dat unchanged. The header value
// must match exactly, so a letter-case difference fails; a file without the header fails; and one
// bad section name such as [m=n] rejects the whole file, good sections included.
TEST_F(AccountAdminTest, ADamagedOrForeignFileChangesNothing) {
    a.addUser("bob");
    const std::string before = a.dir.read("users.dat");
    const std::pair<const char*, const char*> files[] = {
        {"wrong.tnbysvr",
         "[UserHeader-Reserved]\r\nvalid=tastes more like regular GOAT\r\n"
         "[eve]\r\npassword=x\r\n"},
        {"foreign.tnbysvr", "[eve]\r\npassword=x\r\n"},
        {"badname.tnbysvr",
         "[UserHeader-Reserved]\r\nvalid=tastes more like regular goat\r\n"
         "[eve]\r\npassword=x\r\n[m=n]\r\npassword=y\r\n"},
        {"binary.tnbysvr", "\x89PNG\r\n\x1a\n\0\0\0"},
    };
    for (const auto& [name, text] : files) {
        a.dir.write(name, text);
        const app::ImportOutcome in = a.admin.importUsers(a.dir.file(name));
        EXPECT_FALSE(in.outcome.done) << name;
        EXPECT_EQ(in.outcome.message, a.dir.file(name) + " isn't a valid .tnbysvr file");
        EXPECT_EQ(a.dir.read("users.dat"), before) << name;
    }
    EXPECT_EQ(a.admin.importUsers(a.dir.file("missing.tnbysvr")).outcome.message,
              a.dir.file("missing.tnbysvr") + " isn't a valid .tnbysvr file");

    // A file of many accounts goes in whole, or (the disk refusing) not at all.
    std::string many = "[UserHeader-Reserved]\r\nvalid=tastes more like regular goat\r\n";
    for (int i = 0; i < 300; ++i)
        many += "[user" + std::to_string(i) + "]\r\npassword=p" + std::to_string(i) + "\r\n";
    a.dir.write("many.tnbysvr", many);
    fs::permissions(a.files.users, fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::add);
    {
        testsupport::ReadOnlyFolder readOnly(a.dir.path());
        EXPECT_FALSE(a.admin.importUsers(a.dir.file("many.tnbysvr")).outcome.done);
    }
    EXPECT_EQ(a.dir.read("users.dat"), before);
    const app::ImportOutcome in = a.admin.importUsers(a.dir.file("many.tnbysvr"));
    ASSERT_TRUE(in.outcome.done);
    EXPECT_EQ(in.imported.size(), 300u);
    EXPECT_EQ(a.accounts.size(), 301u);
    EXPECT_EQ(a.usersFile().readString("user299", "password", ""), "p299");
}

}  // namespace
}  // namespace apptest
