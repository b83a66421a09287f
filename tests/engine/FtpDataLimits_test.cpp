// What a client's data connection may hold, and for how long: a data connection that moves no
// byte for the data time-out is ended and lets its file, its lock and its port go; a listing is
// made as it is sent, so a client that does not read holds a bounded part of it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>
#include <set>

#include "TransferFixture.h"
#include "engine/FtpSrvStream.h"

using namespace engine;
using namespace enginetest;

namespace {

constexpr const char* kTimedOut = "426 Connection closed; Data connection timed out.";

class DataTimeout : public TransferFixture {
protected:
    static constexpr int64_t kTimeoutMs = 400;

    void SetUp() override {
        TransferFixture::SetUp();
        setTimeout(kTimeoutMs);
    }
    void setTimeout(int64_t ms) {
        onLoop([this, ms] {
            server_->DataTimeoutMs = ms;
            return 0;
        });
    }

    struct Ended {
        bool idle;           // no transfer recorded
        bool streamClosed;   // the file (or listing) let go
        bool dataClosed;     // no listener, no connection
        bool nothingLocked;  // no file held for writing
    };
    Ended ended(SessionIdType id = 1) {
        return onLoop([this, id] {
            TFtpCtrlSocket* s = session(id);
            return Ended{s->XferKind() == ftpcmdNone, !s->XferStream,
                         s->DataConn->State() == platform::wsClosed,
                         server_->FilesBeingWritten.empty()};
        });
    }
    void expectEnded(SessionIdType id = 1) {
        Ended e = ended(id);
        EXPECT_TRUE(e.idle);
        EXPECT_TRUE(e.streamClosed);
        EXPECT_TRUE(e.dataClosed);
        EXPECT_TRUE(e.nothingLocked);
    }
    // Until f() holds on the loop (polled for at most 5 s).
    template <class F>
    bool waitUntil(F f) {
        for (int i = 0; i < 1000; ++i) {
            if (onLoop(f))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void makeFile(const std::string& name, uintmax_t size) {
        home_.write(name, "");
        std::filesystem::resize_file(home_.file(name), size);
    }
};

TEST_F(DataTimeout, StalledUploadEndsWith426AndLetsTheNameGo) {
    setTimeout(1500);  // long enough to show the lock held before the time-out
    FtpClient c = loggedIn();
    int data = passiveData(c);
    EXPECT_EQ(c.command("STOR f.bin"), "150 Opening data connection for f.bin.");
    ::send(data, "0123456789", 10, 0);
    ASSERT_TRUE(hooks_.waitFor("[1] stordata 10"));

    // While the stalled upload holds the file, nobody else can write it.
    FtpClient other = loggedIn();
    int d2 = passiveData(other);
    EXPECT_EQ(other.command("STOR f.bin"), "150 Opening data connection for f.bin.");
    ::send(d2, "x", 1, 0);
    EXPECT_EQ(other.readReply().rfind("426 Connection closed; File ", 0), 0u);
    ::close(d2);

    EXPECT_EQ(c.readReply(3000), kTimedOut);
    EXPECT_EQ(readAll(data, 1000), "");  // the connection is gone
    ::close(data);
    expectEnded();
    EXPECT_EQ(home_.read("f.bin"), "0123456789");

    d2 = passiveData(other);
    EXPECT_EQ(other.command("STOR f.bin"), "150 Opening data connection for f.bin.");
    ::send(d2, "new", 3, 0);
    ::close(d2);
    EXPECT_EQ(other.readReply(), "226 File received ok");
    EXPECT_EQ(home_.read("f.bin"), "new");
    // The session itself goes on.
    EXPECT_EQ(c.command("NOOP").substr(0, 4), "200 ");
}

TEST_F(DataTimeout, DownloadToAClientThatNeverReadsEndsWith426) {
    const uintmax_t size = 64u << 20;
    makeFile("big.bin", size);
    FtpClient c = loggedIn();
    int data = passiveData(c, "127.0.0.1", 4096);
    EXPECT_EQ(c.command("RETR big.bin"), "150 Opening data connection for big.bin.");
    EXPECT_EQ(c.readReply(5000), kTimedOut);
    ASSERT_TRUE(hooks_.waitFor("[1] retrclosed 0"));
    EXPECT_TRUE(c.quiet(300));  // one final reply, nothing after it
    expectEnded();
    EXPECT_LT(onLoop([this] { return session(1)->XferBytes; }), static_cast<int64_t>(size / 8));
    ::close(data);
    EXPECT_EQ(c.command("NOOP").substr(0, 4), "200 ");
}

// Waits that no byte ever ends: each is given up after the time-out, with a 426 reply when a
// transfer command was waiting and silently otherwise.
class WaitTest;

struct WaitCase {
    const char* label;
    const char* reply;  // the reply that ends it, or nullptr for none
    // Sets up the wait for logged-in c; returns a socket of the client's to close at the end.
    int (*start)(WaitTest& fx, FtpClient& c);
};

void PrintTo(const WaitCase& w, std::ostream* os) {
    *os << w.label;
}

class WaitTest : public DataTimeout, public ::testing::WithParamInterface<WaitCase> {
public:
    using DataTimeout::waitUntil;
    using TransferFixture::passiveData;
    using TransferFixture::session;
    using TransferFixture::waitAccepted;
};

class DataWait : public WaitTest {};

// A listener whose queue is full: a connection to it never completes.
int fullListener(int& port, int& filler) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(fd, 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
    filler = connectFrom("127.0.0.1", port);
    return fd;
}

const WaitCase kWaits[] = {
    {"passive listener nobody connects to", nullptr,
     [](WaitTest&, FtpClient& c) {
         EXPECT_GT(pasvPort(c.command("PASV")), 0);
         return -1;
     }},
    {"transfer waiting for its passive connection", kTimedOut,
     [](WaitTest&, FtpClient& c) {
         EXPECT_GT(pasvPort(c.command("PASV")), 0);
         EXPECT_EQ(c.command("STOR w.bin"), "150 Opening data connection for w.bin.");
         return -1;
     }},
    {"passive connection no command comes for", nullptr,
     [](WaitTest& fx, FtpClient& c) {
         int data = fx.passiveData(c);
         fx.waitAccepted();
         return data;
     }},
    {"active connection that never completes", kTimedOut,
     [](WaitTest&, FtpClient& c) {
         int port = 0, filler = -1;
         int listener = fullListener(port, filler);
         EXPECT_EQ(c.command("PORT 127,0,0,1," + std::to_string(port >> 8) + "," +
                             std::to_string(port & 255)),
                   "200 Port command successful.");
         EXPECT_EQ(c.command("STOR w.bin"), "150 Opening data connection for w.bin.");
         ::close(filler);  // it stays in the queue, which stays full: nobody accepts
         return listener;
     }},
};

TEST_P(DataWait, IsGivenUpAfterTheTimeOut) {
    const WaitCase& w = GetParam();
    onLoop([this] {
        server_->SetPasvPortRangeStart(47000);  // a port another program holds is skipped
        server_->SetPasvPortRangeSize(4);
        return 0;
    });
    FtpClient c = loggedIn();
    int held = w.start(*this, c);
    if (w.reply) {
        EXPECT_EQ(c.readReply(3000), w.reply);
    }
    ASSERT_TRUE(waitUntil([this] { return session(1)->DataConn->State() == platform::wsClosed; }));
    if (!w.reply) {
        EXPECT_TRUE(c.quiet(200));
    }
    expectEnded();
    const auto inUse = onLoop([this] { return server_->PasvPortInUse; });
    EXPECT_EQ(inUse, std::vector<uint8_t>(4, 0));
    EXPECT_FALSE(std::filesystem::exists(home_.file("w.bin")));
    if (held >= 0)
        ::close(held);
    EXPECT_EQ(c.command("NOOP").substr(0, 4), "200 ");
}

INSTANTIATE_TEST_SUITE_P(Waits, DataWait, ::testing::ValuesIn(kWaits));

TEST_F(DataTimeout, TransfersThatKeepMovingAreNotCut) {
    // Every pause is a quarter of the time-out; each transfer lasts several time-outs.
    const std::string content(48 * 1024, 'm');
    home_.write("slow.bin", content);
    FtpClient c = loggedIn();
    int data = passiveData(c, "127.0.0.1", 4096);
    EXPECT_EQ(c.command("RETR slow.bin"), "150 Opening data connection for slow.bin.");
    std::string got;
    char buf[2048];
    while (got.size() < content.size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kTimeoutMs / 4));
        pollfd p{data, POLLIN, 0};
        ASSERT_GT(::poll(&p, 1, 2000), 0) << "after " << got.size() << " bytes";
        ssize_t n = ::recv(data, buf, sizeof buf, 0);
        ASSERT_GT(n, 0) << "after " << got.size() << " bytes";
        got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, content);
    ::close(data);
    EXPECT_EQ(c.readReply(), "226 File sent ok");

