// SITE WHO, KICK and PSWD and the idle time-out through the real engine: the replies and their
// refusals, what a kick and a password change leave behind, and which sessions time out.
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "support/SessionPolicyFixture.h"

namespace policytest {
namespace {

constexpr const char* kUnknown = "500 'SITE': command not understood.";

class SiteFixture : public PolicyFixture {
public:
    // Rights as the account editor stores them: each named key "1".
    void grant(const std::string& account, const std::string& keys) {
        std::istringstream in(keys);
        for (std::string k; in >> k;)
            setKey(account, k, "1");
    }
    bool sessionAlive(engine::SessionIdType id) {
        return onLoop([&] {
            auto* s = server->FindSession(id);
            return s && s->State() == platform::wsConnected;
        });
    }
    bool hasIdleRow(engine::SessionIdType id) {
        return onLoop([&] { return idle.find(id) != nullptr; });
    }
};

// ---- Replies ----

struct SiteCase {
    const char* label;
    const char* rights;  // keys set to 1 for bob
    const char* line;
    const char* reply;  // lines joined with "\n"
};

void PrintTo(const SiteCase& c, std::ostream* os) {
    *os << c.label;
}

class SiteReply : public SiteFixture, public ::testing::WithParamInterface<SiteCase> {};

// bob is session 1 and Carol session 2. Every reply is one well-formed reply: the command after
// it gets its own answer, with no empty line left between.
TEST_P(SiteReply, IsOneWellFormedReply) {
    const SiteCase& k = GetParam();
    grant("bob", k.rights);
    Client bob = loggedIn();
    Client carol = loggedIn("Carol", "pw");
    EXPECT_EQ(bob.command(k.line), k.reply);
    EXPECT_EQ(bob.command("NOOP"), "200 Ok. Parameter was ''.");
    EXPECT_TRUE(sessionAlive(2));
}

const SiteCase kSiteCases[] = {
    {"Who", "WHO", "SITE WHO",
     "200-SITE WHO Result: 2 Clients\n200-ID: [1] Name: [bob]\n200-ID: [2] Name: [Carol]\n"
     "200 End of SITE WHO"},
    {"KeywordInAnyCase", "WHO", "site WHO",
     "200-SITE WHO Result: 2 Clients\n200-ID: [1] Name: [bob]\n200-ID: [2] Name: [Carol]\n"
     "200 End of SITE WHO"},
    {"WhoInLowerCase", "WHO KICK PSWD", "SITE who", kUnknown},
    {"WhoWithAParameter", "WHO", "SITE WHO 1", kUnknown},
    {"WhoWithoutTheRight", "KICK PSWD", "SITE WHO", kUnknown},
    {"NothingAfterSite", "WHO KICK PSWD", "SITE", kUnknown},
    {"UnknownSiteCommand", "WHO KICK PSWD", "SITE CHMOD 777 f", kUnknown},
    {"KickYourself", "KICK", "SITE KICK 1", "200 You can't kick yourself"},
    {"KickNobody", "KICK", "SITE KICK 99", kUnknown},
    {"KickWithoutTarget", "KICK", "SITE KICK", kUnknown},
    {"KickWithExtraParameter", "KICK", "SITE KICK 2 now", kUnknown},
    {"KickWithLeadingZero", "KICK", "SITE KICK 02", kUnknown},
    {"KickGluedToTarget", "KICK", "SITE KICK2", kUnknown},
    {"KickWithoutTheRight", "WHO PSWD", "SITE KICK 2", kUnknown},
    {"PswdWithoutTheRight", "WHO KICK", "SITE PSWD other", "200 Password change not allowed"},
    {"PswdWithAControlByte", "PSWD", "SITE PSWD a\tb", "200 Password change not allowed"},
    {"PswdEmpty", "PSWD", "SITE PSWD", "501 Password cannot be empty"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SiteReply, ::testing::ValuesIn(kSiteCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SiteFixture, SiteNeedsALoggedInSession) {
    grant("bob", "WHO KICK PSWD");
    Client other = loggedIn("Carol", "pw");
    Client c = connect();
    c.readReply();
    EXPECT_EQ(c.command("SITE WHO"), kUnknown);  // before USER
    c.command("USER bob");
    EXPECT_EQ(c.command("SITE KICK 1"), kUnknown);  // named, not logged in
    EXPECT_EQ(c.command("SITE PSWD x"), kUnknown);
    EXPECT_EQ(c.command("PASS secret"), "230 User bob logged in.");
    EXPECT_EQ(c.command("USER bob"), "331 Password required for bob.");  // logged out again
    EXPECT_EQ(c.command("SITE WHO"), kUnknown);
    EXPECT_TRUE(sessionAlive(1));
}

TEST_F(SiteFixture, KickClosesTheOtherSessionAndLogsIt) {
    grant("bob", "KICK WHO");
    Client carol = loggedIn("Carol", "pw");
    Client bob = loggedIn();
    EXPECT_EQ(bob.command("SITE KICK 1"), "230 User has been kicked");
    EXPECT_TRUE(carol.expectClosed());
    ASSERT_TRUE(waitForSessions(1));
    EXPECT_TRUE(hasMessage(logs.raw(), " 1 was kicked by bob [SITE KICK]"));
    EXPECT_TRUE(hasMessage(logs.raw(), "User Carol (127.0.0.1) has disconnected"));
    EXPECT_EQ(bob.command("SITE WHO"),
              "200-SITE WHO Result: 1 Clients\n200-ID: [2] Name: [bob]\n200 End of SITE WHO");
}

// The rights are the logged-in account's, even when another account's name is typed later.
TEST_F(SiteFixture, RightsAreTheLoggedInAccounts) {
    grant("Carol", "WHO");
    Client bob = loggedIn();
    EXPECT_EQ(bob.command("SITE WHO"), kUnknown);
}

TEST_F(SiteFixture, WhoListsEveryoneHoweverLong) {
    grant("bob", "WHO");
    std::vector<Client> clients;
    for (int i = 0; i < 12; ++i)
        clients.push_back(loggedIn());
    const std::string reply = clients[0].command("SITE WHO");
    EXPECT_GT(reply.size(), 255u);
    EXPECT_EQ(reply.rfind("200-SITE WHO Result: 12 Clients\n", 0), 0u);
    EXPECT_NE(reply.find("200-ID: [12] Name: [bob]\n200 End of SITE WHO"), std::string::npos);
    EXPECT_EQ(clients[0].command("NOOP"), "200 Ok. Parameter was ''.");
}

// What was typed after "SITE PSWD", what is stored and logs in afterwards.
TEST_F(SiteFixture, PasswordChangesReadBackExactly) {
    struct Case {
        const char* typed;
        const char* stored;
    };
    const Case cases[] = {
        {"new pass", "new pass"}, {"  padded  ", "padded"}, {"a=b=", "a=b="},
        {"=lead", "=lead"},       {";semi", ";semi"},       {"[sect]", "[sect]"},
    };
    grant("bob", "PSWD");
    std::string current = "secret";
    for (const auto& k : cases) {
        SCOPED_TRACE(k.typed);
        Client c = loggedIn("bob", current);
        const std::string line = std::string("SITE PSWD ") + k.typed;
        EXPECT_EQ(c.command(line), "230 Password changed");
        platform::IniFile users(dir.file("users.dat"));
        EXPECT_EQ(users.readString("bob", "password", "?"), k.stored);
        // Both the account file and the table the login reads agree.
        Client again = connect();
        again.readReply();
        EXPECT_EQ(again.login("bob", k.stored), "230 User bob logged in.");
        current = k.stored;
    }
    EXPECT_TRUE(
        hasMessage(logs.simple(), "bob has changed his/her password with the SITE PWD command"));
}

TEST_F(SiteFixture, RefusedPasswordChangeKeepsThePassword) {
    grant("bob", "PSWD");
    Client c = loggedIn();
    EXPECT_EQ(c.command("SITE PSWD bad\x01pw"), "200 Password change not allowed");
    // An empty password would let anyone in.
    EXPECT_EQ(c.command("SITE PSWD"), "501 Password cannot be empty");
    EXPECT_EQ(c.command("SITE PSWD  \t "), "501 Password cannot be empty");
    EXPECT_EQ(platform::IniFile(dir.file("users.dat")).readString("bob", "password", ""), "secret");
    // An account deleted while its session is on gets no password-only section back.
    platform::IniFile users(dir.file("users.dat"));
    users.eraseSection("bob");
    ASSERT_TRUE(users.save());
    EXPECT_EQ(c.command("SITE PSWD ghost"), "200 Password change not allowed");
    EXPECT_FALSE(platform::IniFile(dir.file("users.dat")).sectionExists("bob"));
    EXPECT_EQ(onLoop([this] { return accounts.find("bob")->password; }), "secret");
}

// ---- Idle time-out ----

TEST_F(SiteFixture, IdleSessionTimesOutUnlessCommandsKeepItAlive) {
    setKey("bob", "Timeout", "1");
    setKey("bob", "Timeoutsecs", "5");
    Client c = loggedIn();
    EXPECT_TRUE(hasIdleRow(1));  // the login counts as a command
    advance(4000);
    EXPECT_EQ(c.command("NOOP"), "200 Ok. Parameter was ''.");
    advance(4000);  // 8 s since login, 4 s since the last command
    EXPECT_TRUE(c.quiet(20));
    EXPECT_EQ(onLoop([this] { return idle.find(1)->lastCommand; }), "10:00:04");
    advance(1000);
    EXPECT_EQ(c.readLine(), "220 Session timed out");
    EXPECT_TRUE(c.expectClosed());
    ASSERT_TRUE(waitForSessions(0));
    EXPECT_EQ(onLoop([this] { return idle.size(); }), 0u);
}

TEST_F(SiteFixture, SessionsWithoutTimeoutAreNeverClosed) {
    Client bob = loggedIn();
    setKey("Carol", "Timeout", "1");
    setKey("Carol", "Timeoutsecs", "60");
    Client carol = loggedIn("Carol", "pw");
    carol.command("NOOP");
    // Switched off while on: the next command drops the row, so the timer spares it.
    setKey("Carol", "Timeout", "0");
    carol.command("NOOP");
    advance(3'600'000);
    EXPECT_TRUE(sessionAlive(1));
    EXPECT_TRUE(sessionAlive(2));
    EXPECT_EQ(onLoop([this] { return idle.size(); }), 0u);
}

// Bytes moving on the data connection keep a session without commands alive; a transfer that
// has stalled does not, so a client that stops sending cannot hold its place for ever.
TEST_F(SiteFixture, OnlyATransferThatMovesKeepsTheSessionAlive) {
    setKey("bob", "Timeout", "1");
    setKey("bob", "Timeoutsecs", "5");
    Client c = loggedIn();
    // The engine ends a data connection that stalls after the same limit.
    EXPECT_EQ(onLoop([this] { return server->FindSession(1)->DataTimeoutMs; }), 5000);
    const int data = openPassive(c);
    ASSERT_GE(data, 0);
    EXPECT_EQ(c.command("STOR up.bin").substr(0, 4), "150 ");
    auto moved = [this] {
        return onLoop([this] { return server->FindSession(1)->DataBytesMoved; });
    };

    // A little each second: twice the limit without a command.
    for (int second = 0; second < 10; ++second) {
        const int64_t before = moved();
        ASSERT_TRUE(sendAll(data, std::string(100, 'u')));
        for (int i = 0; i < 400 && moved() != before + 100; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        advance(1000);
        ASSERT_TRUE(sessionAlive(1)) << "second " << second;
    }

    // Nothing more: idling starts with the last tick that saw bytes move.
    advance(4000);
    EXPECT_TRUE(sessionAlive(1));
    advance(1000);
    EXPECT_EQ(c.readLine(), "426 Connection closed; Data connection timed out.");
    EXPECT_EQ(c.readLine(), "220 Session timed out");
    EXPECT_TRUE(c.expectClosed());
    ASSERT_TRUE(waitForSessions(0));  // its place is free, its file closed
    EXPECT_EQ(std::filesystem::file_size(dir.file("home/bob/up.bin")), 1000u);
    ::close(data);
}

}  // namespace
}  // namespace policytest
