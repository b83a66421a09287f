/*
 * Exercises AsyncSocket against plain loopback clients driven by hand, with one EventLoop that the
 * fixture turns until a condition holds or a time budget runs out. The fixture's listener accepts
 * each pending connection in OnSessionAvailable and wraps it in a new AsyncSocket whose closed and
 * sent events go into one shared log. It lets a test attach handlers through onAccept before
 * TakeOver starts the socket, and keeps the socket alive in accepted. The tests check state
 * transitions, errors reported as Winsock numbers, the order of buffered and file data, when
 * events fire relative to the loop, and how handler exceptions and a socket destroyed in its own
 * handler stay contained.
 */
#include "platform/AsyncSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/EventLoop.h"

using namespace platform;

namespace {

// A plain non-blocking client socket, driven by hand from the test.
struct Client {
    int fd = -1;
    // The connect blocks, which on loopback completes at once, so the server side can be awaited
    // right after construction; only then is the socket made non-blocking, so read returns at once
    // when nothing is pending.
    explicit Client(int port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    ~Client() { closeNow(); }
    void closeNow() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    void reset() {
        // A linger of zero seconds makes close send a reset instead of an orderly shutdown, so the
        // server sees a connection reset rather than end of stream.
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        closeNow();
    }
    void send(const std::string& s) {
        // MSG_NOSIGNAL keeps a gone peer from raising SIGPIPE; the test fails unless the whole
        // string is taken in one call.
        ASSERT_EQ(::send(fd, s.data(), s.size(), MSG_NOSIGNAL), ssize_t(s.size()));
    }
    // Appends what is readable (at most max bytes); true once the peer has closed.
    bool read(std::string& into, size_t max = 1 << 20) {
        char buf[65536];
        // A would-block error (n < 0) returns false, so callers poll again on the next loop turn;
        // with max = 256 KiB, at most four full 64 KiB chunks are taken per call.
        while (max > 0) {
            ssize_t n = ::recv(fd, buf, std::min(sizeof buf, max), 0);
            if (n == 0)
                return true;
            if (n < 0)
                return false;
            into.append(buf, size_t(n));
            max -= size_t(n);
        }
        return false;
    }
};

class AsyncSocketTest : public ::testing::Test {
protected:
    EventLoop loop;
    // Declared after loop, so it is built after the loop and destroyed before it; accepted also
    // goes before loop is destroyed.
    AsyncSocket listener{loop};
    std::vector<std::unique_ptr<AsyncSocket>> accepted;
    std::vector<std::string> log;  // events of the accepted sockets, in order

    int listen() {
        listener.Addr = "127.0.0.1";
        // Port "0" lets the system pick a free port, which is read back through LocalPort once
        // Listen has run.
        listener.Port = "0";
        // Runs once per pending connection. Handlers are set and onAccept runs before TakeOver, so
        // no event of the new socket can fire before its handlers exist. Moving the unique_ptr
        // into accepted does not move the socket, so p stays valid for TakeOver.
        listener.OnSessionAvailable = [this](int) {
            int fd = listener.Accept();
            ASSERT_GE(fd, 0);
            auto s = std::make_unique<AsyncSocket>(loop);
            AsyncSocket* p = s.get();
            p->OnSessionClosed = [this](int e) { log.push_back("closed " + std::to_string(e)); };
            p->OnDataSent = [this](int e) { log.push_back("sent " + std::to_string(e)); };
            if (onAccept)
                onAccept(*p);
            accepted.push_back(std::move(s));
            p->TakeOver(fd);
        };
        listener.Listen();
        return std::stoi(listener.LocalPort());
    }
    std::function<void(AsyncSocket&)> onAccept;

