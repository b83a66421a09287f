#include "policy/Admission.h"

#include <exception>

#include "accounts/AccountStore.h"
#include "config/Stats.h"
#include "engine/FtpSrv.h"
#include "logging/ActivityLog.h"
#include "notify/NotifyText.h"
#include "policy/BanTable.h"
#include "policy/HammerTable.h"
#include "policy/IpAccessTable.h"
#include "policy/OnlineTable.h"

namespace policy {

using engine::TFtpCtrlSocket;
using engine::TFtpServer;
namespace event = notify::event;

void Admission::install(SessionHooks& hooks) {
    hooks.connect.add(
        SessionHooks::ConnectStep::Admission,
        [this](TFtpServer& s, TFtpCtrlSocket& c, int e) { ftpClientConnect(s, c, e); });
    hooks.disconnect.add(
        SessionHooks::DisconnectStep::Admission,
        [this](TFtpServer& s, TFtpCtrlSocket& c, int e) { ftpClientDisconnect(s, c, e); });
}

void Admission::refuseAddress(TFtpCtrlSocket& client, const std::string& address,
                              const char* reason) {
    // Named by its address: no name was typed yet.
    d_.logs.logSimpleEvent(address, address, std::string("was refused: ") + reason);
    d_.logs.logRaw(address + " is not allowed to connect");
    client.Close();
    d_.stats.countRefusedAddress();
}

void Admission::ftpClientConnect(TFtpServer&, TFtpCtrlSocket& client, int) {
    d_.stats.countConnection();
    const std::string address = client.GetPeerAddr();
    if (d_.bans.isAddressBanned(address)) {
        // A banned address is not counted for anti-hammering: it cannot come in anyway.
        refuseAddress(client, address, "banned");
        return;
    }
    bool refused = false;
    if (d_.ipAccess.serverIpRefused(address)) {
        refuseAddress(client, address, "IP refused");
        refused = true;
    }
    // An address already at the limit is banned as it comes back, not only at the next login.
    if (d_.hammer.countConnect(address) == HammerTable::ConnectResult::Banned && !refused)
        refuseAddress(client, address, "banned for repeated attempts");
}

void Admission::ftpClientDisconnect(TFtpServer&, TFtpCtrlSocket& client, int) {
    const engine::SessionIdType id = client.SessionId;
    const std::string address = client.GetPeerAddr();

    // Every record of the session goes, whatever fails on the way; the first failure is
    // reported after that.
    std::exception_ptr failure;
    auto step = [&failure](auto&& fn) {
        try {
            fn();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    };
    // A session refused before any name was typed is named by its address.
    const std::string name = client.UserName.empty() ? address : client.UserName;
    step([&] { d_.logs.logSimpleEvent(name, address, "has disconnected"); });
    if (const OnlineRow* row = d_.online.findOnlineRow(id)) {
        const std::string account = row->account;
        step([&] { d_.logs.logRaw("User " + account + " (" + address + ") has disconnected"); });
        step([&] { host_.notifyEvent(event::kDisconnect, client.UserName, address, ""); });
        step([&] { d_.online.removeOnlineRow(id); });
    }
    step([&] { host_.sessionsChanged(); });
    // The session's counters reach the file by the time it has gone.
    step([&] { d_.users.flushCounters(accounts::AccountStore::Flush::Now); });
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace policy
