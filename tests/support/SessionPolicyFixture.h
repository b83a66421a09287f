// The session policy installed on a real engine over loopback: a data directory with users.dat,
// the owner's tables, logs and statistics, an injected clock, the loop on its own thread, and
// a blocking FTP client that can connect from any 127.x.y.z address.
#pragma once

// The tests' own sockets use these.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "accounts/AccountStore.h"
#include "accounts/AccountTable.h"
#include "config/NewsList.h"
#include "config/Settings.h"
#include "config/StatTree.h"
#include "config/Stats.h"
#include "engine/FtpSrv.h"
#include "logging/ActivityLog.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/IniFile.h"
#include "policy/BanTable.h"
#include "policy/HammerTable.h"
#include "policy/IdleTable.h"
#include "policy/IpAccessTable.h"
#include "policy/OnlineTable.h"
#include "policy/SessionCloser.h"
#include "policy/SessionPolicy.h"
#include "support/DataSocket.h"
#include "support/FtpClient.h"
#include "support/OnLoop.h"
#include "support/TempDir.h"

namespace policytest {

constexpr std::time_t kTenAm = 1710496800;  // 2024-03-15 10:00:00 UTC

class FakeClock final : public platform::Clock {
public:
    int64_t monotonicMs() const override { return ms; }
    std::time_t wallTime() const override { return kTenAm + (ms - kStart) / 1000; }
    static constexpr int64_t kStart = 7'000'000;
    std::atomic<int64_t> ms{kStart};
};

using Client = testsupport::FtpClient;
using testsupport::download;
using testsupport::openPassive;
using testsupport::readAll;
using testsupport::sendAll;
using testsupport::upload;

// The owner's display side: each answer and action is whatever the test sets (unset: no spy
// window is open, nothing happens).
class TestHost final : public policy::PolicyHost {
public:
    void notifyEvent(const std::string& event, const std::string& user, const std::string& address,
                     const std::string& path) override {
        if (onEvent)
            onEvent(event, user, address, path);
    }
    bool isSpyOpen(engine::SessionIdType session) const override {
        return onIsSpyOpen && onIsSpyOpen(session);
    }
    bool anySpyOpen() const override { return onAnySpyOpen && onAnySpyOpen(); }
    void openSpy(engine::TFtpCtrlSocket& client) override {
        if (onOpenSpy)
            onOpenSpy(client);
    }
    void spyLine(engine::SessionIdType session, const std::string& line) override {
        if (onSpyLine)
            onSpyLine(session, line);
    }
    void sessionsChanged() override {
        if (onSessionsChanged)
            onSessionsChanged();
    }

    std::function<void(const std::string&, const std::string&, const std::string&,
                       const std::string&)>
        onEvent;
    std::function<bool(engine::SessionIdType)> onIsSpyOpen;
    std::function<bool()> onAnySpyOpen;
    std::function<void(engine::TFtpCtrlSocket&)> onOpenSpy;
    std::function<void(engine::SessionIdType, const std::string&)> onSpyLine;
    std::function<void()> onSessionsChanged;
};

// The security page's login settings, as a test sets them.
struct LoginSettings {
    bool enforceAccounts = true;
    bool maxUsersOn = false;
    int maxUsers = 1;
    bool antiHammer = false;
    int antiHammerConnections = 5;
    int antiHammerSeconds = 30;
};

// Members are public so that tables of cases can set the fixture up.
class PolicyFixture : public ::testing::Test {
public:
    static accounts::AccountStoreOptions writeAtOnce() {
        accounts::AccountStoreOptions o;
        o.counterIntervalMs = 0;
        return o;
    }

    PolicyFixture()
        : bans(dir.file("bans.dat"), clock),
          ipAccess(dir.file("ip.dat")),
          hammer(bans, clock),
          stats(dir.path(), clock),
          statTree(dir.path(), clock),
          news(dir.path(), clock),
          logs(clock) {}

