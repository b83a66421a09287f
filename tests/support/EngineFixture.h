// Engine tests over real loopback sockets: a TFtpServer on its own EventLoop thread with every
// hook recorded, a test owner that accepts one known account, and a blocking FTP client.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/FtpSrv.h"
#include "platform/EventLoop.h"
#include "support/FtpClient.h"
#include "support/OnLoop.h"
#include "support/TempDir.h"

namespace enginetest {

using FtpClient = testsupport::FtpClient;

// Thread-safe, ordered record of hook calls ("connect", "command NOOP x", "answer 200 ...").
class HookLog {
public:
    void add(std::string entry);
    std::vector<std::string> entries() const;
    void clear();
    // Waits until an entry equal to text is present.
    bool waitFor(const std::string& text, int timeoutMs = 5000) const;

private:
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    std::vector<std::string> entries_;
};

class EngineFixture : public ::testing::Test {
protected:
    static constexpr const char* kUser = "alice";
    static constexpr const char* kPass = "secret";

    void SetUp() override;
    void TearDown() override;

    // Runs f on the loop thread and returns its result.
    template <class F>
    auto onLoop(F f) -> decltype(f()) {
        return testsupport::onLoop(loop_, std::move(f));
    }

    FtpClient connect(int rcvBuf = 0) {
        FtpClient::Options o;
        o.rcvBuf = rcvBuf;
        return FtpClient(port_, std::move(o));
    }
    // Connects, reads the greeting and logs in as the known account.
    FtpClient loggedIn();

    // Session of the n-th accepted connection (1-based SessionId), or nullptr.
    engine::TFtpCtrlSocket* session(engine::SessionIdType id) { return server_->FindSession(id); }

    platform::EventLoop loop_;
    std::unique_ptr<engine::TFtpServer> server_;
    testsupport::TempDir home_;
    std::string homeDrive_;  // home_ in drive form: C:\tmp\...\ (with the trailing backslash)
    HookLog hooks_;
    int port_ = 0;

private:
    void installRecorders();
    std::thread thread_;
};

}  // namespace enginetest