    template <class Pred>
    bool runUntil(Pred pred, int64_t budgetMs = 5000) {
        int64_t end = EventLoop::nowMs() + budgetMs;
        // Turns in 10 ms steps; the final pred() after the loop lets a condition met on the last
        // turn still count.
        while (!pred() && EventLoop::nowMs() < end)
            loop.runOnce(10);
        return pred();
    }
    void spin(int turns = 5) {
        // Short extra turns that let pending events arrive, or show they do not, before a test
        // asserts.
        for (int i = 0; i < turns; ++i)
            loop.runOnce(5);
    }
    AsyncSocket& acceptOne(int count = 1) {
        // count is the total number of accepted sockets to wait for, so a second client passes 2;
        // the newest one is returned.
        EXPECT_TRUE(runUntil([&] { return int(accepted.size()) >= count; }));
        return *accepted.back();
    }
    // Reads everything the socket offers into `into` (the usual data handler).
    static void drainInto(AsyncSocket& s, std::string& into, size_t chunk = 4096) {
        std::vector<char> buf(chunk);
        int n;
        // Stops on the first Receive that returns 0 or less, meaning nothing more is pending just
        // now.
        while ((n = s.Receive(buf.data(), buf.size())) > 0)
            into.append(buf.data(), size_t(n));
    }
};

TEST_F(AsyncSocketTest, ListenAcceptEchoAndAddresses) {
    std::vector<std::pair<int, int>> changes;
    listener.OnChangeState = [&](TSocketState a, TSocketState b) { changes.push_back({a, b}); };
    // Before Listen there is no local port, and the getters answer with the string "error".
    EXPECT_EQ(listener.LocalPort(), "error");
    int port = listen();
    // Listen steps through opened and bound before listening, raising one change per step.
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{
                           {wsClosed, wsOpened}, {wsOpened, wsBound}, {wsBound, wsListening}}));
    EXPECT_GT(port, 0);
    EXPECT_EQ(listener.GetPeerAddr(), "error");

    onAccept = [&](AsyncSocket& s) {
        s.OnDataAvailable = [&s](int) {
            char buf[100];
            int n = s.Receive(buf, sizeof buf);
            if (n > 0)
                s.SendText("echo:" + std::string(buf, size_t(n)));
        };
    };
    Client c(port);
    AsyncSocket& srv = acceptOne();
    EXPECT_EQ(srv.State(), wsConnected);
    EXPECT_EQ(srv.GetPeerAddr(), "127.0.0.1");
    EXPECT_EQ(srv.LocalAddress(), "127.0.0.1");
    EXPECT_EQ(srv.LocalPort(), std::to_string(port));
    uint32_t addr;
    uint16_t lport;
    ASSERT_TRUE(srv.LocalSockAddr(addr, lport));
    // The local address comes back in host byte order: 0x7f000001 is 127.0.0.1.
    EXPECT_EQ(addr, 0x7f000001u);
    EXPECT_EQ(lport, port);

    c.send("hi");
    std::string got;
    // The comma operator reads first and then compares, so each turn appends whatever has arrived.
    ASSERT_TRUE(runUntil([&] { return c.read(got), got == "echo:hi"; }));
    EXPECT_EQ(listener.State(), wsListening);  // keeps listening after an accept
}

TEST_F(AsyncSocketTest, ListenErrorsRaiseSocketExceptions) {
    int port = listen();
    struct Case {
        std::string addr, port;
        int code;
    };
    // Cases: a port already in use, a port number above 65535, an unknown service name and an
    // address with an octet above 255.
    for (const Case& c :
         {Case{"127.0.0.1", std::to_string(port), WSAEADDRINUSE},
          Case{"127.0.0.1", "70000", WSAEINVAL}, Case{"127.0.0.1", "no-such-service", WSAEINVAL},
          Case{"300.1.2.3", "0", WSAEINVAL}}) {
        AsyncSocket s(loop);
        int closedEvents = 0;
        s.OnSessionClosed = [&](int) { ++closedEvents; };
        s.Addr = c.addr;
        s.Port = c.port;
        try {
            s.Listen();
            ADD_FAILURE() << c.port << " listened";
        } catch (const ESocketException& e) {
            EXPECT_EQ(e.code, c.code) << c.addr << ":" << c.port << " " << e.what();
        }
        // A failed Listen leaves no handle and raises no closed event, so the object can be reused
        // or dropped.
        EXPECT_EQ(s.State(), wsClosed);
        EXPECT_EQ(s.Handle(), -1);
        EXPECT_EQ(closedEvents, 0);
    }
}