    data = passiveData(c);
    EXPECT_EQ(c.command("STOR up.bin"), "150 Opening data connection for up.bin.");
    for (int i = 0; i < 16; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kTimeoutMs / 4));
        ASSERT_EQ(::send(data, buf, 1024, MSG_NOSIGNAL), 1024);
    }
    ::close(data);
    EXPECT_EQ(c.readReply(), "226 File received ok");
    EXPECT_EQ(std::filesystem::file_size(home_.file("up.bin")), 16u * 1024);
}

// A block the owner holds back (its pacing, a speed cap) is the server's wait, not the client's:
// the download goes on when it is released.
TEST_F(DataTimeout, ADownloadTheOwnerHoldsBackIsNotCut) {
    autoRelease_ = false;
    home_.write("held.bin", std::string(6000, 'h'));
    FtpClient c = loggedIn();
    int data = passiveData(c);
    EXPECT_EQ(c.command("RETR held.bin"), "150 Opening data connection for held.bin.");
    EXPECT_EQ(readN(data, 2048).size(), 2048u);
    EXPECT_TRUE(c.quiet(static_cast<int>(3 * kTimeoutMs)));
    autoRelease_ = true;
    onLoop([this] {
        server_->PostSendNextChunk(*session(1), *session(1)->DataConn);
        return 0;
    });
    EXPECT_EQ(readAll(data).size(), 6000u - 2048u);
    ::close(data);
    EXPECT_EQ(c.readReply(), "226 File sent ok");
}

