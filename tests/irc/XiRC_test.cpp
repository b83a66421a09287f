// TXiRC against a scripted server on loopback: registration, answers on the wire, pacing, the
// queue cap, floods, over-long lines, time-outs and every way a connection ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FakeIrcServer.h"
#include "IrcRecorder.h"
#include "irc/XiRC.h"
#include "support/ManualClock.h"

namespace irc {
namespace {

using irctest::FakeIrcServer;
using irctest::nowMs;
using irctest::Recorder;
using irctest::runUntil;

// Each test gets its own loop, a TXiRC bound to it, a recorder and a scripted server whose
// callback turns the loop for up to 5 ms. Members are built in declaration order, so loop comes
// before irc and srv, which both use it.
class ConnectionTest : public ::testing::Test {
protected:
    platform::EventLoop loop;
    // A fixed manual clock makes the CTCP TIME answer checked below the same on every run.
    testsupport::ManualClock ctcpClock{1700000000};
    TXiRC irc{loop};
    Recorder rec;
    FakeIrcServer srv{[this] { loop.runOnce(5); }};

    void SetUp() override {
        // The recorder is attached before anything else, so it sees every event the client raises.
        rec.attach(irc);
        irc.Host = "127.0.0.1";
        irc.Port = srv.port();
        // The first two names are the nick and the alternative tried after a 433. The last two
        // fields shown appear in the USER line that logIn expects.
        irc.User = {"bot", "alt", "goats", "goatemail", ""};
        irc.Clock = &ctcpClock;
    }

    // Turns the loop until the predicate holds or the time limit passes, and returns whether it
    // held.
    bool until(const std::function<bool()>& pred, int64_t ms = 5000) {
        return runUntil(loop, pred, ms);
    }

    // Connects, reads NICK and USER, welcomes the client.
    void logIn() {
        irc.Connect();
        ASSERT_TRUE(srv.acceptClient());
        ASSERT_EQ(srv.readLine(), "NICK bot");
        ASSERT_EQ(srv.readLine(), "USER bot goatemail LOCALHOST :goats");
        srv.sendLine(":irc.test 001 bot :Welcome");
        ASSERT_TRUE(until([&] { return irc.State() == LoggedIn; }));
        // Clearing here means each test's expectations see only what happens after the welcome.
        rec.events.clear();
    }
};

TEST_F(ConnectionTest, RegistersAndQuotesAnEmailWithAColon) {
    irc.User.Password = "pw";
    irc.User.Email = "me:x";
    irc.Connect();
    // Connect returns before the TCP connection is up, so the state is still Connecting.
    EXPECT_EQ(irc.State(), Connecting);
    ASSERT_TRUE(srv.acceptClient());
    EXPECT_EQ(srv.readLine(), "PASS :pw");
    EXPECT_EQ(srv.readLine(), "NICK bot");
    EXPECT_EQ(srv.readLine(), "USER bot \"me:x\" LOCALHOST :goats");
    // Registration lines are out, but the state stays Registering until the server sends 001.
    EXPECT_EQ(irc.State(), Registering);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"Connect()"}));

    srv.sendLine(":irc.test 001 bot :Welcome");
    ASSERT_TRUE(until([&] { return irc.State() == LoggedIn; }));
    // The server name comes from the prefix of the 001 line.
    EXPECT_EQ(irc.ServerName(), "irc.test");

    // The stored value keeps its quotes, so the next connection quotes it again.
    irc.Connect();
    // A Connect while logged in first closes the old socket.
    EXPECT_TRUE(srv.waitClosed());
    ASSERT_TRUE(srv.acceptClient());
    srv.readLine();
    srv.readLine();
    EXPECT_EQ(srv.readLine(), "USER bot \"\"me:x\"\" LOCALHOST :goats");
    // Ending the first connection raised exactly one DisConnect.
    EXPECT_EQ(rec.count("DisConnect"), 1u);
    EXPECT_EQ(irc.CurrentNick(), "bot");  // kept from the last welcome
}

