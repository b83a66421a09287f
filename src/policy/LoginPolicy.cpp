// The login policy: limits, bans and IP rules, the account check, the home directory, and the
// records of a successful login.
#include "accounts/AccountTable.h"
#include "config/NewsList.h"
#include "config/StatTree.h"
#include "config/Stats.h"
#include "engine/FtpSrv.h"
#include "logging/ActivityLog.h"
#include "notify/NotifyText.h"
#include "platform/DrivePath.h"
#include "policy/AccountIpAccess.h"
#include "policy/BanTable.h"
#include "policy/HammerTable.h"
#include "policy/IpAccessTable.h"
#include "policy/OnlineTable.h"
#include "policy/SessionPolicy.h"

namespace policy {

using engine::TFtpCtrlSocket;
using engine::TFtpServer;
namespace event = notify::event;
using engine::TFtpString;
namespace key = accounts::key;

namespace {
constexpr const char* kTooManyUsers = "421 Too many users are connected, please try later.";
}

void SessionPolicy::refuseTooMany(TFtpCtrlSocket& client) {
    // The 421 is the whole reply to this PASS, and nothing is read after it.
    Pending& pending = pending_[client.SessionId];
    pending.lines.clear();
    pending.replacement = kTooManyUsers;
    client.InputStopped = true;
    if (server_)
        server_->PostCloseRequest(client);
}

bool SessionPolicy::loginLimitsPass(TFtpCtrlSocket& client, const std::string& name) {
    const platform::IniFile& users = users_.get();
    if (users.readBool(name, key::kMaxUsers, false)) {
        const int64_t limit = users.readInteger(name, key::kMaxUserValue, 0);
        // At or above: a limit lowered while sessions are on still holds.
        if (static_cast<int64_t>(d_.online.countAccount(name)) >= limit) {
            refuseTooMany(client);
            return false;
        }
    }
    if (accountIpRefused(users, client.GetPeerAddr(), name) || d_.bans.isNameBanned(name)) {
        d_.logs.logRaw(name + " is not allowed to connect");
        d_.stats.countRefusedLogin();
        return false;
    }
    return true;
}

bool SessionPolicy::homeDirectoryReady(TFtpCtrlSocket& client, const std::string& homeDir) {
    platform::FileInfo info;
    if (platform::statPath(homeDir, info) == 0 && info.kind == platform::EntryKind::Directory) {
        client.HomeDirectory = homeDir;
        return true;
    }
    addReplyLine(client.SessionId, "Can't login: Home directory doesn't exist");
    d_.news.addNewsItem(client.UserName + " can't login",
                        "Home directory: " + homeDir + " doesn't exit");
    client.InputStopped = true;
    if (server_)
        server_->PostCloseRequest(client);
    return false;
}

void SessionPolicy::loggedOut(TFtpCtrlSocket& client) {
    const engine::SessionIdType id = client.SessionId;
    // The account's records go as at a disconnect; its own time-out no longer applies.
    d_.online.removeOnlineRow(id);
    if (removeIdleRow)
        removeIdleRow(id);
    // The login time-out runs again from the logout; a session that never logged in keeps the
    // time it connected, so repeating USER cannot hold a place for ever.
    if (client.State() == platform::wsConnected)
        awaitingLogin_.try_emplace(id, d_.clock.monotonicMs());
}

void SessionPolicy::loginSucceeded(TFtpCtrlSocket& client, const std::string& name, int64_t icon) {
    const engine::SessionIdType id = client.SessionId;
    const std::string address = client.GetPeerAddr();
    // A session that logs in again starts with fresh records.
    d_.online.removeOnlineRow(id);
    if (removeIdleRow)
        removeIdleRow(id);
    // The login line counts as the first command: a session that says nothing more still
    // times out.
    idleCommand(client);
    awaitingLogin_.erase(id);

    d_.logs.logSimpleEvent(client.UserName, address, "has connected");
    d_.statTree.recordLastConnect(name, address);
    updateStatus();
    d_.online.addOnlineRow(id, name, address, icon);
    d_.logs.logRaw("[" + std::to_string(id) + "] User " + address + " is logged in as " + name);
    d_.hammer.deleteAddress(address);
}

void SessionPolicy::ftpAuthenticate(TFtpServer& server, TFtpCtrlSocket& client,
                                    const TFtpString& userName, const TFtpString& password,
                                    bool& authenticated) {
    touch(client);
    authenticated = false;
    d_.hammer.banOverflow();

    const std::string name = userName.str();
    const std::string address = client.GetPeerAddr();
    // A control byte (a lone CR passes the line reader) would reach logs, notification
    // programs and files as a line break of its own.
    if (name.empty() || name == " " || engine::HasControlChar(name))
        return;
    if (settings_.maxUsersOn && server.SessionCount() > settings_.maxUsers &&
        !users_.get().readBool(name, key::kFullSvr, false)) {
        refuseTooMany(client);
        return;
    }
    if (settings_.enforceAccounts) {
        if (!loginLimitsPass(client, name))
            return;
    } else {
        d_.hammer.deleteAddress(address);
    }

    // Only a real account logs in, with its own password, home and rights.
    const accounts::AccountRow* row = d_.accounts.find(name);
    if (!row || row->password != password.str())
        return;
    if (d_.ipAccess.serverIpRefused(address))
        return;
    if (!accounts::isEnabledValue(row->enable))
        return;
    // Copies: the calls below may change the account table.
    const std::string homeDir = row->homeDir;
    const int64_t icon = row->icon;

    d_.stats.recordLogin(name, address);
    if (!homeDirectoryReady(client, homeDir))
        return;
    if (users_.get().readBool(name, key::kSpy, false) && openSpy &&
        !(isSpyOpen && isSpyOpen(client.SessionId)) && !(anySpyOpen && anySpyOpen()))
        openSpy(client);
    notify(event::kLogin, name, address, "");

    loginSucceeded(client, name, icon);
    authenticated = true;
}

}  // namespace policy
