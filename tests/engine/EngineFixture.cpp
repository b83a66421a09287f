/*
 * A blocking loopback FTP client for tests, a thread-safe log of server hooks, and a fixture that
 * runs the engine on its own event-loop thread. FtpClient keeps received bytes in buf_; fill
 * appends to it and marks closed_ on end of stream, readLine cuts lines out of it, and readReply
 * joins multi-line replies. Every hook the fixture installs adds a text entry to HookLog, which
 * test threads read or wait on. SetUp installs the recorders before StartListening and only then
 * starts the loop thread; TearDown destroys the server on that thread before quitting the loop.
 */
#include "engine/EngineFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace enginetest {

using engine::TFtpCtrlSocket;
using engine::TFtpServer;
using engine::TFtpString;

// ---- FtpClient ----

FtpClient::FtpClient(int port, int rcvBuf) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        throw std::runtime_error("socket failed");
    // Set before connect; a small receive buffer lets a test that stops reading stall the server's
    // sends quickly.
    if (rcvBuf > 0)
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvBuf, sizeof rcvBuf);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A throwing constructor runs no destructor, so the socket is closed here by hand.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) {
        ::close(fd_);
        throw std::runtime_error("connect failed");
    }
}

// The moved-from client is left with fd_ -1, so its destructor closes nothing.
FtpClient::FtpClient(FtpClient&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), closed_(o.closed_), buf_(std::move(o.buf_)) {}

FtpClient::~FtpClient() {
    if (fd_ >= 0)
        ::close(fd_);
}

void FtpClient::sendRaw(std::string_view bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the test process.
        ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0)
            return;  // the server has gone; reads will tell
        off += static_cast<size_t>(n);
    }
}

bool FtpClient::fill(int timeoutMs) {
    if (closed_)
        return false;
    pollfd p{fd_, POLLIN, 0};
    // A time-out or poll error returns false without setting closed_, so a later call can still
    // read.
    if (::poll(&p, 1, timeoutMs) <= 0)
        return false;
    char tmp[4096];
    ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
    // Zero means the peer closed and a negative value an error; both set closed_, which stays set
    // and makes every later fill return false.
    if (n <= 0) {
        closed_ = true;
        return false;
    }
    buf_.append(tmp, static_cast<size_t>(n));
    return true;
}

std::string FtpClient::readLine(int timeoutMs) {
    // One deadline for the whole call, so a line arriving in several pieces still waits at most
    // timeoutMs in total.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        size_t lf = buf_.find('\n');
        if (lf != std::string::npos) {
            std::string line = buf_.substr(0, lf);
            buf_.erase(0, lf + 1);
            // Both CRLF and bare LF endings are accepted.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0 || !fill(static_cast<int>(left)))
            return closed_ ? "<closed>" : "<timeout>";
    }
}

std::string FtpClient::readReply(int timeoutMs) {
    std::string first = readLine(timeoutMs);
    // A reply whose fourth character is '-' continues until a line starting with the same code and
    // a space; "211-a", " b", "211 c" returns those three lines joined by '\n'. Each line gets its
    // own timeout.
    if (first.size() < 4 || first[3] != '-')
        return first;
    std::string reply = first;
    const std::string end = first.substr(0, 3) + " ";
    for (;;) {
        std::string line = readLine(timeoutMs);
        reply += "\n" + line;
        if (line.rfind(end, 0) == 0 || line == "<closed>" || line == "<timeout>")
            return reply;
    }
}

bool FtpClient::expectClosed(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!closed_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0)
            return false;
        // Anything that arrives is thrown away; only the end of stream matters here.
        fill(static_cast<int>(left));
        buf_.clear();
    }
    return true;
}

bool FtpClient::quiet(int waitMs) {
    // Unread buffered bytes already count as not quiet; otherwise poll also reports POLLIN on end
    // of stream, so a closed peer is not quiet either.
    if (!buf_.empty())
        return false;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, waitMs) == 0;
}

// ---- HookLog ----

void HookLog::add(std::string entry) {
    {
        // The lock is released before notify_all, so woken waiters do not block on it at once.
        std::lock_guard<std::mutex> lock(m_);
        entries_.push_back(std::move(entry));
    }
    cv_.notify_all();
}

std::vector<std::string> HookLog::entries() const {
    std::lock_guard<std::mutex> lock(m_);
    // A copy, so the caller can look at it while the loop thread keeps adding.
    return entries_;
}

void HookLog::clear() {
    std::lock_guard<std::mutex> lock(m_);
    entries_.clear();
}

bool HookLog::waitFor(const std::string& text, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_);
    // Matches a whole entry exactly; entries added before the call count too, until clear. The
    // predicate is rechecked on every wake.
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::find(entries_.begin(), entries_.end(), text) != entries_.end();
    });
}

// ---- EngineFixture ----

void EngineFixture::SetUp() {
    homeDrive_ = "C:" + engine::SlashesToBackslashes(home_.path()) + "\\";
    server_ = std::make_unique<TFtpServer>(loop_);
    server_->Addr = "127.0.0.1";
    // Port 0 lets the system pick a free port; ListenPort reads back the one chosen.
    server_->Port = "0";
    // Hooks go in before the server listens, so no event goes unrecorded.
    installRecorders();
    server_->StartListening();
    port_ = server_->ListenPort();
    ASSERT_NE(port_, 0);
    // From here on the server belongs to the loop thread; tests reach it through onLoop.
    thread_ = std::thread([this] { loop_.run(); });
}

