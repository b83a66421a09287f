/*
 * Records every server hook into a thread-safe log and runs a TFtpServer on its own loop thread
 * for the engine tests. HookLog appends under a mutex and wakes all waiters, so a test thread can
 * block in waitFor until the loop thread has logged a given entry. SetUp builds the server,
 * installs the recorders, listens on a free port and only then starts the loop thread. TearDown
 * destroys the server on that thread before quitting the loop and joining it. Entries carry the
 * session id, e.g. "[1] command NOOP ".
 */
#include "support/EngineFixture.h"

#include <algorithm>
#include <chrono>

namespace enginetest {

using engine::TFtpCtrlSocket;
using engine::TFtpServer;
using engine::TFtpString;

// ---- HookLog ----

void HookLog::add(std::string entry) {
    {
        std::lock_guard<std::mutex> lock(m_);
        entries_.push_back(std::move(entry));
    }
    // Notified after the lock is released, so woken waiters can take the mutex at once; all
    // waiters are woken because each may be looking for different text.
    cv_.notify_all();
}

std::vector<std::string> HookLog::entries() const {
    std::lock_guard<std::mutex> lock(m_);
    // A copy, so the caller can iterate while the loop thread keeps appending.
    return entries_;
}

void HookLog::clear() {
    std::lock_guard<std::mutex> lock(m_);
    // No notification: waiters recheck only on a later add or when their time runs out.
    entries_.clear();
}

bool HookLog::waitFor(const std::string& text, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_);
    // The predicate runs before any wait, so text already logged returns true at once; matches
    // compare whole entries, and false means the timeout passed without one.
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::find(entries_.begin(), entries_.end(), text) != entries_.end();
    });
}

// ---- EngineFixture ----

void EngineFixture::SetUp() {
    // The drive form with a trailing backslash, which OnAuthenticate hands out as the home
    // directory.
    homeDrive_ = "C:" + engine::SlashesToBackslashes(home_.path()) + "\\";
    server_ = std::make_unique<TFtpServer>(loop_);
    server_->Addr = "127.0.0.1";
    // Port "0" lets the system choose a free port; ListenPort then reports the real one.
    server_->Port = "0";
    // Recorders are in place before the server listens, so no later hook call goes unlogged.
    installRecorders();
    server_->StartListening();
    port_ = server_->ListenPort();
    // A failed assertion leaves SetUp before the thread starts; TearDown then sees an unjoinable
    // thread and does nothing.
    ASSERT_NE(port_, 0);
    thread_ = std::thread([this] { loop_.run(); });
}

void EngineFixture::TearDown() {
    if (!thread_.joinable())
        return;
    // The server is destroyed on the loop thread, and onLoop blocks until that reset has finished,
    // before quit is posted.
    onLoop([this] {
        server_.reset();
        return 0;
    });
    // Posted, so quit runs after anything already queued on the loop.
    loop_.post([this] { loop_.quit(); });
    thread_.join();
}

FtpClient EngineFixture::loggedIn() {
    FtpClient c = connect();
    // EXPECT rather than ASSERT: the client is still returned when a reply differs.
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
    // For SessionId 3 this yields the prefix "[3] ".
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
    // Captures this to reach homeDrive_; accepts only kUser with kPass and gives a successful
    // login the test's home directory.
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
    // Each hook made here logs "<name> <path>" and leaves the bool as the engine passed it.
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
    s.OnDeleted = [&h, id](TFtpServer&, TFtpCtrlSocket& c, const TFtpString& p, int64_t size) {
        h.add(id(c) + "deleted " + p + " " + std::to_string(size));
    };
    s.OnGetProcessing = [&h, id](TFtpServer&, TFtpCtrlSocket& c, bool&) {
        h.add(id(c) + "getprocessing");
    };
    s.OnGetUniqueFileName = [&h, id](TFtpServer&, TFtpCtrlSocket& c, TFtpString&) {
        h.add(id(c) + "uniquename");
    };
    // Data hooks log the error argument, e.g. "[1] retrclosed 0".
    auto data = [&h, id](const char* name) {
        return [&h, id, name](TFtpServer&, TFtpCtrlSocket& c, platform::AsyncSocket&, int e) {
            h.add(id(c) + name + " " + std::to_string(e));
        };
    };
    s.OnStorSessionConnected = data("storconnected");
    s.OnStorSessionClosed = data("storclosed");
    s.OnRetrSessionConnected = data("retrconnected");
    s.OnRetrSessionClosed = data("retrclosed");
    s.OnRetrDataSent = data("retrsent");
    // Only the length of each received chunk is logged, never its bytes.
    s.OnStorDataAvailable = [&h, id](TFtpServer&, TFtpCtrlSocket& c, platform::AsyncSocket&, char*,
                                     int len,
                                     int) { h.add(id(c) + "stordata " + std::to_string(len)); };
}

}  // namespace enginetest
