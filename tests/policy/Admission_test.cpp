// Admission at connect, anti-hammering, the login time-out and the clean-up at disconnect,
// through the real engine.
#include <stdexcept>

#include "support/SessionPolicyFixture.h"

namespace policytest {
namespace {

using Settings = LoginSettings;

TEST_F(PolicyFixture, BannedAddressIsClosedBeforeTheGreetingAndNotCounted) {
    setSettings({.antiHammer = true});
    // The ban is typed with leading zeros yet still matches 127.0.0.1. The connection is closed
    // before the 220 greeting but is counted as a connect and a banned connect, and it leaves no
    // anti-hammer row.
    onLoop([this] {
        return bans.addBan("127.000.000.001", [](const std::string&) { return false; });
    });
    Client c = connect();
    EXPECT_EQ(c.readLine(), "<closed>");

    EXPECT_TRUE(hasMessage(logs.raw(), "127.0.0.1 is not allowed to connect"));
    // Named by its address, for the administrator and for tools that ban addresses.
    EXPECT_TRUE(hasMessage(logs.simple(), "127.0.0.1 (127.0.0.1) was refused: banned"));
    EXPECT_EQ(onLoop([this] { return stats.mainCounter("connects"); }), "1");
    EXPECT_EQ(onLoop([this] { return stats.mainCounter("bannedipconnect"); }), "1");
    EXPECT_EQ(onLoop([this] { return hammer.size(); }), 0u);
}

TEST_F(PolicyFixture, ServerIpAccessAtConnectInEveryMode) {
    struct Case {
        bool allowStored, blockStored;
        const char* listed;  // nullptr: empty list
        bool refused;
    };
    const Case cases[] = {
        {true, false, "127.0.0.1", true},   // everyone allowed; the list refuses
        {true, false, "10.0.0.9", false},   //
        {false, true, "127.0.0.1", false},  // everyone blocked; the list admits
        {false, true, "10.0.0.9", true},    //
        {false, false, nullptr, true},      // no mode chosen: nobody comes in
    };
    // A limit of 100 keeps five connects from one address far from a hammer ban, so only the
    // access list decides.
    setSettings({.antiHammer = true, .antiHammerConnections = 100});
    int refusals = 0;
    for (const auto& k : cases) {
        onLoop([&] {
            ipAccess.loadMode(k.allowStored, k.blockStored);
            // Empties the list before each case so that entries from an earlier case do not carry
            // over.
            while (ipAccess.size() > 0)
                ipAccess.removeEntry(0);
            if (k.listed)
                ipAccess.addEntry(k.listed, "");
            ipAccess.setEnabled(true);
            return 0;
        });
        Client c = connect();
        EXPECT_EQ(c.readLine(), k.refused ? "<closed>" : "220") << k.listed;
        // Adds the bool as 0 or 1; three of the five cases refuse.
        refusals += k.refused;
    }
    EXPECT_EQ(onLoop([this] { return stats.mainCounter("bannedipconnect"); }),
              std::to_string(refusals));
    // Refused or not, every connection was counted against hammering.
    EXPECT_EQ(onLoop([this] { return hammer.rows().at(0).count; }), 5);
}

TEST_F(PolicyFixture, HammeringAddressIsBannedAtTheNextLoginAttemptOfAnyone) {
    setSettings({.antiHammer = true, .antiHammerConnections = 3, .antiHammerSeconds = 10});
    std::vector<Client> hammering;
    for (int i = 0; i < 3; ++i) {
        hammering.push_back(connect("127.0.0.2"));
        EXPECT_EQ(hammering.back().readLine(), "220");
    }
    Client twice = connect("127.0.0.3");
    twice.readLine();
    Client(port, "127.0.0.3").readLine();

    // The attempt itself, from another address, goes on normally.
    Client c = loggedIn();
    // The ban falls on the hammering address once anyone logs in: its open session is closed, and
    // the one ban row names it and credits Anti-hammer.
    EXPECT_TRUE(hammering.back().expectClosed());
    const auto banned = onLoop([this] { return bans.rows(); });
    ASSERT_EQ(banned.size(), 1u);
    EXPECT_EQ(banned[0].text, "127.0.0.2");
    EXPECT_EQ(banned[0].bannedBy, "Anti-hammer");
    const auto rows = onLoop([this] { return hammer.rows(); });
    ASSERT_EQ(rows.size(), 1u);  // 127.0.0.2 swept, 127.0.0.1 reset by its login
    EXPECT_EQ(rows[0].address, "127.0.0.3");
    EXPECT_EQ(rows[0].count, 2);
}

TEST_F(PolicyFixture, AddressAtTheLimitIsBannedWhenItConnectsAgain) {
    // With a limit of 2, a third connect from the same address is banned on the spot, closed
    // before the greeting, and logged with the reason.
    setSettings({.antiHammer = true, .antiHammerConnections = 2, .antiHammerSeconds = 10});
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(connect("127.0.0.2").readLine(), "220");
    Client c = connect("127.0.0.2");
    EXPECT_EQ(c.readLine(), "<closed>");
    EXPECT_TRUE(hasMessage(logs.raw(), "127.0.0.2 is not allowed to connect"));
    EXPECT_TRUE(hasMessage(logs.simple(),
                           "127.0.0.2 (127.0.0.2) was refused: banned for repeated attempts"));
    EXPECT_EQ(onLoop([this] { return bans.isAddressBanned("127.0.0.2"); }), true);
}

TEST_F(PolicyFixture, HammerRowsExpireAfterTheWindow) {
    setSettings({.antiHammer = true, .antiHammerConnections = 2, .antiHammerSeconds = 10});
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(connect("127.0.0.2").readLine(), "220");
    // After 9999 ms the row remains. One more millisecond completes the 10 s window and the row is
    // gone.
    advance(9'999);
    EXPECT_EQ(onLoop([this] { return hammer.size(); }), 1u);
    advance(1);
    EXPECT_EQ(onLoop([this] { return hammer.size(); }), 0u);

    Client c = loggedIn();  // nothing left to ban
    EXPECT_EQ(onLoop([this] { return bans.size(); }), 0u);
}

TEST_F(PolicyFixture, SessionsThatDoNotLogInInTimeAreClosed) {
    Client waiting = connect();
    EXPECT_EQ(waiting.readLine(), "220");
    Client user = loggedIn();

    // The waiting client gets nothing at 119 s. At 120 s it receives the time-out reply and is
    // closed, while the logged-in session keeps answering.
    advance(119'000);
    EXPECT_TRUE(waiting.quiet(50));
    advance(1'000);
    EXPECT_EQ(waiting.readLine(), "220 Session timed out");
    EXPECT_TRUE(waiting.expectClosed());
    EXPECT_EQ(user.command("NOOP"), "200 Ok. Parameter was ''.");
}

TEST_F(PolicyFixture, DisconnectOfALoggedInSession) {
    {
        Client c = loggedIn();
        c.command("QUIT");
        EXPECT_TRUE(c.expectClosed());
    }
    // Waits until no sessions remain before checking logs, events and counters.
    ASSERT_TRUE(waitForSessions(0));
    EXPECT_TRUE(hasMessage(logs.simple(), "bob (127.0.0.1) has disconnected"));
    EXPECT_TRUE(hasMessage(logs.raw(), "User bob (127.0.0.1) has disconnected"));
    // The disconnect event carries the user name and the address. The online list is emptied and
    // the status shows no users.
    EXPECT_EQ(recordedEvents().back(), "On disconnect|bob|127.0.0.1|");
    EXPECT_EQ(onLoop([this] { return online.size(); }), 0u);
    EXPECT_EQ(onLoop([this] { return idleRemoved.back(); }), 1u);
    EXPECT_EQ(onLoop([this] { return status; }), "0 / unlimited");
}

TEST_F(PolicyFixture, DisconnectOfASessionThatNeverLoggedIn) {
    { EXPECT_EQ(connect().readLine(), "220"); }
    ASSERT_TRUE(waitForSessions(0));
    // A session that never logged in is named by its address, in the simple log only. The raw log
    // gets no disconnect line and no event is raised.
    EXPECT_EQ(messages(logs.simple()),
              std::vector<std::string>{"127.0.0.1 (127.0.0.1) has disconnected"});
    for (const auto& line : messages(logs.raw()))
        EXPECT_EQ(line.find("has disconnected"), std::string::npos) << line;
    EXPECT_TRUE(recordedEvents().empty());
    EXPECT_EQ(onLoop([this] { return status; }), "0 / unlimited");
}

TEST_F(PolicyFixture, DisconnectRemovesTheSessionEvenWhenAStepFails) {
    // Makes the disconnect notification throw. The session must still leave the online list and
    // the status must still update, so a failing step cannot leave a stale entry.
    onLoop([this] {
        host.onEvent = [](const std::string& e, const std::string&, const std::string&,
                          const std::string&) {
            if (e == "On disconnect")
                throw std::runtime_error("notification failed");
        };
        return 0;
    });
    { Client c = loggedIn(); }
    ASSERT_TRUE(waitForSessions(0));
    EXPECT_EQ(onLoop([this] { return online.size(); }), 0u);
    EXPECT_EQ(onLoop([this] { return status; }), "0 / unlimited");
}

}  // namespace
}  // namespace policytest