void EngineFixture::TearDown() {
    // The thread is missing when SetUp stopped early, for example on the port assertion.
    if (!thread_.joinable())
        return;
    onLoop([this] {
        // Destroyed on the loop thread so its sockets are closed where the loop uses them, while
        // the loop still runs.
        server_.reset();
        return 0;
    });
    // quit is posted so that it runs on the loop thread, after work already queued.
    loop_.post([this] { loop_.quit(); });
    thread_.join();
}

FtpClient EngineFixture::loggedIn() {
    FtpClient c = connect();
    // No Banner is set here, so the greeting is the bare code.
    EXPECT_EQ(c.readReply(), "220");
    EXPECT_EQ(c.command(std::string("USER ") + kUser),
              std::string("331 Password required for ") + kUser + ".");
    EXPECT_EQ(c.command(std::string("PASS ") + kPass),
              std::string("230 User ") + kUser + " logged in.");
    return c;
}

void EngineFixture::installRecorders() {
    TFtpServer& s = *server_;
    HookLog& h = hooks_;
    // Prefixes entries with the session id, giving entries such as "[1] stordata 10" that tests
    // wait for.
    auto id = [](TFtpCtrlSocket& c) { return "[" + std::to_string(c.SessionId) + "] "; };
    s.OnStart = [&h](TFtpServer&) { h.add("start"); };
    s.OnStop = [&h](TFtpServer&) { h.add("stop"); };
    s.OnClientConnect = [&h, id](TFtpServer&, TFtpCtrlSocket& c, int) { h.add(id(c) + "connect"); };
    s.OnClientDisconnect = [&h, id](TFtpServer&, TFtpCtrlSocket& c, int) {
        h.add(id(c) + "disconnect");
    };
    s.OnClientCommand = [&h, id](TFtpServer&, TFtpCtrlSocket& c, TFtpString& k, TFtpString& p,
                                 TFtpString&) { h.add(id(c) + "command " + k + " " + p); };
    s.OnAnswerToClient = [&h, id](TFtpServer&, TFtpCtrlSocket& c, TFtpString& a) {
        h.add(id(c) + "answer " + a);
    };
    // Captures this instead of h because it also needs homeDrive_.
    s.OnAuthenticate = [this, id](TFtpServer&, TFtpCtrlSocket& c, const TFtpString& user,
                                  const TFtpString& pass, bool& ok) {
        hooks_.add(id(c) + "authenticate " + user);
        ok = user == kUser && pass == kPass;
        if (ok)
            c.HomeDirectory = homeDrive_;
    };
    s.OnChangeDirectory = [&h, id](TFtpServer&, TFtpCtrlSocket& c, TFtpString& d, bool&) {
        h.add(id(c) + "changedir " + d);
    };
    s.OnMakeDirectory = [&h, id](TFtpServer&, TFtpCtrlSocket& c, TFtpString& d, bool&) {
        h.add(id(c) + "makedir " + d);
    };
    s.OnBuildDirectory = [&h, id](TFtpServer&, TFtpCtrlSocket& c, TFtpString& d, bool) {
        h.add(id(c) + "builddir " + d);
    };
    s.OnAlterDirectory = [&h, id](TFtpServer&, TFtpCtrlSocket& c, TFtpString& d, bool) {
        h.add(id(c) + "alterdir " + d);
    };
    s.OnBuildFilePath = [&h, id](TFtpServer&, TFtpCtrlSocket& c, const TFtpString&,
                                 const TFtpString& f,
                                 TFtpString&) { h.add(id(c) + "buildpath " + f); };
    // Builds one recorder per hook; name points to a string literal, so capturing the pointer is
    // enough.
    auto validate = [&h, id](const char* name) {
        return [&h, id, name](TFtpServer&, TFtpCtrlSocket& c, TFtpString& p, bool&) {
            h.add(id(c) + name + " " + p);
        };
    };
    s.OnValidateGet = validate("get");
    s.OnValidatePut = validate("put");
    s.OnValidateSize = validate("size");
    s.OnValidateDele = validate("dele");
    s.OnValidateRmd = validate("rmd");
    s.OnValidateRnFr = validate("rnfr");
    s.OnValidateRnTo = validate("rnto");
    s.OnGetProcessing = [&h, id](TFtpServer&, TFtpCtrlSocket& c, bool&) {
        h.add(id(c) + "getprocessing");
    };
    s.OnGetUniqueFileName = [&h, id](TFtpServer&, TFtpCtrlSocket& c, TFtpString&) {
        h.add(id(c) + "uniquename");
    };
    auto data = [&h, id](const char* name) {
        // e is the engine's int argument, logged as is, as in "[1] retrclosed 0".
        return [&h, id, name](TFtpServer&, TFtpCtrlSocket& c, platform::AsyncSocket&, int e) {
            h.add(id(c) + name + " " + std::to_string(e));
        };
    };
    s.OnStorSessionConnected = data("storconnected");
    s.OnStorSessionClosed = data("storclosed");
    s.OnRetrSessionConnected = data("retrconnected");
    s.OnRetrSessionClosed = data("retrclosed");
    // Here it only records; ftp_test_server's hook calls PostSendNextChunk instead.
    s.OnRetrDataSent = data("retrsent");
    s.OnStorDataAvailable = [&h, id](TFtpServer&, TFtpCtrlSocket& c, platform::AsyncSocket&, char*,
                                     int len,
                                     int) { h.add(id(c) + "stordata " + std::to_string(len)); };
}

}  // namespace enginetest
