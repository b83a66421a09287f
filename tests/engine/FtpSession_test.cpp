// Sessions over real loopback connections: greeting, line reader, dispatch, login, directories,
// session limits and the end of a session.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "support/EngineFixture.h"

using namespace engine;
using enginetest::EngineFixture;
using enginetest::FtpClient;

namespace {

// Fixture for sessions over loopback, adding a check of one session's read state that is made on
// the loop thread.
class FtpSession : public EngineFixture {
protected:
    // The session no longer reads its commands (or has gone).
    bool readPaused(SessionIdType id) {
        // The check runs through onLoop, so it reads the session while the loop is not changing
        // it. A session that no longer exists also counts as paused, so a flooding client stops
        // sending once the server has dropped it.
        return onLoop([this, id] {
            const TFtpCtrlSocket* s = session(id);
            return !s || s->ReadPaused;
        });
    }
};

// The hook record is compared only after waitFor has seen the answer entry. The answer hook is
// recorded on the loop thread and may land after the client has already read the reply.
TEST_F(FtpSession, CommandRaisesHooksInOrderAndRepliesFollowTheTable) {
    FtpClient c = connect();
    EXPECT_EQ(c.readReply(), "220");
    EXPECT_EQ(c.command("NOOP hello"), "200 Ok. Parameter was 'hello'.");
    EXPECT_TRUE(hooks_.waitFor("[1] answer 200 Ok. Parameter was 'hello'."));
    EXPECT_EQ(hooks_.entries(),
              (std::vector<std::string>{"start", "[1] connect", "[1] command NOOP hello",
                                        "[1] answer 200 Ok. Parameter was 'hello'."}));

    // The keyword is read without regard to case and stops at the first non-letter, so "X-FOO"
    // becomes keyword 'X'. Verbs that need an account answer 530 before login. A doubled \xff byte
    // reaches the parameter as one byte, and a \xff pair inside the keyword is dropped. A NUL byte
    // gives 501. The limit is 255 characters: "NOOP " plus 250 is exactly 255 and is accepted,
    // while plus 295 is 300 and is refused.
    const std::pair<std::string, std::string> cases[] = {
        {"", "500 '': command not understood."},
        {"noop x", "200 Ok. Parameter was 'x'."},
        {"X-FOO", "500 'X': command not understood."},
        {"SITE WHO", "500 'SITE': command not understood."},
        {"PWD", "530 Please login with USER and PASS."},
        {"RETR x", "530 Please login with USER and PASS."},
        {"PASS x", "503 Login with USER first."},
        {std::string("NOOP a\xff\xff") + "b", std::string("200 Ok. Parameter was 'a\xff") + "b'."},
        {"NO\xff\xf4OP x", "200 Ok. Parameter was 'x'."},
        {std::string("NOOP a\0b", 8), "501 Invalid character in command."},
        {"NOOP " + std::string(295, 'a'), "500 Command line too long."},
        {"NOOP " + std::string(250, 'a'), "200 Ok. Parameter was '" + std::string(250, 'a') + "'."},
    };
    // Each line is sent and answered in turn on the same session, so every reply belongs to its
    // own line.
    for (const auto& [line, reply] : cases)
        EXPECT_EQ(c.command(line), reply) << line;
    // Refused lines never reach the owner as commands.
    for (const auto& e : hooks_.entries()) {
        // The run of 'a' searched for is longer than the accepted 250-character parameter, so only
        // the refused 295-character line could contain it.
        EXPECT_EQ(
            e.find("command NOOP aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                   "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                   "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                   "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"),
            std::string::npos);
        // The length 16 is given explicitly ("command NOOP a", the NUL and "b"). A C string would
        // stop at the embedded NUL and search for a shorter text that legitimate entries could
        // contain.
        EXPECT_EQ(e.find(std::string("command NOOP a\0b", 16)), std::string::npos);
    }
}

// Every verb the server offers reaches its handler: before login, those that need an account
// ask for one and the others answer for themselves; none is "not understood".
TEST_F(FtpSession, EveryOfferedVerbIsUnderstood) {
    FtpClient c = connect();
    c.readReply();
    // Every one of these verbs is answered by its handler with the login demand. A verb without a
    // handler would answer "500 ... not understood" instead.
    for (const char* line : {"PORT 127,0,0,1,4,1",
                             "STOR x",
                             "RETR x",
                             "CWD x",
                             "XPWD",
                             "PWD",
                             "LIST",
                             "NLST",
                             "TYPE I",
                             "SYST",
                             "DELE x",
                             "SIZE x",
                             "REST 0",
                             "RNFR x",
                             "RNTO x",
                             "MKD x",
                             "RMD x",
                             "PASV",
                             "CDUP",
                             "APPE x",
                             "XMKD x",
                             "XRMD x",
                             "MDTM x",
                             "MODE S",
                             "STOU",
                             "FEAT"})
        EXPECT_EQ(c.command(line), "530 Please login with USER and PASS.") << line;
    // These four answer before login, each with its own reply.
    EXPECT_EQ(c.command("STRU F"), "200 Ok. STRU parameter 'F' ignored.");
    EXPECT_EQ(c.command("ABOR"), "225 ABOR command successful.");
    EXPECT_EQ(c.command("NOOP"), "200 Ok. Parameter was ''.");
    // QUIT closes the connection, so the OVER check below needs a fresh session.
    EXPECT_EQ(c.login(kUser, kPass), "230 User alice logged in.");
    EXPECT_EQ(c.command("QUIT"), "221 Goodbye.");
    EXPECT_TRUE(c.expectClosed());

    // OVER is the keyword under which an overlong line is dispatched (see
    // OverlongLineWithoutLineEndEndsTheSession). Sent by a client, it is still a known verb,
    // whatever its handler answers.
    FtpClient over = connect();
    over.readReply();
    over.sendLine("OVER");
    EXPECT_EQ(over.readReply().find("not understood"), std::string::npos);
}

// The owner may give a verb another handler, but the server takes no verb it does not know.
TEST_F(FtpSession, AVerbCanBeRehandledButNoneAdded) {
    // Handlers are registered on the loop thread. onLoop returns the lambda's bool, which is true
    // only if registering the unknown verb SITE threw.
    const bool refused = onLoop([this] {
        server_->RegisterCommand("NOOP", &TFtpServer::CommandQUIT);
        try {
            server_->RegisterCommand("SITE", &TFtpServer::CommandNOOP);
        } catch (const FtpServerException&) {
            return true;
        }
        return false;
    });
    EXPECT_TRUE(refused);
    FtpClient c = connect();
    c.readReply();
    EXPECT_EQ(c.command("SITE WHO"), "500 'SITE': command not understood.");
    // NOOP now runs QUIT's handler, so it replies 221 and the session ends.
    EXPECT_EQ(c.command("NOOP"), "221 Goodbye.");
    EXPECT_TRUE(c.expectClosed());
}

// All three lines arrive in one write. CRLF and a bare LF both end a line, and each reply comes
// out in line order.
TEST_F(FtpSession, LinesInOneSegmentAreAnsweredInOrder) {
    FtpClient c = connect();
    c.readReply();
    c.sendRaw("USER alice\r\nPASS secret\nPWD\r\n");
    EXPECT_EQ(c.readReply(), "331 Password required for alice.");
    EXPECT_EQ(c.readReply(), "230 User alice logged in.");
    // PWD shows the directory with slashes and a leading "/".
    EXPECT_EQ(c.readReply(),
              "257 \"/" + BackslashesToSlashes(homeDrive_) + "\" is current directory.");
}

// The command hook can act in three ways. Setting the answer `a` sends that reply and skips
// dispatch. Throwing FtpServerException sends 501 with its message. Rewriting the keyword `k`
// dispatches another verb with the same parameters.
TEST_F(FtpSession, HookErrorsBecome501AndOwnerAnswersReplaceDispatch) {
    onLoop([this] {
        server_->OnClientCommand = [](TFtpServer&, TFtpCtrlSocket&, TFtpString& k, TFtpString& p,
                                      TFtpString& a) {
            if (k == "SITE")
                a = "200 site " + p;
            if (k == "BOOM")
                throw FtpServerException("kaboom");
            if (k == "ALIAS")
                k = "NOOP";
        };
        return 0;
    });
    FtpClient c = connect();
    c.readReply();
    EXPECT_EQ(c.command("SITE WHO"), "200 site WHO");
    EXPECT_EQ(c.command("BOOM"), "501 kaboom");
    EXPECT_EQ(c.command("ALIAS z"), "200 Ok. Parameter was 'z'.");
    EXPECT_TRUE(c.quiet(50));  // exactly one reply each
}

// 2047 bytes with no line end are more than the line reader keeps. The session is answered "500
// Command too long" and then closed.
TEST_F(FtpSession, OverlongLineWithoutLineEndEndsTheSession) {
    FtpClient c = connect();
    c.readReply();
    c.sendRaw(std::string(2047, 'x'));
    EXPECT_EQ(c.readReply(), "500 Command too long");
    EXPECT_TRUE(c.expectClosed());
    EXPECT_TRUE(hooks_.waitFor("[1] disconnect"));
    auto e = hooks_.entries();
    // The overlong line reaches the owner as keyword OVER with empty parameters.
    EXPECT_NE(std::find(e.begin(), e.end(), "[1] command OVER "), e.end());
}

// An idle session holds no line buffer; a line cut across reads is kept until its end comes.
TEST_F(FtpSession, OnlyAHeldPartialLineKeepsALineBuffer) {
    FtpClient c = connect();
    c.readReply();
    EXPECT_EQ(c.command("NOOP a"), "200 Ok. Parameter was 'a'.");
    // The pair is the session's held length and its buffer capacity, or (-1, 0) once session 1 has
    // gone.
    auto held = [this] {
        return onLoop([this] {
            const TFtpCtrlSocket* s = session(1);
            return std::make_pair(s ? s->LineLen : -1, s ? s->LineBuf.capacity() : 0);
        });
    };
    // After a complete line, nothing is held and the buffer's memory has been released (capacity
    // 0).
    EXPECT_EQ(held(), std::make_pair(0, size_t{0}));
    // "NOOP b" is 6 bytes with no line end. The loop below waits up to about 500 × 2 ms for the
    // server to read it and hold it.
    c.sendRaw("NOOP b");
    for (int i = 0; i < 500 && held().first != 6; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(held().first, 6);
    EXPECT_GE(held().second, limits::RcvSize);
    // "c\r\n" completes the held line to "NOOP bc", and the whole line after it is answered from
    // the same read. The buffer is then released again.
    c.sendRaw("c\r\nNOOP d\r\n");
    EXPECT_EQ(c.readReply(), "200 Ok. Parameter was 'bc'.");
    EXPECT_EQ(c.readReply(), "200 Ok. Parameter was 'd'.");
    EXPECT_EQ(held(), std::make_pair(0, size_t{0}));
}

TEST_F(FtpSession, QuitRepliesBeforeClosing) {
    FtpClient c = connect();
    c.readReply();
    EXPECT_EQ(c.command("QUIT"), "221 Goodbye.");
    EXPECT_TRUE(c.expectClosed());
    EXPECT_TRUE(hooks_.waitFor("[1] disconnect"));
    // The session count is read after the disconnect hook, when the session has been removed.
    EXPECT_EQ(onLoop([this] { return server_->SessionCount(); }), 0);
}

TEST_F(FtpSession, ThirdSessionBeyondMaxClientsIsRefused) {
    // The assignment is made on the loop thread; its value 2 is what onLoop returns.
    onLoop([this] { return server_->MaxClients = 2; });
    FtpClient a = connect(), b = connect();
    EXPECT_EQ(a.readReply(), "220");
    EXPECT_EQ(b.readReply(), "220");
    FtpClient c = connect();
    // The refused connection still gets an id ([3]) and a disconnect hook, but it takes no place.
    // The count below stays 2.
    EXPECT_EQ(c.readReply(), "421 Too many users connected.");
    EXPECT_TRUE(c.expectClosed());
    EXPECT_TRUE(hooks_.waitFor("[3] disconnect"));
    EXPECT_EQ(a.command("NOOP a"), "200 Ok. Parameter was 'a'.");
    EXPECT_EQ(b.command("NOOP b"), "200 Ok. Parameter was 'b'.");
    // A place freed by a session that ended is taken again.
    EXPECT_EQ(onLoop([this] { return server_->SessionCount(); }), 2);
    // Once session 1 has ended, its place is free, and a new connection gets the normal greeting.
    a.command("QUIT");
    EXPECT_TRUE(hooks_.waitFor("[1] disconnect"));
    FtpClient d = connect();
    EXPECT_EQ(d.readReply(), "220");
}

TEST_F(FtpSession, ConnectHookThatClosesGetsNoGreeting) {
    onLoop([this] {
        server_->OnClientConnect = [this](TFtpServer&, TFtpCtrlSocket& c, int) {
            hooks_.add("connect " + c.PeerAddress);
            c.Close();
        };
        return 0;
    });
    FtpClient c = connect();
    EXPECT_EQ(c.readLine(), "<closed>");
    EXPECT_TRUE(hooks_.waitFor("[1] disconnect"));
    EXPECT_EQ(hooks_.entries(),
              (std::vector<std::string>{"start", "connect 127.0.0.1", "[1] disconnect"}));
}

TEST_F(FtpSession, LoginHooksAndStates) {
    FtpClient c = connect();
    c.readReply();
    // Spaces around the user name are trimmed; the reply names "alice".
    EXPECT_EQ(c.command("USER  alice "), "331 Password required for alice.");
    EXPECT_EQ(c.command("PASS secret"), "230 User alice logged in.");
    EXPECT_TRUE(hooks_.waitFor("[1] answer 230 User alice logged in."));
    auto e = hooks_.entries();
    auto at = std::find(e.begin(), e.end(), "[1] command PASS secret");
    ASSERT_NE(at, e.end());
    // The authenticate hook runs between the PASS command and its answer.
    EXPECT_EQ(*(at + 1), "[1] authenticate alice");
    EXPECT_EQ(*(at + 2), "[1] answer 230 User alice logged in.");

    // USER logs a logged-in session out until its next PASS.
    EXPECT_EQ(c.command("USER bob"), "331 Password required for bob.");
    EXPECT_EQ(c.command("PWD"), "530 Please login with USER and PASS.");
    // A refused PASS clears the pending USER, so a repeated PASS gets 503 instead of another
    // check.
    EXPECT_EQ(c.command("PASS secret"), "530 Login incorrect.");
    EXPECT_EQ(c.command("PASS secret"), "503 Login with USER first.");
}

TEST_F(FtpSession, ThreeRefusedPasswordsCloseTheSession) {
    FtpClient c = connect();
    c.readReply();
    // The first two refusals come in separate round trips, and the session survives both.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(c.command("USER alice"), "331 Password required for alice.");
        EXPECT_EQ(c.command("PASS wrong"), "530 Login incorrect.");
    }
    // Lines behind the third refusal are not run.
    c.sendRaw("USER alice\r\nPASS wrong\r\nNOOP\r\n");
    EXPECT_EQ(c.readReply(), "331 Password required for alice.");
    EXPECT_EQ(c.readReply(), "530 Login incorrect.");
    EXPECT_EQ(c.readLine(), "<closed>");
}

TEST_F(FtpSession, UnusableHomeDirectoryAnswers501ButLogsIn) {
    onLoop([this] {
        // The hook gives the account a UNC home directory, which the server does not accept as a
        // directory.
        server_->OnAuthenticate = [](TFtpServer&, TFtpCtrlSocket& c, const TFtpString&,
                                     const TFtpString&, bool&) { c.HomeDirectory = "\\\\srv\\x"; };
        return 0;
    });
    FtpClient c = connect();
    c.readReply();
    c.command("USER x");
    // PASS answers 501 with the directory error. PWD still succeeds afterward, so the login took
    // effect, and the current directory is not the UNC path.
    EXPECT_EQ(c.command("PASS y"), "501 Cannot accept UNC path");
    EXPECT_EQ(c.command("PWD"), "257 \"/C:/TEMP/\" is current directory.");
}

TEST_F(FtpSession, ChangeDirectory) {
    FtpClient c = loggedIn();
    const std::string home = BackslashesToSlashes(homeDrive_);
    // The CWD reply quotes the directory without PWD's leading "/". The changedir hook receives it
    // with backslashes.
    EXPECT_EQ(c.command("CWD sub"),
              "250 CWD command successful. \"" + home + "sub/\" is current directory.");
    EXPECT_TRUE(hooks_.waitFor("[1] changedir " + homeDrive_ + "sub\\"));
    EXPECT_EQ(c.command("XPWD"), "257 \"/" + home + "sub/\" is current directory.");
    EXPECT_EQ(c.command("CDUP"),
              "250 CWD command successful. \"" + home + "\" is current directory.");

    // Each refusal leaves the current directory unchanged, as the PWD after the loop checks.
    const std::pair<std::string, std::string> refused[] = {
        {"CWD ../x", "501 CWD failed. Cannot accept relative path using dot notation"},
        {"CWD sub/..", "501 CWD failed. Cannot accept relative path using dot notation"},
        {"CWD //srv/share", "501 CWD failed. Cannot accept UNC path"},
        {"CWD D:sub", "501 CWD failed. Cannot accept path not relative to current directory"},
        {"CWD a\x01z", "501 CWD failed. Invalid directory name syntax"},
    };
    for (const auto& [line, reply] : refused)
        EXPECT_EQ(c.command(line), reply) << line;
    EXPECT_EQ(c.command("PWD"), "257 \"/" + home + "\" is current directory.");

    onLoop([this] {
        // The hook refuses only C:\. "CWD /" resolves to that root, so it gets "No permission",
        // while C:\tmp passes.
        server_->OnChangeDirectory = [](TFtpServer&, TFtpCtrlSocket&, TFtpString& d,
                                        bool& allowed) { allowed = d != "C:\\"; };
        return 0;
    });
    EXPECT_EQ(c.command("CWD /"), "501 CWD failed. No permission");
    EXPECT_EQ(c.command("PWD"), "257 \"/" + home + "\" is current directory.");
    EXPECT_EQ(c.command("CWD /C:/tmp"),
              "250 CWD command successful. \"C:/tmp/\" is current directory.");

    // The owner may refuse with its own reason; the directory stays as it was.
    onLoop([this] {
        // A FtpServerException from the hook becomes the reason in the 501 reply.
        server_->OnChangeDirectory = [](TFtpServer&, TFtpCtrlSocket&, TFtpString& d, bool&) {
            if (d == "C:\\")
                throw FtpServerException("Directory not found");
        };
        return 0;
    });
    EXPECT_EQ(c.command("CWD /C:"), "501 CWD failed. Directory not found");
    EXPECT_EQ(c.command("PWD"), "257 \"/C:/tmp/\" is current directory.");
    EXPECT_EQ(c.command("CWD C:"), "250 CWD command successful. \"C:/tmp/\" is current directory.");
}

// Writes NOOP lines without reading any reply until the server stops taking them: `stopped`
// says so from the server's side (a slow turn of a busy machine is not a stop).
size_t floodWithoutReading(FtpClient& c, const std::function<bool()>& stopped) {
    // Non-blocking mode lets send return EAGAIN once the kernel buffers are full, instead of
    // blocking the test for good.
    int flags = fcntl(c.fd(), F_GETFL);
    fcntl(c.fd(), F_SETFL, flags | O_NONBLOCK);
    // 64 lines of "NOOP " + 200 'x' + CRLF, each 207 bytes, give a 13248-byte chunk.
    std::string chunk;
    for (int i = 0; i < 64; ++i)
        chunk += "NOOP " + std::string(200, 'x') + "\r\n";
    size_t sent = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The flood stops at 64 MiB or after 60 s, so a server that never pauses cannot hang the test.
    while (sent < (64u << 20) && std::chrono::steady_clock::now() < giveUp) {
        // Because the chunk holds whole lines, resuming at `sent` modulo the chunk size continues
        // exactly where a short send stopped. For example, 20000 bytes sent resumes at offset
        // 6752.
        size_t off = sent % chunk.size();  // whole lines only, also after a short send
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of
        // SIGPIPE.
        ssize_t n = ::send(c.fd(), chunk.data() + off, chunk.size() - off, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN)
            break;  // the server has dropped us
        // The server side is checked only when the kernel takes no more data. Then the loop waits
        // up to 100 ms for room to write.
        if (stopped())
            break;
        pollfd p{c.fd(), POLLOUT, 0};
        ::poll(&p, 1, 100);
    }
    // The original flags are restored so the test's later reads block again.
    fcntl(c.fd(), F_SETFL, flags);
    return sent;
}

TEST_F(FtpSession, ClientThatNeverReadsCannotGrowTheReplyBuffer) {
    onLoop([this] {
        // Dropping these two hooks keeps the hook record from growing with every flooded line.
        server_->OnClientCommand = nullptr;  // keep the hook record small
        server_->OnAnswerToClient = nullptr;
        return 0;
    });
    FtpClient c = connect(4096);
    c.readReply();
    size_t sent = floodWithoutReading(c, [this] { return readPaused(1); });
    // Reaching the 64 MiB cap means reading never paused for this session.
    ASSERT_LT(sent, 64u << 20) << "the server never stopped reading";
    size_t pending = onLoop([this] { return session(1)->BufferedBytes(); });
    EXPECT_GT(pending, 0u);
    // Replies waiting to be sent stay within MaxPendingReply, with 1024 bytes of slack.
    EXPECT_LE(pending, limits::MaxPendingReply + 1024);

    // Once the client reads, every line is answered and the session goes on.
    const std::string line = "NOOP " + std::string(200, 'x') + "\r\n";
    // Each complete line sent produces one reply, so sent / 207 replies are expected.
    for (size_t i = 0; i < sent / line.size(); ++i)
        ASSERT_EQ(c.readLine().substr(0, 8), "200 Ok. ") << i;
    // If the flood stopped inside a line, the rest of that line is sent. It completes the line,
    // and its reply follows.
    if (size_t cut = sent % line.size()) {
        c.sendRaw(line.substr(cut));
        EXPECT_EQ(c.readLine().substr(0, 8), "200 Ok. ");
    }
    EXPECT_EQ(c.command("NOOP end"), "200 Ok. Parameter was 'end'.");
}

// A client that sends hundreds of commands at once is read one buffer per turn of the loop, so
// other sessions are answered in between instead of after all of them.
TEST_F(FtpSession, FloodingClientsTakeTurns) {
    FtpClient a = connect();
    FtpClient b = connect();
    a.readReply();
    b.readReply();
    std::promise<void> release, held;
    // The posted task blocks the loop thread until `release` is set, and `held` signals that the
    // block has begun. Both floods are therefore already waiting in the kernel when the loop next
    // runs.
    loop_.post([&] {  // both floods wait in the kernel until the loop runs again
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    // 400 lines of 107 bytes each give 42800 bytes per client.
    std::string lines;
    for (int i = 0; i < 400; ++i)
        lines += "NOOP " + std::string(100, 'f') + "\r\n";
    ASSERT_TRUE(a.sendRaw(lines));
    ASSERT_TRUE(b.sendRaw(lines));
    release.set_value();
    // Replies are read from both clients in turn, so neither client's unread replies pause its
    // session.
    for (int i = 0; i < 400; ++i) {
        ASSERT_EQ(a.readLine().substr(0, 8), "200 Ok. ") << i;
        ASSERT_EQ(b.readLine().substr(0, 8), "200 Ok. ") << i;
    }

    // The first three characters of an entry, "[1]" or "[2]", name its session.
    std::vector<std::string> order;  // session of each command, in dispatch order
    for (const auto& e : hooks_.entries())
        if (e.find("] command NOOP f") != std::string::npos)
            order.push_back(e.substr(0, 3));
    ASSERT_EQ(order.size(), 800u);
    // A command of the other session must appear among the first 100 dispatches, not only after
    // all 400 of the first session's commands.
    const auto firstOther =
        std::find(order.begin(), order.end(), order.front() == "[1]" ? "[2]" : "[1]");
    EXPECT_LT(firstOther - order.begin(), 100);
}

TEST_F(FtpSession, SessionWhoseRepliesStayUnreadIsAborted) {
    onLoop([this] {
        server_->OnClientCommand = nullptr;
        server_->OnAnswerToClient = nullptr;
        // Replies left unsent for longer than 200 ms make the server abort the session, which the
        // disconnect hook then shows.
        server_->StallTimeoutMs = 200;
        return 0;
    });
    FtpClient c = connect(4096);
    c.readReply();
    floodWithoutReading(c, [this] { return readPaused(1); });
    EXPECT_TRUE(hooks_.waitFor("[1] disconnect"));
}

TEST_F(FtpSession, FileArgumentsWithControlBytesNameNothing) {
    FtpClient c = loggedIn();
    // The tab makes the argument name no file, so DELE and SIZE report "File not found" and the
    // file is left in place.
    home_.write("a\tb", "x");  // even an existing name is not reached with a control byte
    EXPECT_EQ(c.command("DELE a\tb"), "501 File not found");
    EXPECT_EQ(c.command("SIZE a\tb"), "501 File not found");
    EXPECT_TRUE(std::filesystem::exists(home_.file("a\tb")));
}

// The owner hears of a deletion once the file is gone, with the size it had, and only then; a
// hook that fails does not turn the deletion into an error.
TEST_F(FtpSession, OnlyADeletionThatHappenedIsReported) {
    home_.write("f.bin", std::string(1234, 'f'));
    home_.write("boom.bin", "bb");
    home_.write("kept.bin", "k");
    // Writing dir/.keep makes "dir" a directory, so "DELE dir" names something that is not a file.
    home_.write("dir/.keep", "");
    onLoop([this] {
        // The fixture's recording hooks are wrapped, so the record still shows each call.
        // Validation refuses any name containing "kept".
        auto recordValidation = server_->OnValidateDele;
        server_->OnValidateDele = [recordValidation](TFtpServer& s, TFtpCtrlSocket& c,
                                                     TFtpString& p, bool& allowed) {
            recordValidation(s, c, p, allowed);
            allowed = p.str().find("kept") == std::string::npos;
        };
        auto recordDeletion = server_->OnDeleted;
        // The wrapped deletion hook throws for "boom". The reply stays 250 and the file is still
        // gone.
        server_->OnDeleted = [recordDeletion](TFtpServer& s, TFtpCtrlSocket& c, const TFtpString& p,
                                              int64_t size) {
            recordDeletion(s, c, p, size);
            if (p.str().find("boom") != std::string::npos)
                throw FtpServerException("boom");
        };
        return 0;
    });
    FtpClient c = loggedIn();
    struct Case {
        const char* command;
        // The reply is compared on its first three characters only.
        const char* reply;    // its first three characters
        const char* deleted;  // as reported, after the home directory; nullptr: not reported
    };
    const Case cases[] = {
        {"DELE f.bin", "250", "f.bin 1234"},  // removed
        {"DELE f.bin", "550", nullptr},       // gone already
        {"DELE dir", "550", nullptr},         // not a file
        {"DELE kept.bin", "550", nullptr},    // refused
        {"DELE", "501", nullptr},             // nothing named
        {"DELE boom.bin", "250", "boom.bin 2"},
    };
    for (const auto& k : cases) {
        // The record is cleared per case, so only this command's entries are compared.
        hooks_.clear();
        const std::string reply = c.command(k.command);
        EXPECT_EQ(reply.substr(0, 3), k.reply) << k.command;
        // Waiting for the answer entry ensures that any deletion entry, which must come before it,
        // has already been recorded.
        ASSERT_TRUE(hooks_.waitFor("[1] answer " + reply));
        std::vector<std::string> seen;
        for (const auto& e : hooks_.entries())
            if (e.find("] deleted ") != std::string::npos ||
                e.find("] answer ") != std::string::npos)
                seen.push_back(e);
        std::vector<std::string> expected;
        if (k.deleted)
            expected.push_back("[1] deleted " + homeDrive_ + k.deleted);
        expected.push_back("[1] answer " + reply);
        EXPECT_EQ(seen, expected) << k.command;
    }
    EXPECT_TRUE(std::filesystem::exists(home_.file("kept.bin")));
    EXPECT_FALSE(std::filesystem::exists(home_.file("boom.bin")));
}

}  // namespace