// The session's own time-out (the owner's, per account) shortens the server's, never lengthens it.
TEST_F(DataTimeout, TheSessionsTimeOutOnlyShortensTheServers) {
    setTimeout(60000);
    FtpClient c = loggedIn();
    onLoop([this] {
        session(1)->DataTimeoutMs = kTimeoutMs;
        return 0;
    });
    int data = passiveData(c);
    EXPECT_EQ(c.command("STOR s.bin"), "150 Opening data connection for s.bin.");
    EXPECT_EQ(c.readReply(3000), kTimedOut);
    ::close(data);

    setTimeout(kTimeoutMs);
    onLoop([this] {
        session(1)->DataTimeoutMs = 60000;
        return 0;
    });
    data = passiveData(c);
    EXPECT_EQ(c.command("STOR s.bin"), "150 Opening data connection for s.bin.");
    EXPECT_EQ(c.readReply(3000), kTimedOut);
    ::close(data);
}

// An owner that ends a session for idling ends what its data connection holds first, so that a
// transfer's final reply comes before the owner's last line, whichever time-out was due first.
class OwnerTimeOut : public WaitTest {};

const WaitCase kOwnerTimeOuts[] = {
    {"upload under way", kTimedOut,
     [](WaitTest& fx, FtpClient& c) {
         int data = fx.passiveData(c);
         EXPECT_EQ(c.command("STOR f.bin"), "150 Opening data connection for f.bin.");
         ::send(data, "0123", 4, 0);
         EXPECT_TRUE(fx.waitUntil([&fx] { return fx.session(1)->DataBytesMoved == 4; }));
         return data;
     }},
    {"download waiting for its passive connection", kTimedOut,
     [](WaitTest&, FtpClient& c) {
         EXPECT_GT(pasvPort(c.command("PASV")), 0);
         EXPECT_EQ(c.command("RETR f.bin"), "150 Opening data connection for f.bin.");
         return -1;
     }},
    {"passive listener alone", nullptr,
     [](WaitTest&, FtpClient& c) {
         EXPECT_GT(pasvPort(c.command("PASV")), 0);
         return -1;
     }},
};

