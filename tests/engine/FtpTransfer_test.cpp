// Transfers seen from the owner's side: the order of hooks, pacing by the owner, the owner
// stopping an upload, the session ending mid-transfer, passive connections from strangers, and
// the passive port kept between transfers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "TransferFixture.h"

using namespace engine;
using namespace enginetest;

namespace {

class FtpTransfer : public enginetest::TransferFixture {
protected:
    // A port nobody listens on now.
    static int freePort() {
        // Binding with a zero port lets the kernel choose a free ephemeral port on loopback;
        // getsockname reads the choice back, and closing the probe releases it, so the port is
        // free only until something else binds it.
        int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        ::bind(probe, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&sa), &len);
        ::close(probe);
        return ntohs(sa.sin_port);
    }

    // Whether another listener could take the port (connections in TIME_WAIT do not count).
    static bool canListenOn(int port) {
        // SO_REUSEADDR lets the bind succeed past connections lingering in TIME_WAIT, so a failure
        // here means a live listener still holds the port; the zeroed address is INADDR_ANY, so
        // every interface is checked.
        int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        // Both steps must succeed, since a port can sometimes be bound yet still refuse listen
        // while another socket is listening on it.
        const bool ok = ::bind(probe, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
                        ::listen(probe, 1) == 0;
        ::close(probe);
        return ok;
    }
};

// A 5000-byte file leaves in three blocks of at most 2048 bytes (2048, 2048 and 904), so three
// retrsent entries are expected, each raised once the fixture's hook has released the next block.
TEST_F(FtpTransfer, DownloadRaisesHooksInOrderOneBlockAtATime) {
    home_.write("f.bin", std::string(5000, 'd'));
    FtpClient c = loggedIn();
    int data = passiveData(c);
    ASSERT_GE(data, 0);
    EXPECT_EQ(c.command("RETR f.bin"), "150 Opening data connection for f.bin.");
    EXPECT_EQ(readAll(data).size(), 5000u);
    ::close(data);
    EXPECT_EQ(c.readReply(), "226 File sent ok");
    // The 226 answer comes before retrclosed in the hook list, so waiting for retrclosed makes
    // sure the list is complete before it is compared.
    ASSERT_TRUE(hooks_.waitFor("[1] retrclosed 0"));
    const std::string path = homeDrive_ + "f.bin";
    EXPECT_EQ(hooksFrom("command RETR"),
              (std::vector<std::string>{
                  "[1] command RETR f.bin", "[1] buildpath f.bin", "[1] get " + path,
                  "[1] getprocessing", "[1] answer 150 Opening data connection for f.bin.",
                  "[1] retrconnected 0", "[1] retrsent 0", "[1] retrsent 0", "[1] retrsent 0",
                  "[1] answer 226 File sent ok", "[1] retrclosed 0"}));
}

// The owner sets delayed in OnGetProcessing, so the server answers 150 but sends nothing until
// PostStartSend is posted for that session.
TEST_F(FtpTransfer, HeldBackDownloadStartsWhenTheOwnerSaysSo) {
    onLoop([this] {
        server_->OnGetProcessing = [](TFtpServer&, TFtpCtrlSocket&, bool& delayed) {
            delayed = true;
        };
        return 0;
    });
    home_.write("f", "later");
    FtpClient c = loggedIn();
    int data = passiveData(c);
    EXPECT_EQ(c.command("RETR f"), "150 Opening data connection for f.");
    EXPECT_TRUE(quietFor(data, 200));
    // A zero timeout checks the hook list as it stands now, so this confirms no data connection
    // was reported while the download was held.
    EXPECT_FALSE(hooks_.waitFor("[1] retrconnected 0", 0));
    onLoop([this] {
        server_->PostStartSend(*session(1));
        return 0;
    });
    EXPECT_EQ(readAll(data), "later");
    ::close(data);
    EXPECT_EQ(c.readReply(), "226 File sent ok");
}

TEST_F(FtpTransfer, ActiveDownloadConnectsToThePortAddress) {
    home_.write("f", "active");
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The listener takes an ephemeral loopback port that the PORT command below names to the
    // server.
    socklen_t len = sizeof sa;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
    int port = ntohs(sa.sin_port);
    FtpClient c = loggedIn();
    // PORT splits the port into a high and a low byte: for port 50000 it sends 195,80, because 195
    // * 256 + 80 = 50000.
    EXPECT_EQ(
        c.command("PORT 127,0,0,1," + std::to_string(port >> 8) + "," + std::to_string(port & 255)),
        "200 Port command successful.");
    EXPECT_EQ(c.command("RETR f"), "150 Opening data connection for f.");
    // The server connects out to the listener after sending 150, so the connection is accepted
    // only after that reply has been read.
    int data = ::accept(listener, nullptr, nullptr);
    EXPECT_EQ(readAll(data), "active");
    ::close(data);
    ::close(listener);
    EXPECT_EQ(c.readReply(), "226 File sent ok");
    ASSERT_TRUE(hooks_.waitFor("[1] retrclosed 0"));
    EXPECT_EQ(hooksFrom("command RETR"),
              (std::vector<std::string>{"[1] command RETR f", "[1] buildpath f",
                                        "[1] get " + homeDrive_ + "f", "[1] getprocessing",
                                        "[1] answer 150 Opening data connection for f.",
                                        "[1] retrconnected 0", "[1] retrsent 0",
                                        "[1] answer 226 File sent ok", "[1] retrclosed 0"}));
    // Every active transfer needs its own PORT: the next one goes to the client's port 20.
    EXPECT_EQ(onLoop([this] { return session(1)->DataPortText; }), "ftp-data");
}

// waitAccepted makes the server take the passive connection before STOR arrives, so storconnected
// is raised while the command is still being handled and comes before the 150 answer.
TEST_F(FtpTransfer, UploadOnAcceptedConnectionIsConnectedBeforeThe150) {
    FtpClient c = loggedIn();
    int data = passiveData(c);
    ASSERT_GE(data, 0);
    waitAccepted();
    EXPECT_EQ(c.command("STOR up.bin"), "150 Opening data connection for up.bin.");
    ::send(data, "hello", 5, 0);
    ::close(data);
    EXPECT_EQ(c.readReply(), "226 File received ok");
    EXPECT_EQ(home_.read("up.bin"), "hello");
    EXPECT_EQ(
        hooksFrom("command STOR"),
        (std::vector<std::string>{
            "[1] command STOR up.bin", "[1] buildpath up.bin", "[1] put " + homeDrive_ + "up.bin",
            "[1] storconnected 0", "[1] answer 150 Opening data connection for up.bin.",
            "[1] stordata 5", "[1] storclosed 0", "[1] answer 226 File received ok"}));
}

// With the connection already accepted, the listing starts inside NLST: retrconnected comes before
// the 150 answer, and the argument goes through builddir and alterdir rather than get.
TEST_F(FtpTransfer, ListingOnAcceptedConnectionStartsInsideTheCommand) {
    home_.write("a.txt", "x");
    FtpClient c = loggedIn();
    int data = passiveData(c);
    waitAccepted();
    EXPECT_EQ(c.command("NLST whatever"), "150 Opening data connection for directory list.");
    std::string listing = readAll(data);
    ::close(data);
    // Only the presence of the file's own line is checked, so other entries or formatting in the
    // listing do not matter.
    EXPECT_NE(listing.find("a.txt\r\n"), std::string::npos);
    EXPECT_EQ(c.readReply(), "226 File sent ok");
    ASSERT_TRUE(hooks_.waitFor("[1] retrclosed 0"));
    EXPECT_EQ(hooksFrom("command NLST"),
              (std::vector<std::string>{"[1] command NLST whatever", "[1] builddir whatever",
                                        "[1] alterdir whatever", "[1] retrconnected 0",
                                        "[1] answer 150 Opening data connection for directory "
                                        "list.",
                                        "[1] retrsent 0", "[1] answer 226 File sent ok",
                                        "[1] retrclosed 0"}));
}

TEST_F(FtpTransfer, NextBlockWaitsForTheOwner) {
    // With autoRelease_ off, the fixture's OnRetrDataSent wrapper only records the hook, so after
    // the first 2048-byte block nothing moves until the test posts PostSendNextChunk itself.
    autoRelease_ = false;
    home_.write("f.bin", std::string(10000, 'p'));
    FtpClient c = loggedIn();
    int data = passiveData(c);
    EXPECT_EQ(c.command("RETR f.bin"), "150 Opening data connection for f.bin.");
    EXPECT_EQ(readN(data, 2048).size(), 2048u);
    ASSERT_TRUE(hooks_.waitFor("[1] retrsent 0"));
    EXPECT_TRUE(quietFor(data, 200));
    // Session state is read inside onLoop so that it is taken on the server's loop and does not
    // race with the transfer.
    auto state = onLoop([this] {
        TFtpCtrlSocket* s = session(1);
        return std::make_pair(s->ChunkSent(), s->XferBytes);
    });
    EXPECT_TRUE(state.first);
    EXPECT_EQ(state.second, 2048);
    // Two releases are posted back to back, yet only one more 2048-byte block may arrive before
    // the link goes quiet again.
    onLoop([this] {
        server_->PostSendNextChunk(*session(1), *session(1)->DataConn);
        // A second release before that block has left sends nothing more.
        server_->PostSendNextChunk(*session(1), *session(1)->DataConn);
        return 0;
    });
    EXPECT_EQ(readN(data, 2048).size(), 2048u);
    EXPECT_TRUE(quietFor(data, 200));
    // Turning autoRelease_ back on lets a single release drain the rest: 10000 minus the two
    // 2048-byte blocks already read leaves 5904 bytes.
    autoRelease_ = true;
    onLoop([this] {
        server_->PostSendNextChunk(*session(1), *session(1)->DataConn);
        return 0;
    });
    EXPECT_EQ(readAll(data).size(), 10000u - 4096u);
    ::close(data);
    EXPECT_EQ(c.readReply(), "226 File sent ok");
}

// A block that fails to leave ends the download with one final reply, and the session goes on.
TEST_F(FtpTransfer, SendFailureEndsTheDownloadWithOneReply) {
    // Throwing from OnRetrDataSent makes the block count as failed; the exception text, followed
    // by a period, becomes the 426 reply.
    onLoop([this] {
        server_->OnRetrDataSent = [](TFtpServer&, TFtpCtrlSocket&, platform::AsyncSocket&, int) {
            throw FtpServerException("Send: error #10054");
        };
        return 0;
    });
    home_.write("f.bin", std::string(10000, 'f'));
    FtpClient c = loggedIn();
    int data = passiveData(c);
    EXPECT_EQ(c.command("RETR f.bin"), "150 Opening data connection for f.bin.");
    EXPECT_EQ(c.readReply(), "426 Connection closed; Send: error #10054.");
    ASSERT_TRUE(hooks_.waitFor("[1] retrclosed 0"));
    // No second reply may follow the 426, and the session must no longer count a transfer in
    // progress.
    EXPECT_TRUE(c.quiet(300));
    EXPECT_FALSE(onLoop([this] { return session(1)->TransferInProgress(); }));
    ::close(data);
    // NOOP still getting a 200 shows the control session survived the failed download.
    EXPECT_EQ(c.command("NOOP").substr(0, 4), "200 ");
}

// The owner marks the upload aborted, sets XferError and closes the data connection, so the reply
// is a 426 carrying that text and the received block is never written to the file.
TEST_F(FtpTransfer, OwnerStoppingAnUploadEndsItAborted) {
    onLoop([this] {
        server_->OnStorDataAvailable = [](TFtpServer&, TFtpCtrlSocket& c, platform::AsyncSocket& d,
                                          char*, int, int) {
            c.TransferAborted = true;
            c.XferError = "Maxium quota exceeded. Transfer aborted";
            d.Close();
        };
        return 0;
    });
    home_.write("keep.bin", "original");
    FtpClient c = loggedIn();
    int data = passiveData(c);
    EXPECT_EQ(c.command("STOR keep.bin"), "150 Opening data connection for keep.bin.");
    ::send(data, "new", 3, 0);
    EXPECT_EQ(c.readReply(), "426 Connection closed; Maxium quota exceeded. Transfer aborted.");
    ::close(data);
    EXPECT_EQ(home_.read("keep.bin"), "original");  // the block was dropped, nothing reopened

    // An owner that only closes the connection does not get a success either.
    onLoop([this] {
        server_->OnStorDataAvailable = [](TFtpServer&, TFtpCtrlSocket&, platform::AsyncSocket& d,
                                          char*, int, int) { d.Close(); };
        return 0;
    });
    // A fresh passive connection is needed because the first one was closed by the hook.
    data = passiveData(c);
    EXPECT_EQ(c.command("STOR keep.bin"), "150 Opening data connection for keep.bin.");
    ::send(data, "new", 3, 0);
    // Without an XferError the server falls back to its own wording, but it still ends in 426
    // rather than 226.
    EXPECT_EQ(c.readReply(), "426 Connection closed; Transfer aborted by the server.");
    ::close(data);
    EXPECT_EQ(home_.read("keep.bin"), "original");
}

// Shutting down the control socket ends the session mid-upload; the transfer must be closed first,
// reported as storclosed with 10057, and only then is disconnect raised.
TEST_F(FtpTransfer, SessionEndDuringUploadClosesTheTransferFirst) {
    FtpClient c = loggedIn();
    int data = passiveData(c);
    EXPECT_EQ(c.command("STOR part.bin"), "150 Opening data connection for part.bin.");
    ::send(data, "abc", 3, 0);
    ASSERT_TRUE(hooks_.waitFor("[1] stordata 3"));
    ::shutdown(c.fd(), SHUT_RDWR);
    ASSERT_TRUE(hooks_.waitFor("[1] disconnect"));
    auto tail = hooksFrom("stordata 3");
    EXPECT_EQ(tail, (std::vector<std::string>{"[1] stordata 3", "[1] storclosed 10057",
                                              "[1] disconnect"}));
    ::close(data);
    // Bytes already received stay on disk even though the upload never finished.
    EXPECT_EQ(home_.read("part.bin"), "abc");
    // The file is no longer held for writing.
    EXPECT_TRUE(onLoop([this] { return server_->FilesBeingWritten.empty(); }));
}

TEST_F(FtpTransfer, PassiveConnectionFromAnotherAddressIsRefused) {
    home_.write("f", "secret");
    FtpClient c = loggedIn();
    int port = pasvPort(c.command("PASV"));
    EXPECT_EQ(c.command("RETR f"), "150 Opening data connection for f.");
    int stranger = connectFrom("127.0.0.2", port);
    ASSERT_GE(stranger, 0);
    EXPECT_EQ(readAll(stranger), "");  // hung up on, nothing sent
    ::close(stranger);
    int data = connectFrom("127.0.0.1", port);
    EXPECT_EQ(readAll(data), "secret");
    ::close(data);
    EXPECT_EQ(c.readReply(), "226 File sent ok");
}

TEST_F(FtpTransfer, PasvAddressRules) {
    // A client on 127.0.0.1 is always told 127,0,0,1; others get PasvIpAddr, read decimal.
    onLoop([this] {
        server_->PasvIpAddr = "010.001.002.003";
        return 0;
    });
    FtpClient local = loggedIn();
    EXPECT_EQ(local.command("PASV").rfind("227 Entering Passive Mode (127,0,0,1,", 0), 0u);

    int fd = connectFrom("127.0.0.2", port_);
    ASSERT_GE(fd, 0);
    auto line = [fd] {
        std::string got;
        char ch;
        // Reading one byte at a time stops exactly at the LF, so no part of the next reply is
        // consumed.
        while (::recv(fd, &ch, 1, 0) == 1 && ch != '\n')
            got += ch;
        if (!got.empty() && got.back() == '\r')
            got.pop_back();
        return got;
    };
    auto say = [fd, &line](const std::string& text) {
        std::string l = text + "\r\n";
        ::send(fd, l.data(), l.size(), 0);
        return line();
    };
    // The greeting is expected to be the bare code 220 with no text.
    EXPECT_EQ(line(), "220");
    EXPECT_EQ(say(std::string("USER ") + kUser).substr(0, 3), "331");
    EXPECT_EQ(say(std::string("PASS ") + kPass).substr(0, 3), "230");
    EXPECT_EQ(say("PASV").rfind("227 Entering Passive Mode (10,1,2,3,", 0), 0u);
    onLoop([this] {
        // An address with only three parts is refused, and the PASV command answers 500 with the
        // exception text.
        server_->PasvIpAddr = "10.1.2";
        return 0;
    });
    EXPECT_EQ(say("PASV"), "500 PASV exception: 'Invalid PASV IP Address'.");
    ::close(fd);
}

TEST_F(FtpTransfer, RangeSettersRefuseWhileAPortIsHeld) {
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ::bind(probe, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&sa), &len);
    const int port = ntohs(sa.sin_port);
    ::close(probe);
    // A range of one port means every PASV of this session must come back to the same port.
    onLoop([this, port] {
        server_->SetPasvPortRangeStart(port);
        server_->SetPasvPortRangeSize(1);
        return 0;
    });
    FtpClient c = loggedIn();
    EXPECT_EQ(pasvPort(c.command("PASV")), port);
    EXPECT_EQ(pasvPort(c.command("PASV")), port);  // a full range reuses the session's own port
    // The setter runs on the server loop; the result is either the exception text or "ok".
    auto attempt = [this](int start) {
        return onLoop([this, start] {
            try {
                server_->SetPasvPortRangeStart(start);
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
            return std::string("ok");
        });
    };
    // While the session still holds the port, changing the range start is refused.
    EXPECT_EQ(attempt(1), "Unable to change PasvPortRangeStart when port is in use.");
    c.command("QUIT");
    ASSERT_TRUE(hooks_.waitFor("[1] disconnect"));
    // Once the session has ended and its port is released, the same change is accepted.
    EXPECT_EQ(attempt(1), "ok");
}

// A passive port stays listening between transfers (listening anew would walk every earlier
// connection still in TIME_WAIT on it). PASV names the same port as before; a connection
// that came while no transfer waited for one is dropped, never served; a stopped server
// holds no port.
TEST_F(FtpTransfer, AKeptPassivePortServesOnlyTheNextPasv) {
    const int port = freePort();
    onLoop([this, port] {
        server_->SetPasvPortRangeStart(port);
        // A range of three ports starts at a port that was free a moment ago, and the first PASV
        // takes its first port.
        server_->SetPasvPortRangeSize(3);
        return 0;
    });
    home_.write("f", "first");
    home_.write("g", "second");
    FtpClient c = loggedIn();
    EXPECT_EQ(pasvPort(c.command("PASV")), port);
    int data = connectFrom("127.0.0.1", port);
    EXPECT_EQ(c.command("RETR f"), "150 Opening data connection for f.");
    EXPECT_EQ(readAll(data), "first");
    ::close(data);
    EXPECT_EQ(c.readReply(), "226 File sent ok");

    // This connection arrives while no transfer waits for one; if the connect fails, the checks on
    // it below are skipped.
    const int early = connectFrom("127.0.0.1", port);            // nobody asked for it
    // The pause gives the early connection time to sit in the server's accept queue before the
    // next PASV.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // queued on the server's side
    EXPECT_EQ(pasvPort(c.command("PASV")), port);
    data = connectFrom("127.0.0.1", port);
    EXPECT_EQ(c.command("RETR g"), "150 Opening data connection for g.");
    EXPECT_EQ(readAll(data), "second");
    ::close(data);
    EXPECT_EQ(c.readReply(), "226 File sent ok");
    if (early >= 0) {
        // The early connection is closed without any data, so the file went to the connection made
        // after PASV.
        EXPECT_EQ(readAll(early), "");
        ::close(early);
    }

    onLoop([this] {
        // After StopListening the port must be free for a new listener, so no listening socket
        // from the range remains.
        server_->StopListening();
        return 0;
    });
    EXPECT_TRUE(canListenOn(port));
}

}  // namespace
