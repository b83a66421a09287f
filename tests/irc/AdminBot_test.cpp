// The administration bot against a real IRC server (ngircd on loopback), with an administrator
// played by a second TXiRC.
#include "irc/AdminBot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "FakeIrcServer.h"
#include "IrcRecorder.h"
#include "support/ManualClock.h"
#include "support/Ngircd.h"
#include "support/TempDir.h"

namespace irc {
namespace {

using irctest::Ngircd;
using irctest::Recorder;

// Test double for the FTP side. It hands the bot administrators, counters, uptimes and online
// users, counts start and stop calls, and records every logBoth line so tests can check what the
// bot reported.
struct Host : AdminBotHost {
    // "boss" has the IRC flag set and a password containing a space, so a login cut at the space
    // must fail; "noirc" has the flag off and is refused even with the right password.
    std::vector<BotAdmin> admins{{"boss", "s3cret pw", true}, {"noirc", "pw2", false}};
    std::vector<std::string> logged;
    // Ids 3 and 5 are what !usersonline lists and what !kick looks up.
    std::vector<OnlineUser> users{{3, "bob", "10.0.0.9"}, {5, "eve", "10.0.0.7"}};
    // Returned by startFtp: empty means the start worked, a string is passed back to the
    // administrator word for word.
    std::optional<std::string> startError;
    int starts = 0, stops = 0;

    std::vector<BotAdmin> botAdmins() override { return admins; }
    void logBoth(const std::string& text) override { logged.push_back(text); }
    // Only these two keys are answered; any other key yields "?" so that a wrong key shows up in
    // the reply text.
    std::string statsCounter(const std::string& key) override {
        return key == "connects" ? "12" : key == "logins" ? "7" : "?";
    }
    std::string osUptimeText() override { return "1D 2H 3M 4S"; }
    std::string serverUptimeText() override { return "0D 0H 5M 6S"; }
    std::string versionText() override { return "1.0.0.0"; }
    std::optional<std::string> startFtp() override {
        ++starts;
        return startError;
    }
    void stopFtp() override { ++stops; }
    std::vector<OnlineUser> onlineUsers() override { return users; }
    // Erases the matching user, so a second kick of the same id finds nothing and returns false.
    bool kickSession(uint64_t id) override {
        const auto it = std::find_if(users.begin(), users.end(),
                                     [&](const OnlineUser& u) { return u.id == id; });
        if (it == users.end())
            return false;
        users.erase(it);
        return true;
    }
};

// Each test starts with ngircd running, the bot logged in and joined to #tarnby, and alice joined
// there too, with the recorder logging what alice's client receives.
class AdminBotTest : public ::testing::Test {
protected:
    platform::EventLoop loop;
    Ngircd server;
    testsupport::TempDir dir;
    testsupport::ManualClock clock{1700000000};  // 2023-11-14 22:13:20 UTC
    Host host;
    // Held in an optional so SetUp can build it after writing the stat file whose path the
    // constructor takes.
    std::optional<AdminBot> bot;
    TXiRC alice{loop};
    Recorder rec;
    size_t seen = 0;  // bot messages to alice already returned by ask()

    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.log();
        // The bot's first CPU sample reads the cpu0 row here: total 10+0+10+80 = 100 ticks, 80 of
        // them idle.
        dir.write("stat", "cpu  1 1 1 1\ncpu0 10 0 10 80 0 0 0 0\n");
        bot.emplace(loop, host, clock, dir.file("stat"));
        bot->settings = {"127.0.0.1:" + std::to_string(server.port()), "#tarnby", "tarnbot"};
        // No send spacing, so the bot's replies go out at once and the waits stay short.
        bot->irc().SendIntervalMs = 0;
        ASSERT_TRUE(bot->connect());
        // One user means the server confirmed the bot's own join; only after that can a count of
        // two prove that alice arrived.
        ASSERT_TRUE(until([&] { return channelUsers().size() == 1; })) << server.log();

        rec.attach(alice);
        alice.Host = "127.0.0.1";
        alice.Port = server.port();
        alice.User = {"alice", "", "Alice", "a@b", ""};
        alice.SendIntervalMs = 0;
        alice.Connect();
        ASSERT_TRUE(until([&] { return alice.State() == LoggedIn; }));
        alice.Join("#tarnby");
        ASSERT_TRUE(until([&] { return channelUsers().size() == 2; }));
    }

