// The owner's start-up, settings, timers' work and account operations on a temporary data
// directory.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "OwnerFixture.h"
#include "app/AccountAdmin.h"
#include "app/AdminCli.h"
#include "config/Settings.h"
#include "platform/DrivePath.h"
#include "platform/IniFile.h"

namespace apptest {
namespace {

// The stored form of a home directory: the drive form of a POSIX path with a trailing backslash.
std::string driveDir(const std::string& posix) {
    return platform::driveFromPosix(posix) + "\\";
}

TEST_F(OwnerTest, StoredSettingsAreAppliedAtStart) {
    // The file keeps CR LF line ends and mixed-case keys as they stand.
    dir.write("store.ini",
              "[Server]\r\nport=2121\r\nmax upload=0\r\nmax users=1\r\nMax users allowed=3\r\n"
              "bind=127.0.0.1\r\npassive mode small port=3000\r\npassive mode big port=3004\r\n"
              "passive mode=1\r\nPassive IP=10.0.0.7\r\nenforce accounts=0\r\n"
              "anti hammer=1\r\nanti hammer-con in=4\r\nanti hammer-secs=9\r\n");
    startOwner();
    const app::ServerLifecycle& life = owner->lifecycle();
    EXPECT_EQ(life.port(), "2121");
    EXPECT_EQ(life.bindText(), "127.0.0.1");
    // "0 / 3": no connections yet, with "Max users allowed" as the ceiling.
    EXPECT_EQ(life.status().connections, "0 / 3");
    EXPECT_EQ(owner->server().PasvPortRangeStart(), 3000);
    // Passive ports 3000 to 3004, both included, give a range of 5.
    EXPECT_EQ(owner->server().PasvPortRangeSize(), 5);
    EXPECT_EQ(owner->server().PasvIpAddr, "10.0.0.7");

    // The policy reads the owner's settings; the anti-hammer ones reach the hammer table.
    const config::Settings& p = owner->settings();
    EXPECT_TRUE(p.maxUsers);
    EXPECT_EQ(p.maxUsersAllowed, 3);
    EXPECT_FALSE(p.enforceAccounts);
    EXPECT_TRUE(owner->hammer().enabled());
    EXPECT_EQ(owner->hammer().connectionLimit(), 4);
    EXPECT_EQ(owner->hammer().windowSeconds(), 9);

    // The command line chooses port and address for this run only.
    config::CommandLine once;
    once.port = 2200;
    once.bind = "127.0.0.2";
    // A second start replaces the owner (makeOwner resets it first) on the same data directory.
    startOwner(once);
    EXPECT_EQ(owner->lifecycle().port(), "2200");
    EXPECT_EQ(owner->lifecycle().bindText(), "127.0.0.2");
    // Only this run uses the command line's bind; the stored one is unchanged.
    EXPECT_EQ(owner->store().readString(config::kServer, "bind"), "127.0.0.1");
}

TEST_F(OwnerTest, FirstStartWithoutAccountsAsksForTheWizardAndMakesTheLogDirectories) {
    startOwner();
    // The first turn covers the one-second delay, and up to 20 more 100 ms turns allow for
    // lateness.
    loop.runOnce(1200);  // the wizard comes one second after start
    for (int i = 0; i < 20 && desktop.wizards == 0; ++i)
        loop.runOnce(100);
    EXPECT_EQ(desktop.wizards, 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("logs")));
    // The log directory setting ends with a slash.
    EXPECT_EQ(owner->logs().simple().settings().directory, dir.path() + "/logs/");
}

TEST_F(OwnerTest, DeferredStartupListsAddressesAndStartsOnLoad) {
    dir.write("store.ini", "[Server]\r\nmax upload=0\r\nstart on load=1\r\nport=0\r\n");
    startOwner();
    EXPECT_FALSE(owner->server().IsListening());
    owner->deferredStartup();
    EXPECT_TRUE(owner->server().IsListening());
    EXPECT_TRUE(owner->lifecycle().status().toggleOnline);
    const auto& list = owner->lifecycle().bindList();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), "Any");
    // The bind list starts with "Any", includes loopback, and "Any" is chosen when nothing was
    // stored.
    EXPECT_NE(std::find(list.begin(), list.end(), "127.0.0.1"), list.end());
    EXPECT_EQ(owner->lifecycle().bindText(), "Any");
}

