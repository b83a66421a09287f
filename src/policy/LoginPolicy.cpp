#include "policy/LoginPolicy.h"

#include <vector>

#include "accounts/AccountFiles.h"
#include "accounts/AccountStore.h"
#include "accounts/AccountTable.h"
#include "config/NewsList.h"
#include "config/Settings.h"
#include "config/StatTree.h"
#include "config/Stats.h"
#include "engine/FtpSrv.h"
#include "logging/ActivityLog.h"
#include "notify/NotifyText.h"
#include "platform/Clock.h"
#include "platform/DrivePath.h"
#include "policy/AccountIpAccess.h"
#include "policy/BanTable.h"
#include "policy/HammerTable.h"
#include "policy/IdleTimeout.h"
#include "policy/IpAccessTable.h"
#include "policy/OnlineTable.h"
#include "policy/ReplyLines.h"
#include "policy/SessionCloser.h"

namespace policy {

using engine::TFtpCtrlSocket;
using engine::TFtpServer;
namespace event = notify::event;
using engine::TFtpString;
namespace key = accounts::key;

namespace {
constexpr const char* kTooManyUsers = "421 Too many users are connected, please try later.";

// A refused login, as administrators and tools that ban addresses read it: the name as typed
// (the address when there is none), the address, why.
void logFailedLogin(logging::ActivityLogs& logs, const std::string& name,
                    const std::string& address, const std::string& reason) {
    logs.logSimpleEvent(name.empty() || name == " " ? address : name, address,
                        "failed to log in: " + reason);
}
}  // namespace

LoginPolicy::LoginPolicy(PolicyDeps deps, PolicyHost& host, ReplyLines& replies, IdleTimeout& idle)
    : d_(std::move(deps)), host_(host), replies_(replies), idle_(idle) {}

void LoginPolicy::install(TFtpServer& server, SessionHooks& hooks) {
    server_ = &server;
    server.OnAuthenticate = [this](TFtpServer& s, TFtpCtrlSocket& c, const TFtpString& u,
                                   const TFtpString& p,
                                   bool& ok) { ftpAuthenticate(s, c, u, p, ok); };
    hooks.connect.add(SessionHooks::ConnectStep::LoginTimeout,
                      [this](TFtpServer&, TFtpCtrlSocket& c, int) { connected(c); });
    hooks.command.add(
        SessionHooks::CommandStep::Logout,
        [this](TFtpServer&, TFtpCtrlSocket& c, TFtpString& keyword, TFtpString&, TFtpString&) {
            if (keyword == "USER")
                loggedOut(c);
        });
    hooks.disconnect.add(
        SessionHooks::DisconnectStep::LoginTimeout,
        [this](TFtpServer&, TFtpCtrlSocket& c, int) { awaitingLogin_.erase(c.SessionId); });
}

void LoginPolicy::tick() {
    if (!server_)
        return;
    const int64_t now = d_.clock.monotonicMs();
    std::vector<engine::SessionIdType> late;
    for (const auto& [id, since] : awaitingLogin_) {
        if (now - since >= kLoginTimeoutMs)
            late.push_back(id);
    }
    for (const auto id : late) {
        awaitingLogin_.erase(id);
        timeOutSession(*server_, id);
    }
}

void LoginPolicy::connected(TFtpCtrlSocket& client) {
    if (client.State() == platform::wsConnected)
        awaitingLogin_[client.SessionId] = d_.clock.monotonicMs();
}

void LoginPolicy::refuseTooMany(TFtpCtrlSocket& client) {
    // The 421 is the whole reply to this PASS, and nothing is read after it.
    replies_.replaceNext(client.SessionId, kTooManyUsers);
    client.InputStopped = true;
    if (server_)
        server_->PostCloseRequest(client);
}

bool LoginPolicy::loginLimitsPass(TFtpCtrlSocket& client, const std::string& name) {
    const platform::IniFile& users = d_.users.get();
    if (users.readBool(name, key::kMaxUsers, false)) {
        const int64_t limit = users.readInteger(name, key::kMaxUserValue, 0);
        // At or above: a limit lowered while sessions are on still holds.
        if (static_cast<int64_t>(d_.online.countAccount(name)) >= limit) {
            logFailedLogin(d_.logs, name, client.GetPeerAddr(), "too many sessions of the account");
            refuseTooMany(client);
            return false;
        }
    }
    const bool ipRefused = accountIpRefused(users, client.GetPeerAddr(), name);
    if (ipRefused || d_.bans.isNameBanned(name)) {
        logFailedLogin(d_.logs, name, client.GetPeerAddr(), ipRefused ? "IP refused" : "banned");
        d_.logs.logRaw(name + " is not allowed to connect");
        d_.stats.countRefusedLogin();
        return false;
    }
    return true;
}

bool LoginPolicy::homeDirectoryReady(TFtpCtrlSocket& client, const std::string& homeDir) {
    platform::FileInfo info;
    if (platform::statPath(homeDir, info) == 0 && info.kind == platform::EntryKind::Directory) {
        client.HomeDirectory = homeDir;
        return true;
    }
    logFailedLogin(d_.logs, client.UserName, client.GetPeerAddr(), "home directory missing");
    replies_.add(client.SessionId, "Can't login: Home directory doesn't exist");
    d_.news.addNewsItem(client.UserName + " can't login",
                        "Home directory: " + homeDir + " doesn't exit");
    client.InputStopped = true;
    if (server_)
        server_->PostCloseRequest(client);
    return false;
}

void LoginPolicy::loggedOut(TFtpCtrlSocket& client) {
    const engine::SessionIdType id = client.SessionId;
    // The account's records go as at a disconnect; its own time-out no longer applies.
    d_.online.removeOnlineRow(id);
    idle_.forget(id);
    // The login time-out runs again from the logout; a session that never logged in keeps the
    // time it connected, so repeating USER cannot hold a place for ever.
    if (client.State() == platform::wsConnected)
        awaitingLogin_.try_emplace(id, d_.clock.monotonicMs());
}

void LoginPolicy::loginSucceeded(TFtpServer&, TFtpCtrlSocket& client, const std::string& name,
                                 int64_t icon) {
    const engine::SessionIdType id = client.SessionId;
    const std::string address = client.GetPeerAddr();
    // A session that logs in again starts with fresh records.
    d_.online.removeOnlineRow(id);
    idle_.forget(id);
    // The login line counts as the first command: a session that says nothing more still
    // times out.
    idle_.commandSeen(client);
    awaitingLogin_.erase(id);

    d_.logs.logSimpleEvent(client.UserName, address, "has connected");
    d_.statTree.recordLastConnect(name, address);
    host_.sessionsChanged();
    d_.online.addOnlineRow(id, name, address, icon);
    d_.logs.logRaw("[" + std::to_string(id) + "] User " + address + " is logged in as " + name);
    d_.hammer.deleteAddress(address);
}

void LoginPolicy::ftpAuthenticate(TFtpServer& server, TFtpCtrlSocket& client,
                                  const TFtpString& userName, const TFtpString& password,
                                  bool& authenticated) {
    touch(client, d_.clock);
    authenticated = false;
    d_.hammer.banOverflow();

    const std::string name = userName.str();
    const std::string address = client.GetPeerAddr();
    // A control byte (a lone CR passes the line reader) would reach logs, notification
    // programs and files as a line break of its own.
    const auto failed = [&](const char* reason) { logFailedLogin(d_.logs, name, address, reason); };
    if (name.empty() || name == " " || engine::HasControlChar(name))
        return failed("invalid user name");
    const config::Settings& settings = d_.settings;
    if (settings.maxUsers && server.SessionCount() > settings.maxUsersAllowed &&
        !d_.users.get().readBool(name, key::kFullSvr, false)) {
        failed("server full");
        refuseTooMany(client);
        return;
    }
    if (settings.enforceAccounts) {
        if (!loginLimitsPass(client, name))
            return;
    } else {
        d_.hammer.deleteAddress(address);
    }

    // Only a real account logs in, with its own password, home and rights.
    const accounts::AccountRow* row = d_.accounts.find(name);
    if (!row)
        return failed("unknown user");
    if (row->password != password.str())
        return failed("wrong password");
    if (d_.ipAccess.serverIpRefused(address))
        return failed("IP refused");
    if (!accounts::isEnabledValue(row->enable))
        return failed("disabled");
    // Copies: the calls below may change the account table.
    const std::string homeDir = row->homeDir;
    const int64_t icon = row->icon;

    d_.stats.recordLogin(name, address);
    if (!homeDirectoryReady(client, homeDir))
        return;
    if (d_.users.get().readBool(name, key::kSpy, false) && !host_.isSpyOpen(client.SessionId) &&
        !host_.anySpyOpen())
        host_.openSpy(client);
    host_.notifyEvent(event::kLogin, name, address, "");

    loginSucceeded(server, client, name, icon);
    authenticated = true;
}

}  // namespace policy