    bool until(const std::function<bool()>& pred, int64_t ms = 10000) {
        return irctest::runUntil(loop, pred, ms);
    }
    // Empty while the bot has no view mapped for #tarnby, so waits can poll this before a join or
    // after a reconnect.
    std::vector<std::string> channelUsers() {
        const size_t i = bot->views().find("#tarnby");
        return i == ChannelViews::npos ? std::vector<std::string>{} : bot->views().at(i).users;
    }
    // Messages from the bot to alice or the channel, "dest|text".
    std::vector<std::string> fromBot() {
        std::vector<std::string> out;
        for (const auto& e : rec.named("PrivMsg")) {
            // rfind from position 0 is a prefix test that keeps only lines sent by tarnbot.
            if (e.rfind("PrivMsg(tarnbot|", 0) != 0)
                continue;
            const size_t dest = e.find('|', e.find('|') + 1) + 1;
            out.push_back(e.substr(dest, e.size() - dest - 1));
        }
        return out;
    }
    // Sends `text` to `to` and returns the bot's next `replies` messages.
    std::vector<std::string> ask(const std::string& text, size_t replies,
                                 const std::string& to = "tarnbot") {
        alice.Say(to, text);
        // With replies 0 the predicate holds at once, so a stray reply is only caught by a later
        // ask; tests prove silence by checking that the next reply is the one they expect.
        until([&] { return fromBot().size() >= seen + replies; });
        auto all = fromBot();
        // Returns everything new since the last call, which may be more than `replies` if extra
        // lines arrived.
        std::vector<std::string> out(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
        seen = all.size();
        return out;
    }
    void login() {
        // A login must produce exactly one private reply and nothing else.
        ASSERT_EQ(ask("!admin boss s3cret pw", 1),
                  std::vector<std::string>{"alice|You are now logged in."});
    }
};

using Lines = std::vector<std::string>;

TEST_F(AdminBotTest, JoinsItsChannelAndKeepsItsView) {
    EXPECT_EQ(host.logged, Lines{kAdminLoggedIn});
    // The bot's own entry carries the @ prefix and alice's carries none.
    EXPECT_EQ(channelUsers(), (Lines{"@tarnbot", "alice"}));
    EXPECT_TRUE(bot->serviceOn());
    EXPECT_TRUE(bot->fieldsLocked());
}

// Each refused attempt returns without waiting; silence is proven by login's reply being the first
// message alice ever gets.
TEST_F(AdminBotTest, RefusedLoginsGetNoReplyAndRunNoCommand) {
    ask("!admin noirc pw2", 0);                  // the administrator has no IRC right
    ask("!admin boss wrong", 0);                 // wrong password
    ask("!admin boss s3cret pw", 0, "#tarnby");  // in a channel
    ask("!today", 0);                            // not logged in
    // The password contains a space, so stopping at "s3cret" fails.
    ask("!admin boss s3cret", 0);                // password cut short
    login();                                     // the first reply alice ever gets
    EXPECT_EQ(fromBot(), Lines{"alice|You are now logged in."});
    ASSERT_EQ(bot->loggedInAdmins().size(), 1u);
    EXPECT_EQ(bot->loggedInAdmins()[0].nick, "alice");
    // The raw log never holds a password.
    for (const auto& line : bot->rawLog())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST_F(AdminBotTest, EveryCommandGivesItsExactReplies) {
    login();
    // Any character may stand between the words; a second login does nothing.
    EXPECT_EQ(ask("!admin_boss_s3cret pw", 0), Lines{});
    EXPECT_EQ(ask("!today", 1), Lines{"alice|Today is: 2023-11-14 22:13:20"});
    // 1700000000 - 80000 s (22h 13m 20s) is 00:00:00 on the same day, and the reply then drops the
    // time part.
    clock.wall = 1699920000;  // midnight: the time is left out
    EXPECT_EQ(ask("!today", 1), Lines{"alice|Today is: 2023-11-14"});
    EXPECT_EQ(ask("!uptime", 2), (Lines{"alice|Windows Uptime:   1D 2H 3M 4S",
                                        "alice|Tarnby FTP Server: 0D 0H 5M 6S"}));
    // Ten lines: a header plus nine command lines, with the two FTP commands sharing one line.
    EXPECT_EQ(ask("!help", 10),
              (Lines{"alice|Command list:", "alice|!ftponline !ftpoffline", "alice|!kick",
                     "alice|!quit", "alice|!reloadirc", "alice|!stats", "alice|!status",
                     "alice|!today", "alice|!uptime", "alice|!usersonline"}));
    EXPECT_EQ(ask("!stats", 3), (Lines{"alice|FTP stats", "alice|Number of connects: 12",
                                       "alice|Number of user logins: 7"}));
    // 1000 ticks passed since the login's sample, 945 of them idle.
    dir.write("stat", "cpu0 40 0 35 1025 0 0 0 0\n");
    // Totals go from 100 to 1100, so 1000 ticks pass; idle goes from 80 to 1025, so 945; that
    // leaves 55 busy ticks, or 55/1000 = 5.50%.
    EXPECT_EQ(ask("!status", 3), (Lines{"alice|Tarnby FTP Server 1.0.0.0",
                                        "alice|CPU usage:  5.50%", "alice|End of status"}));
    EXPECT_EQ(ask("!usersonline", 3),
              (Lines{"alice|Users online:", "alice|ID: 3 User: bob IP: 10.0.0.9",
                     "alice|ID: 5 User: eve IP: 10.0.0.7"}));
    EXPECT_EQ(ask("!kick 5", 1), Lines{"alice|ID 5 was kicked"});
    EXPECT_EQ(ask("!kick 5", 1), Lines{"alice|ID 5 not found"});
    EXPECT_EQ(ask("!kick x1", 1), Lines{"alice|ID \"x1\" is not a number."});
    EXPECT_EQ(ask("!kick", 1), Lines{"alice|ID \"\" is not a number."});
    // Twenty digits exceed the 64-bit id range, so the id is rejected as not a number rather than
    // looked up.
    EXPECT_EQ(ask("!kick 99999999999999999999", 1),
              Lines{"alice|ID \"99999999999999999999\" is not a number."});
    // Only eve was removed; the failed kicks changed nothing.
    EXPECT_EQ(host.users.size(), 1u);

    EXPECT_EQ(ask("!ftpoffline", 1), Lines{"alice|FTP is offline"});
    EXPECT_EQ(host.stops, 1);
    host.startError = "Port 21 is already in use.";
    EXPECT_EQ(ask("!ftponline", 1), Lines{"alice|Port 21 is already in use."});
    host.startError.reset();
    EXPECT_EQ(ask("!ftponline", 1), Lines{"alice|FTP is online"});
    // Both start attempts count, including the failed one.
    EXPECT_EQ(host.starts, 2);

    // Commands compare exactly: the next reply is the one to the last line.
    EXPECT_EQ(ask("!Today", 0), Lines{});
    EXPECT_EQ(ask("!todayx", 0), Lines{});
    EXPECT_EQ(ask("!today", 1), Lines{"alice|Today is: 2023-11-14"});
}

TEST_F(AdminBotTest, ChannelCommandsAreAnsweredInTheChannelAndEchoed) {
    login();
    // A command said in the channel is answered in the channel, while !help below goes to alice
    // privately.
    EXPECT_EQ(ask("!today", 1, "#tarnby"), Lines{"#tarnby|Today is: 2023-11-14 22:13:20"});
    EXPECT_EQ(ask("!help", 10, "#tarnby").front(), "alice|Command list:");  // always private
    const auto& transcript = bot->views().at(bot->views().find("#tarnby")).transcript;
    // The view logs alice's channel lines and the bot's channel reply, but not the private help
    // lines.
    EXPECT_EQ(Lines(transcript.begin(), transcript.end()),
              (Lines{"alice: !today", "tarnbot: Today is: 2023-11-14 22:13:20", "alice: !help"}));
}

TEST_F(AdminBotTest, LoginFollowsTheNickAndEndsWithAPart) {
    login();
    // A raw NICK line, so the bot learns of the rename only from the server.
    alice.SendLine("NICK alice2");
    ASSERT_TRUE(until([&] { return channelUsers() == Lines{"@tarnbot", "alice2"}; }));
    EXPECT_EQ(bot->loggedInAdmins()[0].nick, "alice2");
    // Later checks look only at messages after the ones already seen.
    const auto before = seen;
    alice.Say("tarnbot", "!today");
    ASSERT_TRUE(until([&] { return fromBot().size() > before; }));
    EXPECT_EQ(fromBot().back(), "alice2|Today is: 2023-11-14 22:13:20");
    seen = fromBot().size();

    // Leaving the bot's channel ends the administrator's login.
    alice.SendLine("PART #tarnby");
    ASSERT_TRUE(until([&] { return channelUsers() == Lines{"@tarnbot"}; }));
    EXPECT_TRUE(bot->loggedInAdmins().empty());
}

TEST_F(AdminBotTest, ReloadPassesThroughADisconnectAndQuitEndsIt) {
    login();
    alice.Say("tarnbot", "!reloadirc");
    // Three log lines (in, off, in) mark a complete reload; the wait also requires the new session
    // to be logged in.
    ASSERT_TRUE(until([&] { return host.logged.size() == 3 && bot->loggedIn(); }));
    EXPECT_EQ(host.logged, (Lines{kAdminLoggedIn, kAdminLoggedOff, kAdminLoggedIn}));
    EXPECT_TRUE(bot->loggedInAdmins().empty());
    ASSERT_TRUE(until([&] { return rec.count("Quit") == 1; }));
    // The quit message alice sees carries the version text from the host.
    EXPECT_NE(rec.named("Quit")[0].find("Tarnby FTP Server 1.0.0.0"), std::string::npos);
    // The view comes back on the new join.
    ASSERT_TRUE(until([&] {
        auto users = channelUsers();
        std::sort(users.begin(), users.end());
        return users == Lines{"alice", "tarnbot"};
    })) << ::testing::PrintToString(channelUsers());

    login();
    alice.Say("tarnbot", "!quit");
    ASSERT_TRUE(until([&] { return bot->irc().State() == Disconnected; }));
    // !quit ends the session for good: the service turns off and the settings fields unlock,
    // unlike a reload.
    EXPECT_FALSE(bot->serviceOn());
    EXPECT_FALSE(bot->fieldsLocked());
    EXPECT_EQ(host.logged.back(), kAdminLoggedOff);
}

// Plain text goes to the active view's channel and is echoed there; a "/j" line joins another
// channel instead.
TEST_F(AdminBotTest, SendBoxSaysInTheActiveViewOrJoins) {
    bot->send("hello all");
    ASSERT_TRUE(until([&] { return rec.count("PrivMsg") == 1; }));
    EXPECT_EQ(fromBot(), Lines{"#tarnby|hello all"});
    EXPECT_EQ(bot->views().at(bot->views().active()).transcript.back(), "tarnbot: hello all");
    bot->send("/j #second");
    ASSERT_TRUE(until([&] { return bot->views().size() == 2; }));
    EXPECT_EQ(bot->views().at(1).channel, "#second");
}

// An empty server, port 0, a port above 65535 and a non-numeric port are each refused before any
// connection, leaving the client disconnected and the service off.
TEST(AdminBotServer, AnInvalidServerSettingStartsNothing) {
    platform::EventLoop loop;
    Host host;
    testsupport::ManualClock clock;
    AdminBot bot(loop, host, clock);
    for (const char* server : {"", "host:0", "host:70000", "host:x"}) {
        bot.settings.server = server;
        EXPECT_FALSE(bot.connect()) << server;
        EXPECT_EQ(bot.irc().State(), Disconnected);
        EXPECT_FALSE(bot.serviceOn());
    }
}

// Nothing listens on a free port: connect still returns true and turns the service on, and the
// later failure turns it off while the fields stay locked until disconnect.
TEST(AdminBotServer, AFailedConnectTurnsTheServiceOffAndKeepsTheFieldsLocked) {
    platform::EventLoop loop;
    Host host;
    testsupport::ManualClock clock;
    AdminBot bot(loop, host, clock);
    bot.settings = {"127.0.0.1:" + std::to_string(Ngircd::freePort()), "#x", "tarnbot"};
    ASSERT_TRUE(bot.connect());
    EXPECT_TRUE(bot.serviceOn());
    ASSERT_TRUE(irctest::runUntil(loop, [&] { return !bot.serviceOn(); }));
    EXPECT_TRUE(bot.fieldsLocked());
    // The failure is recorded as the last raw log line.
    EXPECT_EQ(bot.rawLog().back(), "IRC Connect Failed");
    bot.disconnect();
    EXPECT_FALSE(bot.fieldsLocked());
}

}  // namespace
}  // namespace irc