// The refusal "421 ..." is sent and closed at once; it must still reach the client, even
// when the client has sent something that was never read.
TEST_F(AsyncSocketTest, SendTextThenCloseStillDeliversAndCloseIsOnce) {
    int port = listen();
    Client c(port);
    c.send("USER anonymous\r\n");
    AsyncSocket& srv = acceptOne();
    // Lets the client's line arrive at the server unread before the refusal is sent.
    spin();
    int changes = 0;
    srv.OnChangeState = [&](TSocketState, TSocketState) { ++changes; };
    srv.SendText("421 Too many users connected.\r\n");
    srv.Close();
    // Close raises the closed event inside the call, with code 0, and one state change.
    EXPECT_EQ(log, (std::vector<std::string>{"closed 0"}));
    EXPECT_EQ(changes, 1);
    srv.Close();  // already closed: nothing at all
    srv.Abort();
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(srv.State(), wsClosed);
    EXPECT_EQ(srv.LocalPort(), "error");
    EXPECT_EQ(srv.LocalAddress(), "error");

    std::string got;
    bool eof = false;
    // The assignment inside the lambda yields read's result, so the wait ends once the client sees
    // the close.
    ASSERT_TRUE(runUntil([&] { return eof = c.read(got); }));
    EXPECT_EQ(got, "421 Too many users connected.\r\n");
}

TEST_F(AsyncSocketTest, PeerCloseDeliversEveryByteBeforeClosed) {
    // The same scenario runs with and without wsoNoReceiveLoop; the second pass reuses the
    // listener from the first.
    for (unsigned options : {0u, unsigned(wsoNoReceiveLoop)}) {
        std::string received;
        onAccept = [&](AsyncSocket& s) {
            s.Options = options;
            s.OnDataAvailable = [&, &s = s](int) {
                char buf[1000];  // small reads: many notifications are needed
                int n = s.Receive(buf, sizeof buf);
                if (n > 0)
                    received.append(buf, size_t(n));
                log.push_back("data");
            };
        };
        // Calling listen() again would reassign the listener while it is already listening, so the
        // running port is reused.
        int port = listener.State() == wsListening ? std::stoi(listener.LocalPort()) : listen();
        log.clear();
        std::string sent;
        for (int i = 0; i < 30000; ++i)
            sent += char('a' + i % 26);
        {
            Client c(port);
            c.send(sent);
        }  // closed at once, before the server has read anything
        // Waits for one more socket than the earlier passes accepted.
        AsyncSocket& srv = acceptOne(int(accepted.size()) + 1);
        // The peer closed with 30000 bytes unread, yet every byte must reach the handler before
        // the single "closed 0", which must be the last event.
        ASSERT_TRUE(runUntil([&] { return srv.State() == wsClosed; }));
        EXPECT_EQ(received, sent) << "options " << options;
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "closed 0");
        EXPECT_EQ(std::count(log.begin(), log.end(), "closed 0"), 1);
    }
}

TEST_F(AsyncSocketTest, ResetReportsConnectionReset) {
    int port = listen();
    Client c(port);
    AsyncSocket& srv = acceptOne();
    srv.OnDataAvailable = [&](int) {
        std::string sink;
        drainInto(srv, sink);
    };
    c.reset();
    ASSERT_TRUE(runUntil([&] { return srv.State() == wsClosed; }));
    // 10054 is what wsaFromErrno gives for ECONNRESET, as the last test shows.
    EXPECT_EQ(log, (std::vector<std::string>{"closed 10054"}));
}

TEST_F(AsyncSocketTest, ConnectRefusedThenClosed) {
    int port;
    {  // a port that surely has no listener: take one, then free it
        // Destroyed at the end of the block, which frees the port it was given.
        AsyncSocket tmp(loop);
        tmp.Addr = "127.0.0.1";
        tmp.Listen();
        port = std::stoi(tmp.LocalPort());
    }
    AsyncSocket s(loop);
    std::vector<std::string> events;
    s.OnSessionConnected = [&](int e) { events.push_back("connected " + std::to_string(e)); };
    s.OnSessionClosed = [&](int e) { events.push_back("closed " + std::to_string(e)); };
    s.Addr = "127.0.0.1";
    s.Port = std::to_string(port);
    s.Connect();
    EXPECT_TRUE(events.empty());  // never reported inside Connect
    ASSERT_TRUE(runUntil([&] { return events.size() == 2; }));
    // A refused connect is still reported through OnSessionConnected, with 10061 (the mapping of
    // ECONNREFUSED), and is followed by a normal close with code 0.
    EXPECT_EQ(events, (std::vector<std::string>{"connected 10061", "closed 0"}));
    EXPECT_EQ(s.State(), wsClosed);
}