// In both rounds the return value matches the resulting enforce setting. A "no" to the question
// keeps enforcement on; a "yes" turns it off in the store and in the settings.
TEST_F(OwnerTest, EnforceAccountsAsksBeforeSwitchingOff) {
    startOwner();
    desktop.answers = {false};
    EXPECT_TRUE(owner->setEnforceAccounts(false));
    EXPECT_EQ(desktop.questions.back(), app::kEnforceAccountsQuestion);
    EXPECT_TRUE(owner->store().readBool(config::kServer, "enforce accounts"));
    EXPECT_TRUE(owner->settings().enforceAccounts);

    desktop.answers = {true};
    EXPECT_FALSE(owner->setEnforceAccounts(false));
    EXPECT_FALSE(owner->store().readBool(config::kServer, "enforce accounts"));
    EXPECT_FALSE(owner->settings().enforceAccounts);
}

TEST_F(OwnerTest, MaxUsersIsStoredAndShown) {
    startOwner();
    // A request for 5000 is stored, shown and applied as 2000.
    owner->setMaxUsers(true, 5000);
    EXPECT_EQ(owner->store().readString(config::kServer, "Max users allowed"), "2000");
    EXPECT_TRUE(owner->store().readBool(config::kServer, "max users"));
    EXPECT_EQ(owner->lifecycle().status().connections, "0 / 2000");
    EXPECT_EQ(owner->settings().maxUsersAllowed, 2000);
}

TEST_F(OwnerTest, AccountMadeByTheOwnerLogsInWithItsHome) {
    std::filesystem::create_directories(dir.file("home"));
    startOwner();
    app::NewAccount account;
    account.name = "Alice";
    account.password = "secret";
    account.homeDir = app::homeDirFromTyped(dir.file("home"));
    account.homeDirPerm = "RWDAMLSK";
    ASSERT_TRUE(
        owner->accountAdmin().newAccount(account, app::AccountAdmin::Existing::Refuse).done);
    goOnline();

    Client c(loop, owner->server().ListenPort());
    c.reply();
    EXPECT_EQ(c.command("USER Alice"), "331 Password required for Alice.\r\n");
    EXPECT_EQ(c.command("PASS secret"), "230 User Alice logged in.\r\n");
    // PWD shows the home as "/C:" followed by its POSIX path.
    EXPECT_EQ(c.command("PWD"), "257 \"/C:" + dir.file("home") + "/\" is current directory.\r\n");
    EXPECT_EQ(owner->online().size(), 1u);
    EXPECT_TRUE(
        RecordingDesktop::hasLineEnding(desktop.simpleLines, ") Alice (127.0.0.1) has connected"));
}

TEST_F(OwnerTest, FilesChangedByTheCommandLineAreReadAgain) {
    std::filesystem::create_directories(dir.file("home"));
    startOwner();
    EXPECT_EQ(owner->accounts().find("bob"), nullptr);

    // One temporary file takes both the output and the errors of every command-line call.
    FILE* sink = std::tmpfile();
    ASSERT_EQ(app::runAdminCommand({"--home", dir.path(), "user", "add", "bob", "--password", "pw",
                                    "--dir", dir.file("home")},
                                   sink, sink),
              config::kExitDone);
    ASSERT_EQ(app::runAdminCommand({"--home", dir.path(), "ban", "add", "10.1.2.3"}, sink, sink),
              config::kExitDone);
    ASSERT_EQ(app::runAdminCommand({"--home", dir.path(), "group", "add", "staff"}, sink, sink),
              config::kExitDone);
    ASSERT_EQ(
        app::runAdminCommand(
            {"--home", dir.path(), "admin", "add", "root", "--password", "s", "--irc"}, sink, sink),
        config::kExitDone);
    std::fclose(sink);

    // One tick picks up all four files written by the command line: accounts, bans, groups and
    // admins.
    owner->tick();
    ASSERT_NE(owner->accounts().find("bob"), nullptr);
    EXPECT_EQ(owner->accounts().find("bob")->homeDir, driveDir(dir.file("home")));
    EXPECT_TRUE(owner->bans().isAddressBanned("10.1.2.3"));
    EXPECT_GT(desktop.changes[app::Table::Accounts], 0);
    EXPECT_EQ(owner->groups().names(), (std::vector<std::string>{"staff"}));
    ASSERT_NE(owner->admins().find("root"), nullptr);
    EXPECT_TRUE(owner->admins().find("root")->irc);
}

