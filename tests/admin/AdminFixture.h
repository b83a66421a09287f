// Users-online tests on the real engine: the engine fixture's server and clients, plus the
// owner's tables (online rows added at login and removed at disconnect, as the owner does),
// bans.dat and the statistics tree in a temporary folder, all on a fixed clock.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "admin/SpyWindows.h"
#include "admin/UsersOnline.h"
#include "config/StatTree.h"
#include "platform/IniFile.h"
#include "policy/BanTable.h"
#include "policy/OnlineTable.h"
#include "support/EngineFixture.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

namespace admintest {

constexpr std::time_t kNow = 1767268245;  // 2026-01-01 11:50:45 (TZ=UTC in tests)
constexpr const char* kNowText = "2026-01-01 11:50:45";

class AdminFixture : public enginetest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        onLoop([this] {
            auto authenticate = server_->OnAuthenticate;
            server_->OnAuthenticate = [this, authenticate](
                                          engine::TFtpServer& s, engine::TFtpCtrlSocket& c,
                                          const engine::TFtpString& user,
                                          const engine::TFtpString& pass, bool& ok) {
                authenticate(s, c, user, pass, ok);
                if (ok)
                    online_.addOnlineRow(c.SessionId, user, c.GetPeerAddr(), 0);
            };
            auto disconnect = server_->OnClientDisconnect;
            server_->OnClientDisconnect = [this, disconnect](engine::TFtpServer& s,
                                                             engine::TFtpCtrlSocket& c, int e) {
                online_.removeOnlineRow(c.SessionId);
                disconnect(s, c, e);
            };
            bans_.RecordLastBan = [this](const std::string& t) { lastBans_.push_back(t); };
            ops_ = std::make_unique<admin::UsersOnline>(*server_, online_, bans_, stats_, clock_);
            return 0;
        });
    }

    void TearDown() override {
        onLoop([this] {
            ops_.reset();
            return 0;
        });
        EngineFixture::TearDown();
    }

    // Logs in `count` clients (sessions 1 .. count).
    std::vector<enginetest::FtpClient> logins(int count) {
        std::vector<enginetest::FtpClient> clients;
        for (int i = 0; i < count; ++i)
            clients.push_back(loggedIn());
        return clients;
    }

    // QUIT, and wait until the server has ended the session.
    void leave(enginetest::FtpClient& client, engine::SessionIdType id) {
        EXPECT_EQ(client.command("QUIT"), "221 Goodbye.");
        EXPECT_TRUE(hooks_.waitFor("[" + std::to_string(id) + "] disconnect"));
    }

    // The session still answers: it was not closed.
    static bool answers(enginetest::FtpClient& client) {
        return client.command("NOOP").rfind("200 ", 0) == 0;
    }

    size_t disconnects(engine::SessionIdType id) const {
        size_t n = 0;
        for (const auto& e : hooks_.entries())
            n += e == "[" + std::to_string(id) + "] disconnect";
        return n;
    }

    std::vector<policy::BanRow> banRows() {
        return onLoop([this] { return bans_.rows(); });
    }

    testsupport::TempDir data_;
    testsupport::ManualClock clock_{kNow};
    policy::OnlineTable online_;
    policy::BanTable bans_{data_.file("bans.dat"), clock_};
    config::StatTree stats_{data_.path(), clock_};
    std::vector<std::string> lastBans_;
    std::unique_ptr<admin::UsersOnline> ops_;
};

}  // namespace admintest