// Active data connections bind the control connection's address and port 20; without the
// right to port 20 the bind falls back to any port.
TEST_F(AsyncSocketTest, ConnectFromBoundLocalAddress) {
    int port = listen();
    std::string got;
    onAccept = [&](AsyncSocket& s) { s.OnDataAvailable = [&](int) { drainInto(s, got); }; };
    AsyncSocket s(loop);
    std::vector<std::pair<int, int>> changes;
    s.OnChangeState = [&](TSocketState a, TSocketState b) { changes.push_back({a, b}); };
    int connected = -1;
    s.OnSessionConnected = [&](int e) {
        connected = e;
        s.SendText("payload");
    };
    s.Addr = "127.0.0.1";
    s.Port = std::to_string(port);
    s.BindAddr = "127.0.0.1";
    // A service name rather than a number, resolved like the listener's ports.
    s.BindPort = "ftp-data";
    s.Connect();
    ASSERT_TRUE(runUntil([&] { return got == "payload"; }));
    EXPECT_EQ(connected, 0);
    // The wsBound step before wsConnecting shows that the local bind took place before the
    // connect.
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{wsClosed, wsOpened},
                                                         {wsOpened, wsBound},
                                                         {wsBound, wsConnecting},
                                                         {wsConnecting, wsConnected}}));
    EXPECT_EQ(s.LocalAddress(), "127.0.0.1");
    EXPECT_EQ(accepted.back()->GetPeerAddr(), "127.0.0.1");
}

TEST_F(AsyncSocketTest, LargeSendToSlowReaderArrivesWholeThenDataSent) {
    int port = listen();
    Client c(port);
    AsyncSocket& srv = acceptOne();
    std::string sent;
    // About 6 MiB of comma-separated counters, far more than the socket buffers take at once.
    for (int i = 0; sent.size() < 6 * 1024 * 1024; ++i)
        sent += std::to_string(i) + ',';
    for (size_t off = 0; off < sent.size(); off += 1 << 20)
        srv.Send(sent.data() + off, std::min<size_t>(1 << 20, sent.size() - off));
    // What the socket did not take stays buffered inside AsyncSocket, and no sent event is raised
    // while bytes remain.
    EXPECT_GT(srv.BufferedBytes(), 0u);
    EXPECT_FALSE(srv.AllSent());
    EXPECT_TRUE(log.empty());

    std::string got;
    bool allSentAtEvent = false;
    // Replaces the fixture's handler to also record whether the buffer was empty when the event
    // fired.
    srv.OnDataSent = [&](int e) {
        log.push_back("sent " + std::to_string(e));
        allSentAtEvent = srv.AllSent();
    };
    ASSERT_TRUE(runUntil(
        [&] {
            // At most 256 KiB per turn, so the server has to refill the socket many times.
            c.read(got, 256 * 1024);  // slow reader: a little per turn
            return got.size() == sent.size();
        },
        30000));
    spin();
    EXPECT_TRUE(got == sent);
    // One sent event for all six Send calls, raised only once the buffer has drained.
    EXPECT_EQ(log, (std::vector<std::string>{"sent 0"}));
    EXPECT_TRUE(allSentAtEvent);
    EXPECT_EQ(srv.BufferedBytes(), 0u);
}

TEST_F(AsyncSocketTest, DataSentComesFromTheLoopAfterEachDrainedSend) {
    int port = listen();
    Client c(port);
    AsyncSocket& srv = acceptOne();
    srv.SendText("one\r\n");
    // AllSent is true at once because loopback took the small line, yet the event is still raised
    // only from a loop turn.
    EXPECT_TRUE(srv.AllSent());  // the stack took it at once...
    EXPECT_TRUE(log.empty());    // ...but the event waits for the loop
    ASSERT_TRUE(runUntil([&] { return log.size() == 1; }));
    srv.SendText("two\r\n");
    ASSERT_TRUE(runUntil([&] { return log.size() == 2; }));
    spin();
    EXPECT_EQ(log, (std::vector<std::string>{"sent 0", "sent 0"}));
    std::string got;
    c.read(got);
    EXPECT_EQ(got, "one\r\ntwo\r\n");
}