TEST_F(ConnectionTest, AnswersPingAndCtcpOnTheWire) {
    irc.CTCPInfo.ClientInfo = "Tarnby FTP server";
    irc.SendIntervalMs = 20;
    logIn();
    // Each input line is paired with the exact answer expected on the wire, and an empty answer
    // means none. A channel query is answered to the sender's nick, and the TIME text comes from
    // the manual clock.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"PING :irc.test", "PONG :irc.test"},
        {"PING 12345", "PONG 12345"},
        {":irc.test PING :tok", "PONG :tok"},
        {":a!x PRIVMSG bot :\x01VERSION\x01", "NOTICE a :\x01VERSION \x01"},
        {":a!x PRIVMSG #c :\x01"
         "CLIENTINFO\x01",
         "NOTICE a :\x01"
         "CLIENTINFO Tarnby FTP server\x01"},
        {":a!x PRIVMSG bot :\x01PING 123 456\x01", "NOTICE a :\x01PING 123 456\x01"},
        {":a!x PRIVMSG bot :\x01TIME\x01", "NOTICE a :\x01TIME Tuesday, November 14, 10:13 pm\x01"},
        // A lone CR inside the query cannot end the answer line early.
        {":a!x PRIVMSG bot :\x01PING a\rQUIT :x\x01", "NOTICE a :\x01PING a QUIT :x\x01"},
        // Nothing is answered to a NOTICE, nor to a sender without a nick.
        {":a!x NOTICE bot :\x01VERSION\x01", ""},
        {":irc.test PRIVMSG bot :\x01VERSION\x01", ""},
    };
    for (const auto& c : cases) {
        srv.sendLine(c.in);
        // Sending a PING and getting its PONG as the very next line proves nothing was written for
        // the silent case.
        if (c.out.empty()) {
            srv.sendLine("PING :after");
            EXPECT_EQ(srv.readLine(), "PONG :after") << c.in;
        } else {
            EXPECT_EQ(srv.readLine(), c.out) << c.in;
        }
    }
    // The three server PINGs in the table plus the two sent after the silent cases make five. The
    // CTCP PING query is not counted.
    EXPECT_EQ(rec.count("PingPong"), 5u);
}

TEST_F(ConnectionTest, AlternativeNickOnTheWireThenGivesUp) {
    irc.Connect();
    ASSERT_TRUE(srv.acceptClient());
    // Skips the NICK and USER lines.
    srv.readLine();
    srv.readLine();
    srv.sendLine(":irc.test 433 * bot :Nickname already in use");
    EXPECT_EQ(srv.readLine(), "NICK alt");
    srv.sendLine(":irc.test 433 * alt :Nickname already in use");
    EXPECT_TRUE(srv.waitClosed());
    EXPECT_EQ(rec.named("ServerMsg").back(), "ServerMsg(All NickNames in Use)");
    EXPECT_EQ(rec.events.back(), "DisConnect()");
    EXPECT_EQ(irc.State(), Disconnected);
    // The alternative-nick flag does not outlive the connection.
    EXPECT_FALSE(irc.AltNickSent());
}

TEST_F(ConnectionTest, PacesABurstThenOneLinePerInterval) {
    irc.SendIntervalMs = 200;
    logIn();
    // The start time is taken before any line is queued, so each gap is measured from the burst.
    int64_t start = nowMs();
    for (int i = 1; i <= 8; ++i)
        irc.SendLine("PRIVMSG #c :line " + std::to_string(i));
    std::vector<int64_t> at;
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(srv.readLine(), "PRIVMSG #c :line " + std::to_string(i));
        at.push_back(nowMs() - start);
    }
    // Lower bounds only: the pacing guarantees the gaps, a busy machine may widen them.
    EXPECT_GE(at[5], 180);
    EXPECT_GE(at[6], 380);
    EXPECT_GE(at[7], 580);
    EXPECT_LT(at[4], at[5]);
}

TEST_F(ConnectionTest, CtcpAnswersDroppedWhileTheQueueWaits) {
    // With a 300 ms interval, five lines leave at once and two still wait in the queue when the
    // CTCP query arrives.
    irc.SendIntervalMs = 300;
    logIn();
    for (int i = 1; i <= 7; ++i)
        irc.SendLine("PRIVMSG #c :" + std::to_string(i));
    srv.sendLine(":a!x PRIVMSG bot :\x01VERSION\x01");
    // The request is still reported even though its answer is dropped.
    ASSERT_TRUE(until([&] { return rec.count("CTCPRequest") == 1; }));
    // Only the seven queued lines arrive, with no NOTICE among them.
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(srv.readLine(), "PRIVMSG #c :" + std::to_string(i));
    // Once the queue has drained, the same query is answered again.
    ASSERT_TRUE(until([&] { return irc.QueuedBytes() == 0; }));
    srv.sendLine(":a!x PRIVMSG bot :\x01VERSION\x01");
    EXPECT_EQ(srv.readLine(), "NOTICE a :\x01VERSION \x01");
}

