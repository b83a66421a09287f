// The owner's wiring of notifications, spy windows, the idle table and the users-online
// operations, through a real login.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "OwnerFixture.h"
#include "platform/DrivePath.h"

namespace apptest {
namespace {

// Each test starts from one account, Alice, with a home in drive form under the temporary
// directory, plus a login notification that pops up and runs hook.sh with the user and IP. The
// owner is started and listening before the test body runs.
class OwnerSessionTest : public OwnerTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.file("home"));
        dir.write("users.dat", "[Alice]\r\npassword=secret\r\nenable=Yes\r\nhomedir=" +
                                   platform::driveFromPosix(dir.file("home")) +
                                   "\\\r\nhomedirperm=RWDAMLSK\r\nspy=1\r\nTimeout=1\r\n"
                                   "Timeoutsecs=3600\r\n");
        // The login program writes its arguments, one per line.
        dir.write("hook.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + dir.file("args.txt") +
                                 ".tmp\" && mv \"" + dir.file("args.txt") + ".tmp\" \"" +
                                 dir.file("args.txt") + "\"\n");
        // The script writes to a .tmp file and renames it, so args.txt only ever appears whole.
        // Owner-only rwx lets it run and drops all group and other bits.
        std::filesystem::permissions(dir.file("hook.sh"), std::filesystem::perms::owner_all);
        dir.write("settings.ini",
                  "[notify]\r\nOn login-pop=1\r\nOn login-execute=1\r\n"
                  "On login-run=" +
                      dir.file("hook.sh") + "\r\nOn login-run_param=%user% %ip%\r\n");
        startOwner();
        goOnline();
    }
    // Turns the loop until `done` or about five seconds have passed.
    template <class Pred>
    bool turnUntil(Pred done) {
        // 500 turns of 10 ms, then one last check of the condition.
        for (int i = 0; i < 500 && !done(); ++i)
            loop.runOnce(10);
        return done();
    }
};

TEST_F(OwnerSessionTest, LoginNotifiesOpensTheSpyWindowAndFeedsIt) {
    Client c(loop, owner->server().ListenPort());
    c.reply();
    c.command("USER Alice");
    // The first login has session id 1, which the spy and idle assertions below rely on.
    EXPECT_EQ(c.command("PASS secret"), "230 User Alice logged in.\r\n");

    EXPECT_EQ(desktop.popUps,
              std::vector<std::string>{"User connected: User Alice (127.0.0.1) has connected."});
    // The login program's file may appear only after the loop has turned, so the test waits for it
    // rather than reading at once.
    ASSERT_TRUE(turnUntil([&] { return std::filesystem::exists(dir.file("args.txt")); }));
    std::ifstream args(dir.file("args.txt"));
    std::stringstream text;
    text << args.rdbuf();
    EXPECT_EQ(text.str(), "Alice\n127.0.0.1\n");

    // The spy window opened at login gets every later line, passwords masked.
    EXPECT_EQ(desktop.spies, std::vector<engine::SessionIdType>{1});
    EXPECT_EQ(owner->spyWindows().at(0).caption, "Spying on: Alice (ID: 1)");
    c.command("NOOP");
    c.command("SITE PSWD hunter2");
    // Spy lines keep the command's trailing spaces; the SITE PSWD argument shows as "***".
    EXPECT_EQ(desktop.spyLines, (std::vector<std::string>{"NOOP  ", "SITE PSWD *** "}));
    EXPECT_EQ(owner->spyWindows().at(0).transcript.size(), 2u);
}

TEST_F(OwnerSessionTest, IdleRowAndUsersOnlineFollowTheSession) {
    Client c(loop, owner->server().ListenPort());
    c.reply();
    c.command("USER Alice");
    c.command("PASS secret");
    ASSERT_NE(owner->idle().find(1), nullptr);
    EXPECT_GT(desktop.changes[app::Table::Idle], 0);

    // Selecting session 1 fills details(), which the kick then acts on.
    ASSERT_TRUE(owner->usersOnline().select(1));
    EXPECT_EQ(owner->usersOnline().details().user, "Alice");
    owner->usersOnline().kickSelected();
    // The kick completes only as the loop turns, so wait until the online list is empty; the idle
    // row goes with it.
    ASSERT_TRUE(turnUntil([&] { return owner->online().size() == 0; }));
    EXPECT_EQ(owner->idle().size(), 0u);
    EXPECT_NE(owner->statTree().time(config::StatTree::LastKick), 0);
}

}  // namespace
}  // namespace apptest