// File regions go out in order with buffered bytes, to a slow reader too; a file shorter than
// its region sends what it has; OnDataSent comes once everything has left.
TEST_F(AsyncSocketTest, FileRegionsKeepTheirPlaceAmongSentBytes) {
    char name[] = "/tmp/tarnby-sendfile-XXXXXX";
    // Unlinked straight away, so the file vanishes once fd is closed.
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::unlink(name);
    std::string file;
    for (int i = 0; file.size() < 3 * 1024 * 1024; ++i)
        file += std::to_string(i) + ';';
    ASSERT_EQ(::write(fd, file.data(), file.size()), ssize_t(file.size()));

    int port = listen();
    Client c(port);
    AsyncSocket& srv = acceptOne();
    srv.SendText("head:");
    srv.SendFile(fd, 10, file.size() - 10);           // more than the socket takes at once
    srv.SendText(":mid:");                            // must follow the whole region
    // Offset size - 4 with length 100: only 4 bytes exist, so exactly those 4 are sent and ":tail"
    // follows them directly.
    srv.SendFile(fd, int64_t(file.size()) - 4, 100);  // only 4 bytes are there
    srv.SendText(":tail");
    const std::string want =
        "head:" + file.substr(10) + ":mid:" + file.substr(file.size() - 4) + ":tail";
    std::string got;
    ASSERT_TRUE(runUntil(
        [&] {
            c.read(got, 128 * 1024);
            // Waits until all bytes have arrived, the buffer is empty and the sent event has
            // fired.
            return got.size() >= want.size() && srv.AllSent() && !log.empty();
        },
        30000));
    spin();
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    EXPECT_EQ(log, (std::vector<std::string>{"sent 0"}));

    // A region alone, taken at once: its event still waits for the loop.
    log.clear();
    srv.SendFile(fd, 0, 5);
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(runUntil([&] { return log.size() == 1; }));
    got.clear();
    // read returns false while the connection stays open, so this waits for the 5 bytes without a
    // close.
    ASSERT_TRUE(runUntil([&] { return !c.read(got) && got.size() == 5; }));
    EXPECT_EQ(got, file.substr(0, 5));
    ::close(fd);
}

// A file region sent to a peer that has gone ends the connection with an error; the broken
// pipe does not end the process (SIGPIPE keeps its default action here).
TEST_F(AsyncSocketTest, FileRegionToAGonePeerClosesWithAnError) {
    ::signal(SIGPIPE, SIG_DFL);
    char name[] = "/tmp/tarnby-sendfile-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::unlink(name);
    // An 8 MiB file of zeros from ftruncate, larger than one send can carry.
    ASSERT_EQ(::ftruncate(fd, 8 << 20), 0);
    int port = listen();
    Client c(port);
    AsyncSocket& srv = acceptOne();
    c.reset();
    // The reset's error taken, as a read would take it: the next write meets a broken pipe.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(srv.Handle(), SOL_SOCKET, SO_ERROR, &err, &len);
    srv.SendFile(fd, 0, 8 << 20);
    ASSERT_TRUE(runUntil([&] { return srv.State() == wsClosed; }));
    ASSERT_FALSE(log.empty());
    // The close is reported with a nonzero error code.
    EXPECT_NE(log.back(), "closed 0");
    ::close(fd);
}

