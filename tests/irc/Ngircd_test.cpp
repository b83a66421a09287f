// Two TXiRC clients against a real IRC server (ngircd on loopback).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeIrcServer.h"
#include "IrcRecorder.h"
#include "irc/XiRC.h"
#include "support/ManualClock.h"
#include "support/Ngircd.h"

namespace irc {
namespace {

using irctest::Ngircd;
using irctest::Recorder;

// One TXiRC with its own recorder and manual clock, so the text of a CTCP TIME answer is fixed.
struct Client {
    testsupport::ManualClock ctcpClock{1700000000};
    TXiRC irc;
    Recorder rec;
    Client(platform::EventLoop& loop, int port, const std::string& nick,
           const std::string& alt = "")
        : irc(loop) {
        // Attached before Connect, so no event is missed.
        rec.attach(irc);
        irc.Host = "127.0.0.1";
        irc.Port = port;
        // The second entry is the nick taken when the first is in use.
        irc.User = {nick, alt, "goats", "goatemail", ""};
        // The second entry is the text sent in answer to a CTCP VERSION query.
        irc.CTCPInfo = {"", "Tarnby 1.0", "", "Tarnby FTP server"};
        irc.SendIntervalMs = 100;
        irc.Clock = &ctcpClock;
    }
};

class NgircdTest : public ::testing::Test {
protected:
    platform::EventLoop loop;