    void SetUp() override {
        homes = "C:" + engine::SlashesToBackslashes(dir.path()) + "\\home\\";
        for (const char* name : {"bob", "carol", "dave"})
            dir.write("home/" + std::string(name) + "/.keep", "");
        dir.write("outside/f.txt", "12345");
        dir.write("home/bob/f.txt", "123");
        dir.write("home/bob/sub/.keep", "");
        dir.write("users.dat", "[bob]\npassword=secret\nenable=Yes\nhomedir=" + homes +
                                   "bob\nhomedirperm=RWDAMLSK\nicon=5\n"
                                   "[Carol]\npassword=pw\nenable=yes\nhomedir=" +
                                   homes + "carol\nhomedirperm=RWDAMLSK\n" +
                                   "[dave]\npassword=pw\nenable=No\nhomedir=" + homes + "dave\n" +
                                   "[ghost]\npassword=pw\nhomedir=" + homes + "missing\n");
        accounts.load(dir.file("users.dat"));
        for (auto* log : {&logs.simple(), &logs.raw()}) {
            logging::LogSettings s;
            s.toFile = false;
            log->setSettings(s);
        }

        server = std::make_unique<engine::TFtpServer>(loop);
        server->Addr = "127.0.0.1";
        server->Port = "0";
        host.onEvent = [this](const std::string& e, const std::string& u, const std::string& a,
                              const std::string& p) {
            events.push_back(e + "|" + u + "|" + a + "|" + p);
        };
        // What the status display would show.
        host.onSessionsChanged = [this] {
            status = config::connectionsText(server->SessionCount(), settings);
        };
        sessionPolicy = std::make_unique<policy::SessionPolicy>(deps(), host);
        bans.CloseSessions = [this](const std::string& text) {
            policy::closeSessionsMatching(*server, text);
        };
        sessionPolicy->install(*server);
        // A session's end must leave no idle row behind.
        auto policyEnd = server->OnClientDisconnect;
        server->OnClientDisconnect = [this, policyEnd](engine::TFtpServer& s,
                                                       engine::TFtpCtrlSocket& c, int e) {
            policyEnd(s, c, e);
            if (!idle.find(c.SessionId))
                idleRemoved.push_back(c.SessionId);
        };
        server->StartListening();
        port = server->ListenPort();
        ASSERT_NE(port, 0);
        thread = std::thread([this] { loop.run(); });
    }

    void TearDown() override {
        if (!thread.joinable())
            return;
        onLoop([this] {
            server.reset();
            return 0;
        });
        loop.post([this] { loop.quit(); });
        thread.join();
    }

    // Runs f on the loop thread and returns its result.
    template <class F>
    auto onLoop(F f) -> decltype(f()) {
        return testsupport::onLoop(loop, std::move(f));
    }

    policy::PolicyDeps deps() {
        return policy::PolicyDeps{accounts, users,    online, idle, bans,  ipAccess, hammer,
                                  stats,    statTree, news,   logs, clock, settings, dir.path()};
    }

    Client connect(const char* from = "127.0.0.1") { return Client(port, from); }
    // Connected, greeted and logged in.
    Client loggedIn(const std::string& user = "bob", const std::string& pass = "secret") {
        Client c = connect();
        EXPECT_EQ(c.readReply(), "220");
        EXPECT_EQ(c.login(user, pass), "230 User " + user + " logged in.");
        return c;
    }

    // As the owner applies them: the login ones are read from its settings, the anti-hammer
    // ones reach the hammer table.
    void setSettings(const LoginSettings& s) {
        onLoop([&] {
            settings.enforceAccounts = s.enforceAccounts;
            settings.maxUsers = s.maxUsersOn;
            settings.maxUsersAllowed = s.maxUsers;
            hammer.setLimits(s.antiHammerConnections, s.antiHammerSeconds);
            hammer.setEnabled(s.antiHammer);
            return 0;
        });
    }
    // Writes one key of users.dat, as the account editor would.
    void setKey(const std::string& account, const std::string& key, const std::string& value) {
        platform::IniFile ini(dir.file("users.dat"));
        ini.writeString(account, key, value);
        ASSERT_TRUE(ini.save());
        onLoop([&] {
            accounts.load(dir.file("users.dat"));
            return 0;
        });
    }
    // A log's messages without their date and time.
    std::vector<std::string> messages(logging::ActivityLog& log) {
        return onLoop([&] {
            std::vector<std::string> out;
            for (const auto& line : log.view())
                out.push_back(line.substr(line.find(") ") + 2));
            return out;
        });
    }
    bool hasMessage(logging::ActivityLog& log, const std::string& text) {
        const auto all = messages(log);
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    std::vector<std::string> recordedEvents() {
        return onLoop([this] { return events; });
    }
    void advance(int64_t ms) {
        clock.ms += ms;
        onLoop([this] {
            sessionPolicy->tick();
            return 0;
        });
    }
    // Waits until the engine has handled the disconnect of every closed client.
    bool waitForSessions(int count) {
        for (int i = 0; i < 500; ++i) {
            if (onLoop([this] { return server->SessionCount(); }) == count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    testsupport::TempDir dir;
    std::string homes;  // the home directories' parent in drive form, with its backslash
    FakeClock clock;
    accounts::AccountTable accounts;
    // Counters go to the file at once: the tests read it right after a transfer.
    accounts::AccountStore users{dir.file("users.dat"), writeAtOnce()};
    policy::OnlineTable online;
    policy::IdleTable idle;
    policy::BanTable bans;
    policy::IpAccessTable ipAccess;
    policy::HammerTable hammer;
    config::Stats stats;
    config::StatTree statTree;
    config::NewsList news;
    logging::ActivityLogs logs;
    config::Settings settings;

    platform::EventLoop loop;
    std::unique_ptr<engine::TFtpServer> server;
    TestHost host;
    std::unique_ptr<policy::SessionPolicy> sessionPolicy;
    std::vector<std::string> events;
    // Sessions whose end was handled with no idle row left.
    std::vector<engine::SessionIdType> idleRemoved;
    std::string status;
    int port = 0;
    std::thread thread;
};

}  // namespace policytest
