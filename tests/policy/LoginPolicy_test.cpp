// Logins through the real engine: refusals with their replies and records, the limits, the
// missing home directory, and what a successful login leaves behind.
#include <filesystem>
#include <functional>

#include "support/SessionPolicyFixture.h"

namespace policytest {
namespace {

using Settings = LoginSettings;

TEST_F(PolicyFixture, SuccessfulLoginRecordsTheSessionEverywhere) {
    Client c = loggedIn();
    // The home path as the engine shows it: a leading slash, the homes directory with backslashes
    // turned into slashes, then the account folder.
    EXPECT_EQ(c.command("PWD"),
              "257 \"/" + engine::BackslashesToSlashes(homes) + "bob/\" is current directory.");

    // Session 1 is this test's only connection; its online row carries the account, address and
    // icon 5.
    const auto row = onLoop([this] { return *online.findOnlineRow(1); });
    EXPECT_EQ(row.account, "bob");
    EXPECT_EQ(row.ip, "127.0.0.1");
    EXPECT_EQ(row.icon, 5);
    EXPECT_TRUE(hasMessage(logs.simple(), "bob (127.0.0.1) has connected"));
    EXPECT_TRUE(hasMessage(logs.raw(), "[1] User 127.0.0.1 is logged in as bob"));
    // One event for the login, written as "On login|account|address|".
    EXPECT_EQ(recordedEvents(), std::vector<std::string>{"On login|bob|127.0.0.1|"});
    EXPECT_EQ(onLoop([this] { return stats.mainCounter("logins"); }), "1");
    EXPECT_NE(onLoop([this] { return statTree.time(config::StatTree::LastConnect); }), 0);
    // Sessions online over the limit, with "unlimited" when no server limit is set.
    EXPECT_EQ(onLoop([this] { return status; }), "1 / unlimited");
}

// The raw log shows USER in full but replaces the arguments of PASS and SITE PSWD with ***.
TEST_F(PolicyFixture, PasswordsNeverReachTheRawLog) {
    Client c = loggedIn();
    c.command("SITE PSWD newsecret");
    const auto raw = messages(logs.raw());
    EXPECT_TRUE(hasMessage(logs.raw(), "[1] USER bob "));
    EXPECT_TRUE(hasMessage(logs.raw(), "[1] PASS *** "));
    EXPECT_TRUE(hasMessage(logs.raw(), "[1] SITE PSWD *** "));
    EXPECT_TRUE(hasMessage(logs.raw(), "[1] 230 User bob logged in."));
    for (const auto& line : raw) {
        // Any line holding "newsecret" also holds "secret", so this first check already covers
        // both passwords.
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("newsecret"), std::string::npos) << line;
    }
}

struct Refusal {
    const char* label;
    std::function<void(PolicyFixture&)> setup;  // runs after the greeting
    const char* user;
    const char* pass;
    const char* rawLine;  // "" when none is expected
    // The banneduserconnect counter as text: only the account IP rules and the name ban raise it,
    // to "1".
    const char* refusedLogins;
    const char* simpleLine;  // the failed-login line for administrators and ban tools
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.label;
}

class LoginRefusal : public PolicyFixture, public ::testing::WithParamInterface<Refusal> {};

// Each refusal must give 530, leave nobody online, record no event, log exactly one simple line
// and no "is logged in" raw line, and keep the connection open.
TEST_P(LoginRefusal, GivesTheEnginesReplyAndItsRecords) {
    const Refusal& r = GetParam();
    Client c = connect();
    ASSERT_EQ(c.readReply(), "220");
    // The connection has already been accepted when setup runs, so the new rule is met at login,
    // not at connect.
    if (r.setup)
        r.setup(*this);
    c.command(std::string("USER ") + r.user);
    EXPECT_EQ(c.command(std::string("PASS ") + r.pass), "530 Login incorrect.");

    EXPECT_EQ(onLoop([this] { return online.size(); }), 0u);
    EXPECT_TRUE(recordedEvents().empty());
    EXPECT_EQ(onLoop([this] { return stats.mainCounter("banneduserconnect"); }), r.refusedLogins);
    if (*r.rawLine) {
        EXPECT_TRUE(hasMessage(logs.raw(), r.rawLine));
    }
    // Exactly one simple-log line, the failed-login line.
    EXPECT_EQ(messages(logs.simple()), std::vector<std::string>{r.simpleLine});
    for (const auto& line : messages(logs.raw()))
        EXPECT_EQ(line.find("is logged in"), std::string::npos) << line;
    EXPECT_EQ(c.command("NOOP"), "200 Ok. Parameter was ''.");  // still connected
}

const Refusal kRefusals[] = {
    {"EmptyName", nullptr, "", "secret", "", "0",
     "127.0.0.1 (127.0.0.1) failed to log in: invalid user name"},
    {"UnknownName", nullptr, "mallory", "secret", "", "0",
     "mallory (127.0.0.1) failed to log in: unknown user"},
    {"WrongPassword", nullptr, "bob", "Secret", "", "0",
     "bob (127.0.0.1) failed to log in: wrong password"},
    {"NameInOtherCase", nullptr, "Bob", "secret", "", "0",
     "Bob (127.0.0.1) failed to log in: unknown user"},
    {"Disabled", nullptr, "dave", "pw", "", "0", "dave (127.0.0.1) failed to log in: disabled"},
    {"ServerIpList",
     [](PolicyFixture& f) {
         f.onLoop([&f] {
             f.ipAccess.loadMode(false, true);
             f.ipAccess.setEnabled(true);
             return 0;
         });
     },
     "bob", "secret", "", "0", "bob (127.0.0.1) failed to log in: IP refused"},
    {"AccountIpRules",
     [](PolicyFixture& f) {
         f.setKey("bob", "UsersIP", "1");
         f.setKey("bob", "UsersIPAllow", "1");
         f.setKey("bob", "allowip0", "127.0.0.001");
     },
     "bob", "secret", "bob is not allowed to connect", "1",
     "bob (127.0.0.1) failed to log in: IP refused"},
    {"BannedName",
     [](PolicyFixture& f) {
         // A ban on "BOB" refuses "bob" because name bans ignore case; the check lambda accepts
         // any text as an account.
         f.onLoop([&f] { return f.bans.addBan("BOB", [](const std::string&) { return true; }); });
     },
     "bob", "secret", "bob is not allowed to connect", "1",
     "bob (127.0.0.1) failed to log in: banned"},
};

// Each instance is named after its label.
INSTANTIATE_TEST_SUITE_P(Cases, LoginRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PolicyFixture, MissingHomeDirectoryGivesOneReplyAndCloses) {
    Client c = connect();
    c.readReply();
    c.command("USER ghost");
    // Two reply lines, then the connection is closed.
    EXPECT_EQ(c.command("PASS pw"),
              "530-Can't login: Home directory doesn't exist\n530 Login incorrect.");
    EXPECT_TRUE(c.expectClosed());

    const auto item = onLoop([this] { return *news.find("ghost can't login"); });
    // homes + "missing" is the home directory the fixture gives ghost.
    EXPECT_EQ(item.description, "Home directory: " + homes + "missing doesn't exit");
    EXPECT_EQ(onLoop([this] { return stats.mainCounter("logins"); }), "1");  // counted anyway
    EXPECT_EQ(onLoop([this] { return online.size(); }), 0u);
}

TEST_F(PolicyFixture, ServerFullRefusesUnlessTheAccountMayFillIt) {
    // The server limit is on and set to one session.
    setSettings({.maxUsersOn = true, .maxUsers = 1});
    // A connection that has not logged in still takes up the only place.
    Client first = connect();  // not logged in, but it holds the place
    first.readReply();

    Client c = connect();
    c.readReply();
    c.command("USER bob");
    // 421, then the connection closes with no 530 after it.
    EXPECT_EQ(c.command("PASS secret"), "421 Too many users are connected, please try later.");
    EXPECT_EQ(c.readLine(), "<closed>");  // and no 530 after it
    EXPECT_EQ(onLoop([this] { return online.size(); }), 0u);

    // With fullsvr set, bob gets in past the limit, and the status reads two sessions over a limit
    // of one.
    setKey("bob", "fullsvr", "1");
    Client d = connect();
    d.readReply();
    EXPECT_EQ(d.login("bob", "secret"), "230 User bob logged in.");
    EXPECT_EQ(onLoop([this] { return status; }), "2 / 1");
}

TEST_F(PolicyFixture, PerAccountLimitRefusesAtOrAboveTheLimit) {
    setKey("bob", "maxusers", "1");
    setKey("bob", "maxuservalue", "2");
    // Two bob sessions reach a limit of two, so a third is refused: the check is at-or-above.
    Client a = loggedIn();
    Client b = loggedIn();
    Client other = loggedIn("Carol", "pw");  // other accounts do not count

    Client c = connect();
    c.readReply();
    EXPECT_EQ(c.login("bob", "secret"), "421 Too many users are connected, please try later.");
    EXPECT_TRUE(c.expectClosed());

    // Lowered while two are on: still refused.
    setKey("bob", "maxuservalue", "1");
    Client d = connect();
    d.readReply();
    EXPECT_EQ(d.login("bob", "secret"), "421 Too many users are connected, please try later.");
    // Lowering the limit refuses new logins but does not drop the two sessions already on.
    EXPECT_EQ(onLoop([this] { return online.countAccount("bob"); }), 2u);
}

TEST_F(PolicyFixture, AccountIpRulesInBothModes) {
    struct Case {
        const char* mode;  // "allow": the list refuses; "block": the list admits
        const char* listed;
        const char* reply;
    };
    const Case cases[] = {
        {"allow", "127.0.0.1", "530 Login incorrect."},
        {"allow", "10.1.1.1", "230 User bob logged in."},
        {"block", "127.0.0.1", "230 User bob logged in."},
        {"block", "10.1.1.1", "530 Login incorrect."},
    };
    setKey("bob", "UsersIP", "1");
    // Keys from earlier cases stay set (for instance allowip0 during the block cases); the block
    // key is what picks the mode each time.
    for (const auto& k : cases) {
        const bool block = std::string(k.mode) == "block";
        setKey("bob", "block", block ? "1" : "0");
        setKey("bob", block ? "UsersIPBlock" : "UsersIPAllow", "1");
        setKey("bob", block ? "blockip0" : "allowip0", k.listed);
        Client c = connect();
        c.readReply();
        EXPECT_EQ(c.login("bob", "secret"), k.reply) << k.mode << " " << k.listed;
    }
}

TEST_F(PolicyFixture, WithoutEnforcedAccountsOnlyTheAccountCheckDecides) {
    // Accounts are not enforced and anti-hammer is on.
    setSettings({.enforceAccounts = false, .antiHammer = true});
    setKey("bob", "UsersIP", "1");
    setKey("bob", "UsersIPAllow", "1");
    setKey("bob", "allowip0", "127.0.0.1");
    onLoop([this] { return bans.addBan("bob", [](const std::string&) { return true; }); });
    setKey("Carol", "maxusers", "1");
    setKey("Carol", "maxuservalue", "0");

    Client a = loggedIn();
    Client b = loggedIn("Carol", "pw");

    Client c = connect();
    c.readReply();
    ASSERT_EQ(onLoop([this] { return hammer.size(); }), 1u);
    EXPECT_EQ(c.login("mallory", "pw"), "530 Login incorrect.");
    EXPECT_EQ(onLoop([this] { return hammer.size(); }), 0u);  // any attempt resets the count
}

TEST_F(PolicyFixture, SpyAccountOpensASpyWindowOnlyWhenNoneIsOpen) {
    setKey("bob", "spy", "1");
    std::vector<engine::SessionIdType> opened;
    bool anyOpen = false;
    onLoop([&] {
        // The hooks capture locals of this test, which outlive every session it starts; anyOpen is
        // later flipped through onLoop as well.
        host.onAnySpyOpen = [&anyOpen] { return anyOpen; };
        host.onIsSpyOpen = [](engine::SessionIdType) { return false; };
        host.onOpenSpy = [&opened](engine::TFtpCtrlSocket& s) { opened.push_back(s.SessionId); };
        return 0;
    });
    Client first = loggedIn();
    // Carol has no spy key, so no window opens for her.
    Client carol = loggedIn("Carol", "pw");  // no "spy"
    // From here on a spy window counts as open, so the third bob login opens none.
    onLoop([&] { return anyOpen = true; });
    Client third = loggedIn();
    // Only the first bob session got a window.
    EXPECT_EQ(onLoop([&] { return opened; }), std::vector<engine::SessionIdType>{1});
}

// ---- USER on a session: back in the login state ----

class Relogin : public PolicyFixture {
public:
    // True when the idle table still holds a row for the session.
    bool hasIdleRow(engine::SessionIdType id) {
        return onLoop([&] { return idle.find(id) != nullptr; });
    }
};

TEST_F(Relogin, UserOnALoggedInSessionLogsItOutForEveryTimer) {
    // A long idle time-out for bob, so only the login time-out can close the session once he is
    // logged out.
    setKey("bob", "Timeout", "1");
    setKey("bob", "Timeoutsecs", "100000");
    Client c = loggedIn();
    // Five minutes pass while logged in and nothing times out.
    advance(300'000);  // logged in: the login time-out is over
    EXPECT_EQ(c.command("NOOP"), "200 Ok. Parameter was ''.");
    ASSERT_TRUE(hasIdleRow(1));

    // USER logs bob out: his online row and idle row go, commands that need a login are refused,
    // and SITE is not understood.
    EXPECT_EQ(c.command("USER Carol"), "331 Password required for Carol.");
    EXPECT_EQ(onLoop([this] { return online.size(); }), 0u);
    EXPECT_FALSE(hasIdleRow(1));
    EXPECT_EQ(c.command("PWD"), "530 Please login with USER and PASS.");
    EXPECT_EQ(c.command("SITE WHO"), "500 'SITE': command not understood.");

    // 119 s after the logout, nothing yet; one more second brings the time-out, so the login
    // time-out restarts at the USER that logged bob out.
    advance(119'000);
    EXPECT_TRUE(c.quiet(50));
    advance(1'000);
    EXPECT_EQ(c.readLine(), "220 Session timed out");
    EXPECT_TRUE(c.expectClosed());
    ASSERT_TRUE(waitForSessions(0));
    // The logout was not a disconnect of bob's: nothing more is announced for him.
    EXPECT_EQ(recordedEvents(), std::vector<std::string>{"On login|bob|127.0.0.1|"});
}

TEST_F(Relogin, LoggingInAgainGivesTheNewAccountItsRecords) {
    Client c = loggedIn();
    c.command("USER Carol");
    // The same session logs in again, now as Carol.
    EXPECT_EQ(c.command("PASS pw"), "230 User Carol logged in.");
    const auto row = onLoop([this] { return *online.findOnlineRow(1); });
    EXPECT_EQ(row.account, "Carol");
    // Five minutes after the second login the session is still open: the login time-out stopped
    // again.
    advance(300'000);
    EXPECT_EQ(c.command("NOOP"), "200 Ok. Parameter was ''.");
}

// Sending USER again and again must not hold a place past the time-out counted from connect.
TEST_F(Relogin, RepeatedUserDoesNotRestartTheLoginTimeOut) {
    Client c = connect();
    c.readReply();
    // 100 of the 120 seconds pass before the first USER; the later USER does not restart the
    // count, so 20 more seconds end the session.
    advance(100'000);
    EXPECT_EQ(c.command("USER bob"), "331 Password required for bob.");
    EXPECT_EQ(c.command("PASS wrong"), "530 Login incorrect.");
    EXPECT_EQ(c.command("USER bob"), "331 Password required for bob.");
    advance(20'000);
    EXPECT_EQ(c.readLine(), "220 Session timed out");
}

// A download running when USER comes ends first, with its own reply, and is counted for the
// account that started it.
TEST_F(Relogin, UserEndsTheRunningTransferOfTheOldLogin) {
    // A 64 MiB file, so the download is still running after the 1 MiB read below.
    std::filesystem::resize_file(dir.file("home/bob/f.txt"), 64 << 20);
    onLoop([this] {  // unpaced: each block follows as soon as the previous one has left
        // Sends each block as soon as the previous one has left; a non-zero error stops the chain.
        server->OnRetrDataSent = [](engine::TFtpServer& s, engine::TFtpCtrlSocket& c,
                                    platform::AsyncSocket& data, int error) {
            if (error == 0)
                s.PostSendNextChunk(c, data);
        };
        return 0;
    });
    Client c = loggedIn();
    const int data = openPassive(c, 4096);
    ASSERT_GE(data, 0);
    ASSERT_EQ(c.command("RETR f.txt").substr(0, 4), "150 ");
    char buf[65536];
    size_t got = 0;
    // Reads 1 MiB first, so the transfer is surely under way when USER arrives.
    while (got < (1u << 20)) {
        pollfd p{data, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        const ssize_t n = ::recv(data, buf, sizeof buf, 0);
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }

    // The transfer ends first with 501, then USER gets its own 331 reply.
    EXPECT_EQ(c.command("USER Carol"), "501 Cannot RETR. Logged out");
    EXPECT_EQ(c.readReply(), "331 Password required for Carol.");
    // Drains the data connection before closing it.
    readAll(data, 2000);
    ::close(data);
    c.command("QUIT");
    ASSERT_TRUE(waitForSessions(0));
    platform::IniFile users(dir.file("users.dat"));
    // The bytes sent go to bob's totaldown; Carol gets no totaldown key at all.
    EXPECT_GE(users.readInteger("bob", "totaldown", 0), 1024);
    EXPECT_FALSE(users.valueExists("Carol", "totaldown"));
}

// A control byte in the typed name (a lone CR passes the line reader) never logs in, even when
// an account of that name exists, and reaches the logs only escaped.
TEST_F(PolicyFixture, NameWithAControlByteIsRefusedAtPass) {
    // The literal is split because \x takes every following hex digit, and 'b' is one; joined it
    // would be a single different byte.
    dir.write("users.dat", dir.read("users.dat") +
                               "[a\x1b"
                               "b]\npassword=pw\nenable=yes\nhomedir=" +
                               homes + "bob\n");
    onLoop([this] {
        accounts.load(dir.file("users.dat"));
        return 0;
    });
    // Shows the account loaded under the ESC name, so the refusal below comes from the byte
    // itself, not from a missing account.
    ASSERT_NE(onLoop([this] {
                  return accounts.find(
                             "a\x1b"
                             "b") != nullptr;
              }),
              false);
    for (const std::string name : {"a\x1b"
                                   "b",
                                   "a\rb"}) {
        Client c = connect();
        c.readReply();
        c.command("USER " + name);
        EXPECT_EQ(c.command("PASS pw"), "530 Login incorrect.");
    }
    EXPECT_EQ(onLoop([this] { return online.size(); }), 0u);
    EXPECT_TRUE(recordedEvents().empty());
    // No attempt counts as a login.
    EXPECT_EQ(onLoop([this] { return stats.mainCounter("logins"); }), "0");
    // The raw log shows ESC as \x1B and CR as \r; the doubled backslash in the literal is a single
    // backslash in the log.
    EXPECT_TRUE(hasMessage(logs.raw(), "[1] USER a\\x1Bb "));
    EXPECT_TRUE(hasMessage(logs.raw(), "[2] USER a\\rb "));
    // Neither log holds a raw CR or ESC byte in any line.
    for (auto* log : {&logs.raw(), &logs.simple()})
        for (const auto& line : messages(*log))
            EXPECT_EQ(line.find_first_of("\r\x1b"), std::string::npos) << line;
}

}  // namespace
}  // namespace policytest