TEST_F(ConnectionTest, OutgoingLinesAreCleanedAndDroppedWithoutAConnection) {
    irc.SendLine("PRIVMSG #c :nobody hears this");
    irc.Say("#c", "nor this");
    loop.runOnce(0);
    // Lines sent with no connection vanish without even an error event.
    EXPECT_TRUE(rec.events.empty());

    // With no interval, each line goes to the socket at once.
    irc.SendIntervalMs = 0;
    logIn();
    irc.Say("#c", "a\r\nQUIT :forged");
    // CR and LF each become a space, so the forged QUIT stays inside the message text.
    EXPECT_EQ(srv.readLine(), "PRIVMSG #c :a  QUIT :forged");
    irc.Say("#c", std::string(600, 'x'));
    // The line is cut to 510 bytes: "PRIVMSG #c :" takes 12, leaving 498 x's.
    EXPECT_EQ(srv.readLine(), "PRIVMSG #c :" + std::string(510 - 12, 'x'));
    irc.Join("#tarnby");
    // Join's command word goes out in lower case.
    EXPECT_EQ(srv.readLine(), "join #tarnby");
}

TEST_F(ConnectionTest, APeerThatNeverReadsHitsTheQueueCap) {
    FakeIrcServer stuck([this] { loop.runOnce(5); }, 16, 4096);
    irc.Port = stuck.port();
    irc.SendIntervalMs = 0;  // straight to the socket: the network buffers fill first
    irc.Connect();
    ASSERT_TRUE(stuck.acceptClient());
    // Registering means the registration lines were written and the socket now accepts output.
    ASSERT_TRUE(until([&] { return irc.State() == Registering; }));
    const std::string line = "PRIVMSG #c :" + std::string(400, 'q');
    size_t maxQueued = 0;
    for (int i = 0; i < 200000 && irc.State() == Registering; ++i) {
        irc.SendLine(line);
        maxQueued = std::max(maxQueued, irc.QueuedBytes());
        // Every 64 sends the loop gets one non-blocking turn.
        if (i % 64 == 0)
            loop.runOnce(0);
    }
    EXPECT_EQ(irc.State(), Disconnected);
    // At no observed point did the queue pass the cap.
    EXPECT_LE(maxQueued, limits::MaxQueueBytes);
    EXPECT_EQ(rec.named("SocketError"),
              (std::vector<std::string>{"SocketError(Not connected to server.)"}));
    EXPECT_EQ(rec.events.back(), "DisConnect()");
    // The queue is emptied when the connection is dropped.
    EXPECT_EQ(irc.QueuedBytes(), 0u);

    // With pacing the owner alone can overflow it the same way.
    irc.Port = srv.port();
    // A one-second interval lets only the burst out, so the rest piles up in the queue.
    irc.SendIntervalMs = 1000;
    logIn();
    for (int i = 0; i < 1000 && irc.State() == LoggedIn; ++i)
        irc.SendLine(line);
    EXPECT_EQ(irc.State(), Disconnected);
    // Each line is 412 bytes before its line end, so 1000 sends are far more than the 65536 bytes
    // the log line names.
    EXPECT_EQ(rec.events,
              (std::vector<std::string>{"RawLog(IRC output to 127.0.0.1 passed 65536 bytes)",
                                        "SocketError(Not connected to server.)", "DisConnect()"}));
}