// Transfer counters wait in memory for at most a second, the end of the session or the
// owner's end, and never undo what the command line wrote meanwhile.
TEST_F(OwnerTest, CountersReachUsersDatOnTheTickAtSessionEndAndAtTheEnd) {
    // Alice is created by the command line before the owner starts, so the owner reads her from
    // users.dat.
    std::filesystem::create_directories(dir.file("home"));
    FILE* sink = std::tmpfile();
    auto cli = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--home", dir.path()});
        return app::runAdminCommand(args, sink, sink);
    };
    ASSERT_EQ(cli({"user", "add", "Alice", "--password", "pw", "--dir", dir.file("home")}),
              config::kExitDone);
    auto onDisk = [&](const std::string& key) {
        // Reads the file afresh on each call; "<missing>" marks an absent key.
        return platform::IniFile(dir.file("users.dat")).readString("Alice", key, "<missing>");
    };
    startOwner();
    accounts::AccountStore& users = owner->users();
    using accounts::Counter;

    users.addCounter("Alice", Counter::TotalDown, 1);  // after a quiet second: at once
    users.addCounter("Alice", Counter::TotalDown, 2);
    // Only the first add reached the file. The second waits in memory because it came within the
    // second after a write.
    EXPECT_EQ(onDisk("totaldown"), "1");
    // The password changes on disk while 2 is still pending. The tick must write the counter
    // without restoring the old password.
    ASSERT_EQ(cli({"user", "passwd", "Alice", "n3w"}), config::kExitDone);
    // Just over one second, so the pending counter is due on this tick.
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    owner->tick();
    EXPECT_EQ(onDisk("totaldown"), "3");
    EXPECT_EQ(onDisk("password"), "n3w");
    EXPECT_EQ(owner->accounts().find("Alice")->password, "n3w");

    goOnline();
    {
        Client c(loop, owner->server().ListenPort());
        c.reply();
        c.command("USER Alice");
        ASSERT_EQ(c.command("PASS n3w"), "230 User Alice logged in.\r\n");
        users.addCounter("Alice", Counter::TotalDown, 4);
        // While the session lasts the new count stays in memory; the file still reads 3.
        EXPECT_EQ(onDisk("totaldown"), "3");
        c.command("QUIT");
        // Up to 50 turns of 20 ms for the session to end after QUIT.
        for (int i = 0; i < 50 && owner->server().SessionCount() > 0; ++i)
            loop.runOnce(20);
    }
    // 3 on disk plus the pending 4 gives 7, written when the session ended.
    EXPECT_EQ(onDisk("totaldown"), "7");

    users.addCounter("Alice", Counter::TotalUpload, 5);
    // Destroying the owner writes the pending upload counter.
    owner.reset();
    EXPECT_EQ(onDisk("totalupload"), "5");
    std::fclose(sink);
}

TEST(HomeDirFromTypedTest, PosixPathsBecomeDriveForm) {
    struct Case {
        std::string typed, stored;
    };
    // Paths are normalised ("." and ".." removed), mapped to drive C and end with one backslash.
    // Drive paths only gain the backslash, and an empty string stays empty.
    const Case cases[] = {
        {"/srv/ftp", "C:\\srv\\ftp\\"},
        {"/srv/ftp/", "C:\\srv\\ftp\\"},
        {"/srv/./x/../ftp", "C:\\srv\\ftp\\"},
        {"/", "C:\\"},
        {"C:\\data", "C:\\data\\"},
        {"C:\\data\\", "C:\\data\\"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::homeDirFromTyped(c.typed), c.stored) << c.typed;
    const std::string cwd = std::filesystem::current_path().string();
    // A relative path is resolved against the current directory first.
    EXPECT_EQ(app::homeDirFromTyped("rel"), driveDir(cwd + "/rel"));
}

}  // namespace
}  // namespace apptest