    // Runs the shared loop until pred holds or ms pass; it returns false on timeout, so ASSERT
    // ends the test there.
    bool until(const std::function<bool()>& pred, int64_t ms = 10000) {
        return irctest::runUntil(loop, pred, ms);
    }
    bool loggedIn(Client& c) {
        c.irc.Connect();
        return until([&] { return c.irc.State() == LoggedIn; });
    }
    // The text of the first event of that name whose text contains `part`, or "".
    static std::string find(const Recorder& r, const std::string& name, const std::string& part) {
        for (const auto& e : r.named(name))
            if (e.find(part) != std::string::npos)
                return e;
        return "";
    }
};

TEST_F(NgircdTest, TwoClientsTalkInAChannelAndInPrivate) {
    Ngircd server;
    ASSERT_TRUE(server.start()) << server.log();
    // Both clients share the one loop that until runs.
    Client a(loop, server.port(), "tarnA"), b(loop, server.port(), "tarnB");
    ASSERT_TRUE(loggedIn(a)) << server.log();
    ASSERT_TRUE(loggedIn(b));
    EXPECT_EQ(a.irc.ServerName(), Ngircd::Name);
    EXPECT_EQ(a.irc.CurrentNick(), "tarnA");
    // LoggedIn carries the server name and then the nick.
    EXPECT_EQ(a.rec.named("LoggedIn"),
              (std::vector<std::string>{"LoggedIn(irc.tarnby.test|tarnA)"}));
    EXPECT_TRUE(until([&] { return a.rec.count("MOTDEnd") == 1; }));

    a.irc.Join("#tarnby");
    // Waiting for the end of a's names list first means b's join is a's second Join event, after
    // its own.
    ASSERT_TRUE(until([&] { return a.rec.count("NamesEnd") == 1; }));
    b.irc.Join("#tarnby");
    ASSERT_TRUE(until([&] { return a.rec.count("Join") == 2; }));
    EXPECT_NE(find(a.rec, "Join", "Join(tarnB|~tarnB@127.0.0.1|#tarnby)"), "");
    ASSERT_TRUE(until([&] { return b.rec.count("Names") == 1; }));
    EXPECT_EQ(b.rec.named("Names")[0], "Names(#tarnby|tarnB @tarnA)");

    a.irc.Say("#tarnby", "hello channel");
    b.irc.Say("tarnA", "hello you");
    b.irc.SendLine("NOTICE tarnA :psst");
    // Notice uses >= because a may get other notices; b's PrivMsg count confirms the channel
    // message arrived.
    ASSERT_TRUE(until([&] { return a.rec.count("Notice") >= 1 && b.rec.count("PrivMsg") == 1; }));
    EXPECT_EQ(b.rec.named("PrivMsg")[0], "PrivMsg(tarnA|~tarnA@127.0.0.1|#tarnby|hello channel)");
    EXPECT_EQ(a.rec.named("PrivMsg")[0], "PrivMsg(tarnB|~tarnB@127.0.0.1|tarnA|hello you)");
    EXPECT_NE(find(a.rec, "Notice", "Notice(tarnB|tarnA|psst)"), "");

    // CTCP queries from b, answered by a through the server.
    b.irc.SendLine("PRIVMSG tarnA :\x01VERSION\x01");
    ASSERT_TRUE(until([&] { return find(b.rec, "Notice", "VERSION") != ""; }));
    b.irc.SendLine("PRIVMSG #tarnby :\x01PING 42 x\x01");
    ASSERT_TRUE(until([&] { return find(b.rec, "Notice", "PING") != ""; }));
    b.irc.SendLine("PRIVMSG tarnA :\x01TIME\x01");
    ASSERT_TRUE(until([&] { return find(b.rec, "Notice", "TIME") != ""; }));
    EXPECT_EQ(find(b.rec, "Notice", "VERSION"), "Notice(tarnA|tarnB|\x01VERSION Tarnby 1.0\x01)");
    EXPECT_EQ(find(b.rec, "Notice", "PING"), "Notice(tarnA|tarnB|\x01PING 42 x\x01)");
    EXPECT_EQ(find(b.rec, "Notice", "TIME"),
              "Notice(tarnA|tarnB|\x01TIME Tuesday, November 14, 10:13 pm\x01)");
    // One request event for each of the three queries, the channel one included.
    EXPECT_EQ(a.rec.count("CTCPRequest"), 3u);

    // A line longer than the server takes is cut, not refused with the connection.
    a.irc.Say("#tarnby", std::string(700, 'L'));
    // b getting the second PrivMsg, while a is still logged in, shows the long line was delivered.
    ASSERT_TRUE(until([&] { return b.rec.count("PrivMsg") == 2; }));
    EXPECT_EQ(a.irc.State(), LoggedIn);

    a.irc.Quit("Tarnby FTP Server");
    ASSERT_TRUE(until([&] { return b.rec.count("Quit") == 1; }));
    // The quit reason is checked only for being contained in the event, apart from the source.
    EXPECT_NE(find(b.rec, "Quit", "Quit(tarnA|~tarnA@127.0.0.1|"), "");
    EXPECT_NE(find(b.rec, "Quit", "Tarnby FTP Server"), "");
}

TEST_F(NgircdTest, NicknameInUseTakesTheAlternativeOnce) {
    Ngircd server;
    ASSERT_TRUE(server.start()) << server.log();
    // Same first nick for both; the second falls back to tarnalt.
    Client first(loop, server.port(), "tarn"), second(loop, server.port(), "tarn", "tarnalt");
    ASSERT_TRUE(loggedIn(first));
    ASSERT_TRUE(loggedIn(second));
    EXPECT_EQ(second.irc.CurrentNick(), "tarnalt");
    EXPECT_NE(find(second.rec, "ServerMsg",
                   "ServerMsg(* tarn in use Sending Alternate( tarnalt ) now......)"),
              "");

    // With both tarn and tarnalt taken, the third client gives up and disconnects without logging
    // in.
    Client third(loop, server.port(), "tarn", "tarnalt");
    third.irc.Connect();
    ASSERT_TRUE(until([&] { return third.rec.count("DisConnect") == 1; }));
    EXPECT_NE(find(third.rec, "ServerMsg", "ServerMsg(All NickNames in Use)"), "");
    EXPECT_EQ(third.irc.State(), Disconnected);
    EXPECT_EQ(third.rec.count("LoggedIn"), 0u);
}

TEST_F(NgircdTest, ServerPingsAreAnswered) {
    // 5 is the idle time in seconds after which the server pings, as the comment below says.
    Ngircd server(5);
    ASSERT_TRUE(server.start()) << server.log();
    Client a(loop, server.port(), "tarnP");
    ASSERT_TRUE(loggedIn(a));
    // Idle: the server pings after 5 s and drops a client that has not answered 5 s later.
    ASSERT_TRUE(until([&] { return a.rec.count("PingPong") == 1; }, 15000));
    // Never true: this only keeps the loop running past the drop deadline.
    until([] { return false; }, 6500);
    EXPECT_EQ(a.irc.State(), LoggedIn) << server.log();
    EXPECT_EQ(a.rec.count("DisConnect"), 0u);
}

TEST_F(NgircdTest, ServerGoingAwayIsReportedAndANewConnectWorks) {
    Ngircd server;
    ASSERT_TRUE(server.start()) << server.log();
    Client a(loop, server.port(), "tarnG");
    ASSERT_TRUE(loggedIn(a));
    // The graceful stop still ends with a DisConnect event last.
    server.stop(SIGTERM);
    ASSERT_TRUE(until([&] { return a.irc.State() == Disconnected; }));
    EXPECT_EQ(a.rec.events.back(), "DisConnect()");

    // While it is down a connect fails and says so.
    a.rec.events.clear();
    a.irc.Connect();
    ASSERT_TRUE(until([&] { return a.rec.count("SocketError") == 1; }));
    EXPECT_EQ(a.rec.named("SocketError")[0], "SocketError(IRC Connect Failed)");
    // The failed connect leaves the state at Connecting, not Disconnected.
    EXPECT_EQ(a.irc.State(), Connecting);

    ASSERT_TRUE(server.start()) << server.log();
    ASSERT_TRUE(loggedIn(a));
    // An abrupt kill gives the same DisConnect, and the alternative nick flag stays clear.
    server.stop(SIGKILL);
    ASSERT_TRUE(until([&] { return a.irc.State() == Disconnected; }));
    EXPECT_EQ(a.rec.events.back(), "DisConnect()");
    EXPECT_FALSE(a.irc.AltNickSent());
}

}  // namespace
}  // namespace irc