TEST_F(ConnectionTest, FloodStaysBoundedAndTheLoopKeepsItsTimers) {
    logIn();
    // last and maxGap record the longest wait between two ticks of the repeating 20 ms timer.
    int64_t last = nowMs(), maxGap = 0;
    auto timer = loop.addTimer(
        20,
        [&] {
            int64_t now = nowMs();
            maxGap = std::max(maxGap, now - last);
            last = now;
        },
        true);
    // A deferred step re-queued from itself runs once per loop turn: the lines handled between
    // two of its runs are what one turn gave to IRC.
    size_t privMsgs = 0, maxHeld = 0, maxQueued = 0, thisTurn = 0, maxPerTurn = 0;
    // Clearing this at the end stops the step from re-queueing itself.
    bool ticking = true;
    std::function<void()> turn = [&] {
        maxPerTurn = std::max(maxPerTurn, thisTurn);
        thisTurn = 0;
        if (ticking)
            loop.defer(turn);
    };
    loop.defer(turn);
    irc.OnPrivMsg = [&](const std::string&, const std::string&, const std::string&,
                        const std::string&) {
        ++privMsgs;
        ++thisTurn;
        // The reader's held input and the output queue are sampled after every delivered line.
        maxHeld = std::max(maxHeld, irc.InputBytesHeld());
        maxQueued = std::max(maxQueued, irc.QueuedBytes());
    };
    const int lines = 100000;
    std::atomic<bool> written{false};
    // The writer thread sends 100000 lines on the client socket in batches of about 60 KB.
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
    std::thread writer([&] {
        FakeIrcServer* s = &srv;
        std::string batch;
        for (int i = 0; i < lines; ++i) {
            // Every thousandth line is a CTCP query, 100 in all.
            if (i % 1000 == 999)
                batch += ":a!x PRIVMSG bot :\x01VERSION\x01\r\n";
            else
                batch += ":a!x PRIVMSG #c :flood line " + std::to_string(i) + "\r\n";
            if (batch.size() > 60000) {
                ::send(s->clientFd(), batch.data(), batch.size(), MSG_NOSIGNAL);
                batch.clear();
            }
        }
        ::send(s->clientFd(), batch.data(), batch.size(), MSG_NOSIGNAL);
        written = true;
    });
    // CTCP queries do not reach OnPrivMsg, so 100000 - 100 = 99900 lines must arrive, within 120
    // s.
    bool done = until([&] { return written && privMsgs == size_t(lines - lines / 1000); }, 120000);
    writer.join();
    loop.cancelTimer(timer);
    ticking = false;
    // The cancelled timer and the cleared flag leave one last deferred turn, which runs here
    // without re-queueing.
    loop.runOnce(0);
    ASSERT_TRUE(done) << privMsgs;
    EXPECT_EQ(irc.State(), LoggedIn);
    EXPECT_LE(maxHeld, IrcLineReader::MaxLineLength);
    EXPECT_LE(maxQueued, limits::MaxQueueBytes);
    EXPECT_EQ(rec.count("CTCPRequest"), size_t(lines / 1000));
    // One read block per turn (flood lines are 31 bytes or more), whatever the server sends.
    EXPECT_LE(maxPerTurn, limits::ReadBlock / 31 + 1);
    EXPECT_LT(maxGap, 1000);  // a stall would show as one long gap
    // The CTCP answers were paced and mostly dropped: a handful, not a hundred.
    std::vector<std::string> answers;
    while (true) {
        // readLine returns a marker string after 300 ms of silence or when the peer closes.
        std::string l = srv.readLine(300);
        if (l == "<timeout>" || l == "<closed>")
            break;
        answers.push_back(l);
    }
    EXPECT_GE(answers.size(), 1u);
    EXPECT_LE(answers.size(), 20u);
}

TEST_F(ConnectionTest, LineLimitAtTheReader) {
    logIn();
    const size_t max = IrcLineReader::MaxLineLength;
    std::string head = ":a!x PRIVMSG #c :";
    // The reader counts a CR toward the limit but not the LF. max bytes then LF passes, and max -
    // 1 bytes then CRLF passes.
    srv.send(head + std::string(max - head.size(), 'a') + "\n");
    srv.send(head + std::string(max - head.size() - 1, 'b') + "\r\n");
    ASSERT_TRUE(until([&] { return rec.count("PrivMsg") == 2; }));
    EXPECT_EQ(irc.State(), LoggedIn);

    // max bytes then CRLF is one byte too many. The line after it, though already sent, is never
    // delivered.
    srv.send(head + std::string(max - head.size(), 'c') + "\r\n:a!x PRIVMSG #c :after\r\n");
    EXPECT_TRUE(srv.waitClosed());
    ASSERT_TRUE(until([&] { return irc.State() == Disconnected; }));
    EXPECT_EQ(rec.count("PrivMsg"), 2u);
    EXPECT_EQ(rec.named("SocketError"),
              (std::vector<std::string>{"SocketError(Not connected to server.)"}));
    EXPECT_EQ(rec.events.back(), "DisConnect()");
    EXPECT_EQ(rec.count("RawLog"), 1u);
}