TEST_F(AsyncSocketTest, ExceptionInHandlerAbortsOnlyThatSocket) {
    int port = listen();
    std::string okGot;
    Client bad(port);
    AsyncSocket& badSrv = acceptOne(1);
    Client good(port);
    AsyncSocket& goodSrv = acceptOne(2);
    badSrv.OnDataAvailable = [](int) { throw std::runtime_error("handler failed"); };
    goodSrv.OnDataAvailable = [&](int) { drainInto(goodSrv, okGot); };
    std::string caught;
    // canClose arrives true, and left that way the failing socket is aborted.
    badSrv.OnBgException = [&](const std::exception& e, bool& canClose) {
        caught = e.what();
        EXPECT_TRUE(canClose);
    };
    bad.send("x");
    good.send("y");
    // The good socket's data is still delivered while the bad one is torn down.
    ASSERT_TRUE(runUntil([&] { return badSrv.State() == wsClosed && okGot == "y"; }));
    EXPECT_EQ(caught, "handler failed");
    EXPECT_EQ(goodSrv.State(), wsConnected);
    EXPECT_EQ(listener.State(), wsListening);
    std::string rest;
    ASSERT_TRUE(runUntil([&] { return bad.read(rest); }));  // the peer sees the close

    // A handler that clears the flag keeps its socket.
    goodSrv.OnDataAvailable = [&](int) {
        drainInto(goodSrv, okGot);
        throw std::runtime_error("again");
    };
    // Clearing canClose keeps the socket open despite the exception.
    goodSrv.OnBgException = [](const std::exception&, bool& canClose) { canClose = false; };
    good.send("z");
    ASSERT_TRUE(runUntil([&] { return okGot == "yz"; }));
    spin();
    EXPECT_EQ(goodSrv.State(), wsConnected);
}

// Backpressure and careless handlers must neither lose data nor spin the loop.
TEST_F(AsyncSocketTest, PausedOrIgnoredInputWaitsWithoutSpinning) {
    int port = listen();
    Client c(port);
    AsyncSocket& srv = acceptOne();
    int notices = 0;
    // The handler never calls Receive, so the socket is notified once and then stays quiet.
    srv.OnDataAvailable = [&](int) { ++notices; };  // never receives
    c.send("abc");
    spin(10);
    EXPECT_EQ(notices, 1);  // muted until someone receives

    std::string got;
    drainInto(srv, got);
    EXPECT_EQ(got, "abc");
    // While paused, arriving input raises no notification; resuming delivers it.
    srv.PauseReceive(true);
    srv.OnDataAvailable = [&](int) {
        ++notices;
        drainInto(srv, got);
    };
    c.send("def");
    spin(10);
    // Still 1: "def" arrived while paused and was not announced.
    EXPECT_EQ(notices, 1);
    srv.PauseReceive(false);
    ASSERT_TRUE(runUntil([&] { return got == "abcdef"; }));
    EXPECT_EQ(notices, 2);
}

TEST_F(AsyncSocketTest, WithoutDataHandlerInputIsDroppedAndCloseStillSeen) {
    int port = listen();
    Client c(port);
    AsyncSocket& srv = acceptOne();
    // Sent with no OnDataAvailable set; the 200000 bytes are discarded, and the client's close is
    // still reported as "closed 0".
    c.send(std::string(200000, 'q'));
    c.closeNow();
    ASSERT_TRUE(runUntil([&] { return srv.State() == wsClosed; }));
    EXPECT_EQ(log, (std::vector<std::string>{"closed 0"}));
}

TEST_F(AsyncSocketTest, SocketDestroyedInsideItsOwnHandler) {
    int port = listen();
    Client c(port);
    acceptOne();
    bool ran = false;
    accepted[0]->OnDataAvailable = [&](int) {
        ran = true;
        // Clearing accepted destroys the socket whose handler is running, so the socket must not
        // be touched once the handler returns.
        accepted.clear();  // destroys the socket whose event is running
    };
    c.send("x");
    ASSERT_TRUE(runUntil([&] { return ran; }));
    spin();
    std::string rest;
    // The peer sees end of stream, so destroying the socket closed its connection.
    ASSERT_TRUE(runUntil([&] { return c.read(rest); }));
    EXPECT_TRUE(log.empty());  // a destroyed socket raises nothing
}

TEST(WsaFromErrno, MapsTheNumbersClientsSee) {
    struct Case {
        int err, wsa;
    };
    // EPIPE and ECONNRESET both give 10054; ENOENT has no listed counterpart and becomes 10000
    // plus its errno value.
    for (auto [err, wsa] :
         {Case{0, 0}, Case{ENOTCONN, 10057}, Case{ECONNREFUSED, 10061}, Case{ETIMEDOUT, 10060},
          Case{EADDRINUSE, 10048}, Case{ECONNRESET, 10054}, Case{EPIPE, 10054}, Case{EAGAIN, 10035},
          Case{EACCES, 10013}, Case{ENOENT, 10000 + ENOENT}})
        EXPECT_EQ(wsaFromErrno(err), wsa) << err;
}

}  // namespace