TEST_P(OwnerTimeOut, EndsTheTransferBeforeTheOwnersLine) {
    const WaitCase& k = GetParam();
    setTimeout(60000);  // the engine's own watch stays out of it
    home_.write("f.bin", "content");
    FtpClient c = loggedIn();
    const int data = k.start(*this, c);
    onLoop([this] {
        server_->TimeOutData(*session(1));
        session(1)->SendText("220 Session timed out\r\n");
        return 0;
    });
    if (k.reply) {
        EXPECT_EQ(c.readReply(), k.reply);
    }
    EXPECT_EQ(c.readReply(), "220 Session timed out");
    expectEnded();
    if (data >= 0)
        ::close(data);
}

INSTANTIATE_TEST_SUITE_P(Owner, OwnerTimeOut, ::testing::ValuesIn(kOwnerTimeOuts));

// ---- Listings made as they are sent ----

// A directory of many entries, made once for every listing test. Its listing is larger than
// what the kernel buffers of a loopback connection take in (4 MiB at most here), so a client
// that does not read leaves the rest with the server.
constexpr int kEntries = 20000;
constexpr size_t kNameLength = 200;
constexpr size_t kLineLength = 54 + kNameLength + 2;

class Listing : public TransferFixture {
protected:
    static std::string name(int i) {
        char head[16];
        std::snprintf(head, sizeof head, "file-%05d-", i);
        std::string n = head;
        n.resize(kNameLength - 4, 'x');
        return n + ".txt";
    }