TEST_F(ConnectionTest, SilentServerTimesOutWhileTheLoopRunsOn) {
    // The server accepts but never welcomes, so only the time limit ends the attempt.
    irc.ConnectTimeoutMs = 300;
    int ticks = 0;
    // A 10 ms repeating timer keeps counting while the client waits on the silent server.
    auto timer = loop.addTimer(
        10, [&] { ++ticks; }, true);
    int64_t start = nowMs();
    irc.Connect();
    ASSERT_TRUE(srv.acceptClient());
    EXPECT_TRUE(srv.waitClosed());
    ASSERT_TRUE(until([&] { return irc.State() == Disconnected; }));
    loop.cancelTimer(timer);
    // Allows 20 ms of slack on the 300 ms limit.
    EXPECT_GE(nowMs() - start, 280);
    EXPECT_GE(ticks, 10);  // the bystander never waited for the IRC server
    EXPECT_EQ(rec.count("SocketError"), 1u);
    EXPECT_EQ(rec.named("SocketError")[0], "SocketError(IRC Connect Failed)");
    EXPECT_EQ(rec.events.back(), "DisConnect()");
}

TEST_F(ConnectionTest, PendingConnectTimesOut) {
    // A listener whose accept queue is full drops further handshakes: the connect hangs.
    FakeIrcServer full(nullptr, 0);
    // Three non-blocking connects take up the listener's queue without stalling the test.
    int fillers[3];
    for (int& f : fillers) {
        f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(full.port()));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(f, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
    irc.Port = full.port();
    irc.ConnectTimeoutMs = 400;
    irc.Connect();
    ASSERT_TRUE(until([&] { return rec.count("SocketError") == 1; }));
    EXPECT_EQ(rec.named("SocketError")[0], "SocketError(IRC Connect Failed)");
    // A connect that never completed reports the error but stays Connecting, with no DisConnect.
    EXPECT_EQ(irc.State(), Connecting);
    EXPECT_EQ(rec.count("DisConnect"), 0u);
    // The fillers are closed so their sockets do not outlive the test.
    for (int f : fillers)
        ::close(f);
}

TEST_F(ConnectionTest, FailedConnectsLeaveConnecting) {
    struct Case {
        std::string host;
        int port;
    } cases[] = {
        {"127.0.0.1", 1},                // refused
        {"127.0.0.1", 70000},            // not a port
        {"no-such-host.invalid", 6667},  // no such name (or no resolver: the time limit)
    };
    irc.ConnectTimeoutMs = 3000;
    for (const auto& c : cases) {
        rec.events.clear();
        irc.Host = c.host;
        irc.Port = c.port;
        irc.Connect();
        EXPECT_TRUE(until([&] { return rec.count("SocketError") == 1; }, 10000)) << c.host;
        // An extra turn shows that no second error follows the first.
        loop.runOnce(50);
        EXPECT_EQ(rec.named("SocketError"),
                  (std::vector<std::string>{"SocketError(IRC Connect Failed)"}));
        EXPECT_EQ(irc.State(), Connecting);
        EXPECT_EQ(rec.count("DisConnect"), 0u);
        // Each failure writes one RawLog line.
        EXPECT_EQ(rec.count("RawLog"), 1u);
    }
    // Disconnect from Connecting still raises DisConnect.
    irc.Disconnect();
    EXPECT_EQ(irc.State(), Disconnected);
    EXPECT_EQ(rec.events.back(), "DisConnect()");

    // An empty host only sets the state.
    rec.events.clear();
    irc.Host.clear();
    irc.Connect();
    loop.runOnce(50);
    EXPECT_EQ(irc.State(), Connecting);
    EXPECT_TRUE(rec.events.empty());
}

TEST_F(ConnectionTest, HostNameLookedUpOffTheLoop) {
    // The name is resolved without blocking the loop, and reaching NICK proves the connect went
    // through.
    irc.Host = "localhost";
    irc.Connect();
    ASSERT_TRUE(srv.acceptClient());
    EXPECT_EQ(srv.readLine(), "NICK bot");
}

TEST_F(ConnectionTest, PeerCloseEndsTheConnectionAndAReconnectWorks) {
    logIn();
    srv.sendLine(":irc.test 433 * bot :in use");  // after login: a message only
    // A final line with no LF is still delivered when the peer closes.
    srv.send("ERROR :Closing link (no LF)");
    srv.closeClient();
    ASSERT_TRUE(until([&] { return irc.State() == Disconnected; }));
    // Events arrive in wire order: the late 433 as a numeric and a message, the ERROR text, then
    // the disconnect.
    EXPECT_EQ(rec.events, (std::vector<std::string>{
                              "Numeric(433|bot :in use||irc.test)", "ServerMsg(bot :in use)",
                              "ServerMsg(Closing link (no LF))", "DisConnect()"}));
    EXPECT_FALSE(irc.AltNickSent());

    rec.events.clear();
    logIn();
    EXPECT_EQ(irc.State(), LoggedIn);
}

TEST_F(ConnectionTest, ConnectWhileConnectedEndsTheOldConnectionFirst) {
    logIn();
    irc.Connect();
    // The DisConnect is raised before Connect returns.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"DisConnect()"}));
    EXPECT_EQ(irc.State(), Connecting);
    EXPECT_TRUE(srv.waitClosed());
    ASSERT_TRUE(srv.acceptClient());
    EXPECT_EQ(srv.readLine(), "NICK bot");
}

TEST_F(ConnectionTest, QuitSendsItsLineAheadOfTheQueue) {
    irc.SendIntervalMs = 1000;
    logIn();
    // Five of the eight leave in the burst and three wait.
    for (int i = 0; i < 8; ++i)
        irc.SendLine("PRIVMSG #c :" + std::to_string(i));
    irc.Quit("Tarnby FTP Server");
    EXPECT_EQ(irc.State(), Disconnected);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"DisConnect()"}));
    std::vector<std::string> got;
    for (std::string l = srv.readLine(); l != "<closed>" && l != "<timeout>"; l = srv.readLine())
        got.push_back(l);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "QUIT :Tarnby FTP Server");
    // QUIT goes ahead of the three waiting lines, which are dropped: 5 + 1 = 6.
    EXPECT_EQ(got.size(), 6u);  // the burst, then QUIT; the waiting lines were dropped
}