    static void SetUpTestSuite() {
        big_ = new testsupport::TempDir;
        for (int i = 0; i < kEntries; ++i) {
            int fd = ::open((big_->path() + "/" + name(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC,
                            0644);
            ::close(fd);
        }
    }
    static void TearDownTestSuite() {
        delete big_;
        big_ = nullptr;
    }

    void SetUp() override {
        TransferFixture::SetUp();
        // As the owner runs it: no listing hook, large blocks for transfers nobody paces.
        onLoop([this] {
            server_->OnAlterDirectory = nullptr;
            server_->XferBlockSize = 64 * 1024;
            return 0;
        });
    }

    // Logged in, in the big directory.
    FtpClient inBigDirectory() {
        FtpClient c = loggedIn();
        EXPECT_EQ(c.command("CWD C:" + big_->path()).substr(0, 4), "250 ");
        return c;
    }

    // Handles this process holds open on the big directory.
    static int handlesOnDirectory() {
        int count = 0;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            if (std::filesystem::read_symlink(fd.path(), ec) == big_->path())
                ++count;
        }
        return count;
    }

    // Until the server has stopped producing bytes for a client that does not read.
    void waitStalled() {
        int64_t last = -1;
        for (int stable = 0, i = 0; stable < 4 && i < 400; ++i) {
            int64_t now = onLoop([this] { return session(1)->XferBytes; });
            stable = now == last && now > 0 ? stable + 1 : 0;
            last = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    static testsupport::TempDir* big_;
};

testsupport::TempDir* Listing::big_ = nullptr;

TEST_F(Listing, AClientThatDoesNotReadHoldsABoundedPart) {
    FtpClient c = inBigDirectory();
    int data = passiveData(c, "127.0.0.1", 4096);
    EXPECT_EQ(c.command("LIST"), "150 Opening data connection for directory list.");
    waitStalled();
    struct Held {
        bool streamed;
        size_t entriesRead, lineHeld, sendBuffer;
        int64_t produced;
    };
    Held h = onLoop([this] {
        TFtpCtrlSocket* s = session(1);
        auto* listing = dynamic_cast<TFtpListingStream*>(s->XferStream.get());
        return Held{listing != nullptr, listing ? listing->EntriesRead() : 0,
                    listing ? listing->Buffered() : 0, s->DataConn->BufferedBytes(), s->XferBytes};
    });
    ASSERT_TRUE(h.streamed);
    // What the server holds is at most a block and a line; entries are read only for the bytes
    // made ("." and ".." are shorter lines, and one line may be under way).
    EXPECT_LE(h.lineHeld, kLineLength);
    EXPECT_LE(h.sendBuffer, 64u * 1024);
    EXPECT_LE(h.entriesRead, static_cast<size_t>(h.produced) / kLineLength + 3);
    EXPECT_LT(h.produced, static_cast<int64_t>(kEntries * kLineLength));
    EXPECT_EQ(handlesOnDirectory(), 1);

    // Read now, it is the whole listing, in the directory's own order.
    const std::string listing = readAll(data);
    ::close(data);
    EXPECT_EQ(c.readReply(), "226 File sent ok");
    std::vector<std::string> names;
    for (size_t pos = 0; pos < listing.size();) {
        size_t end = listing.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        const std::string line = listing.substr(pos, end - pos);
        pos = end + 2;
        ASSERT_GT(line.size(), 54u) << line;
        names.push_back(line.substr(54));
        if (names.back()[0] != '.') {
            EXPECT_EQ(line.substr(0, 41), "-rw-rw-rw-   1 ftp      ftp            0 ") << line;
        }
    }
    std::vector<std::string> expected;
    DIR* d = ::opendir(big_->path().c_str());
    while (dirent* e = ::readdir(d))
        expected.push_back(e->d_name);
    ::closedir(d);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(handlesOnDirectory(), 0);
}

// However the listing ends, the directory is let go.
struct EndCase {
    const char* label;
    const char* reply;  // how the listing's final reply starts; nullptr: the session ends
    void (*end)(FtpClient& c, int data);
};

void PrintTo(const EndCase& e, std::ostream* os) {
    *os << e.label;
}

class ListingEnd : public Listing, public ::testing::WithParamInterface<EndCase> {};

const EndCase kEnds[] = {
    {"read to the end", "226 File sent ok",
     [](FtpClient&, int data) { EXPECT_GT(readAll(data).size(), kEntries * kLineLength); }},
    {"ABOR", "501 Cannot RETR. ABORT requested by client",
     [](FtpClient& c, int) { c.sendLine("ABOR"); }},
    {"data connection closed by the client", "501 Cannot RETR. ",
     [](FtpClient&, int data) { ::shutdown(data, SHUT_RDWR); }},
    {"data time-out", kTimedOut, [](FtpClient&, int) {}},
    {"control connection lost", nullptr, [](FtpClient& c, int) { ::shutdown(c.fd(), SHUT_RDWR); }},
};

TEST_P(ListingEnd, LetsTheDirectoryGo) {
    const EndCase& e = GetParam();
    onLoop([this] {
        server_->DataTimeoutMs = 500;
        return 0;
    });
    FtpClient c = inBigDirectory();
    int data = passiveData(c, "127.0.0.1", 4096);
    EXPECT_EQ(c.command("LIST"), "150 Opening data connection for directory list.");
    ASSERT_TRUE(hooks_.waitFor("[1] retrconnected 0"));
    EXPECT_EQ(handlesOnDirectory(), 1);
    e.end(c, data);
    if (e.reply) {
        const std::string reply = c.readReply(3000);
        EXPECT_EQ(reply.rfind(e.reply, 0), 0u) << reply;
    } else {
        ASSERT_TRUE(hooks_.waitFor("[1] disconnect"));
    }
    for (int i = 0; i < 400 && handlesOnDirectory() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(handlesOnDirectory(), 0);
    ::close(data);
}

INSTANTIATE_TEST_SUITE_P(Ends, ListingEnd, ::testing::ValuesIn(kEnds));

// The stream itself: however it is read, the same bytes, and entries read only as asked for.
TEST(ListingStream, ReadsEntriesOnlyAsAskedAndStartsAgainOnSeek) {
    testsupport::TempDir dir;
    for (int i = 0; i < 50; ++i)
        dir.write("n" + std::to_string(i), "");
    const std::string drive = "C:" + SlashesToBackslashes(dir.path()) + "\\";
    auto readWhole = [](TFtpListingStream& s, size_t piece) {
        std::string out;
        std::vector<char> buf(piece);
        while (size_t n = s.Read(buf.data(), piece))
            out.append(buf.data(), n);
        return out;
    };
    TFtpListingStream whole(drive, false);
    const std::string expected = readWhole(whole, 1 << 16);
    EXPECT_FALSE(whole.DirectoryOpen());  // let go at the end
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 52);
    for (size_t piece : {1u, 3u, 7u, 64u}) {
        TFtpListingStream s(drive, false);
        char first[5];
        ASSERT_EQ(s.Read(first, sizeof first), sizeof first);
        EXPECT_LE(s.EntriesRead(), 5u);  // no more than the bytes asked for need
        s.Seek(0);
        EXPECT_EQ(readWhole(s, piece), expected) << piece;
    }
    TFtpListingStream s(drive, true);
    EXPECT_THROW(s.Seek(10), FtpServerException);
    EXPECT_THROW(s.Write("x", 1), FtpServerException);
}

// A filter decides each entry, for names and full lines alike; an empty result says so.
TEST(ListingStream, FilterDecidesEachEntry) {
    testsupport::TempDir dir;
    dir.write("file", "x");
    dir.write(".hidden", "");
    for (const char* sub : {"keep", "skip", ".dot"})
        std::filesystem::create_directory(dir.path() + "/" + sub);
    const std::string drive = "C:" + SlashesToBackslashes(dir.path()) + "\\";
    auto lines = [](TFtpListingStream& s) {
        std::string out(1 << 16, '\0');
        out.resize(s.Read(out.data(), out.size()));
        std::vector<std::string> r;
        for (size_t pos = 0, end; (end = out.find("\r\n", pos)) != std::string::npos; pos = end + 2)
            r.push_back(out.substr(pos, end - pos));
        std::sort(r.begin(), r.end());
        return r;
    };
    std::vector<std::pair<std::string, bool>> asked;
    auto dirsNamed = [&asked](std::set<std::string> names) {
        return [&asked, names](std::string_view name, bool isDir) {
            asked.emplace_back(name, isDir);
            return isDir && names.count(std::string(name)) > 0;
        };
    };
    TFtpListingStream names(drive, false, dirsNamed({"keep", ".dot", "file"}));
    EXPECT_EQ(lines(names), (std::vector<std::string>{".dot", "keep"}));
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, bool>>{{".", true},
                                                                {"..", true},
                                                                {".dot", true},
                                                                {".hidden", false},
                                                                {"file", false},
                                                                {"keep", true},
                                                                {"skip", true}}));
    // LIST leaves hidden names out before the filter is asked.
    TFtpListingStream detailed(drive, true, dirsNamed({"keep", ".dot"}));
    const auto got = lines(detailed);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].substr(0, 1), "d");
    EXPECT_EQ(got[0].substr(54), "keep");
    TFtpListingStream none(drive, true, dirsNamed({}));
    EXPECT_EQ(lines(none), (std::vector<std::string>{drive + "*.* not found"}));
}

}  // namespace