TEST_F(ConnectionTest, HandlerErrorSkipsOneLineAndReadingGoesOn) {
    logIn();
    irc.OnPrivMsg = [](const std::string&, const std::string&, const std::string&,
                       const std::string& text) {
        if (text == "bad")
            throw std::runtime_error("handler failed");
    };
    irc.OnNotice = [&](const std::string&, const std::string&, const std::string&) {
        rec.add("Notice");
    };
    // Both lines come in one send, so the NOTICE already sits in the buffer behind the line whose
    // handler throws.
    srv.send(":a!x PRIVMSG #c :bad\r\n:a!x NOTICE bot :next\r\n");
    ASSERT_TRUE(until([&] { return rec.count("Notice") == 1; }));
    // The exception is caught and logged as a RawLog line, and the next line is still handled.
    EXPECT_EQ(rec.events,
              (std::vector<std::string>{"RawLog(Error in an IRC event handler: handler failed)",
                                        "Notice()"}));
    EXPECT_EQ(irc.State(), LoggedIn);
}

TEST(ConnectionLifetime, DestroyedInsideItsOwnHandlerWithLinesStillBuffered) {
    platform::EventLoop loop;
    FakeIrcServer srv([&] { loop.runOnce(5); });
    auto irc = std::make_unique<TXiRC>(loop);
    irc->Host = "127.0.0.1";
    irc->Port = srv.port();
    irc->User.Nick = "bot";
    int seen = 0;
    irc->OnJoin = [&](const std::string&, const std::string&, const std::string&) {
        ++seen;
        // Destroys the component from inside its own JOIN handler.
        irc.reset();
    };
    irc->Connect();
    ASSERT_TRUE(srv.acceptClient());
    // The second JOIN and the PING are already buffered when the first JOIN destroys the
    // component.
    srv.send(":a!x JOIN #c\r\n:b!x JOIN #c\r\nPING :x\r\n");
    EXPECT_TRUE(srv.waitClosed());
    // Only the first JOIN was handled after the component was gone.
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(irc);
}

TEST(ConnectionLifetime, DestroyedWhileItsHostLookupRuns) {
    platform::EventLoop loop;
    FakeIrcServer srv([&] { loop.runOnce(5); });
    // Twenty components each start a lookup and are destroyed right away, half of them after one
    // loop turn.
    for (int i = 0; i < 20; ++i) {
        auto irc = std::make_unique<TXiRC>(loop);
        irc->Host = "localhost";
        irc->Port = srv.port();
        // Fails the test if a destroyed component still raises OnConnect.
        irc->OnConnect = [] { ADD_FAILURE() << "a destroyed component connected"; };
        irc->Connect();
        if (i % 2)
            loop.runOnce(0);
    }
    // The helper threads finish and post nothing; the loop has nothing left to run for them.
    irctest::runUntil(
        loop, [] { return false; }, 300);
}

}  // namespace
}  // namespace irc
