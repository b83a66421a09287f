#include "policy/IdleTimeout.h"

#include <vector>

#include "accounts/AccountFiles.h"
#include "accounts/AccountStore.h"
#include "engine/FtpSrv.h"
#include "platform/Clock.h"
#include "platform/TimeText.h"
#include "policy/IdleTable.h"
#include "policy/SessionCloser.h"

namespace policy {

using engine::TFtpCtrlSocket;
using engine::TFtpServer;
using engine::TFtpString;
namespace key = accounts::key;

void IdleTimeout::install(TFtpServer& server, SessionHooks& hooks) {
    server_ = &server;
    hooks.command.add(SessionHooks::CommandStep::IdleTimeout,
                      [this](TFtpServer&, TFtpCtrlSocket& client, TFtpString&, TFtpString&,
                             TFtpString&) { commandSeen(client); });
    hooks.disconnect.add(
        SessionHooks::DisconnectStep::IdleTimeout,
        [this](TFtpServer&, TFtpCtrlSocket& client, int) { forget(client.SessionId); });
}

void IdleTimeout::commandSeen(TFtpCtrlSocket& client) {
    if (client.UserName.empty())
        return;
    // The row of an account whose time-out was switched off goes, so the timer spares it.
    const platform::IniFile& users = users_.get();
    if (!users.readBool(client.UserName, key::kTimeout, false)) {
        table_.remove(client.SessionId);
        client.DataTimeoutMs = 0;
        return;
    }
    // A data connection that stalls is ended by the engine after the same idle limit.
    const int64_t limitSecs = users.readInteger(client.UserName, key::kTimeoutSecs, 0);
    client.DataTimeoutMs = limitSecs > 0 ? limitSecs * 1000 : 0;
    table_.commandSeen(client.SessionId, platform::timeText(clock_.wallTime()),
                       clock_.monotonicMs());
}

void IdleTimeout::forget(engine::SessionIdType session) {
    table_.remove(session);
}

void IdleTimeout::tick() {
    if (!server_)
        return;
    const int64_t now = clock_.monotonicMs();
    const platform::IniFile& users = users_.get();
    std::vector<engine::SessionIdType> expired;
    for (const IdleRow& row : table_.rows()) {
        TFtpCtrlSocket* client = server_->FindSession(row.session);
        if (!client || client->State() != platform::wsConnected)
            continue;
        // A transfer moving data is not idling, even without a command for a long time; one
        // that has stalled is.
        if (client->DataBytesMoved != row.lastBytes) {
            table_.transferSeen(row.session, now, client->DataBytesMoved);
            continue;
        }
        const int64_t limitSecs = users.readInteger(client->UserName, key::kTimeoutSecs, 0);
        if ((now - row.lastActiveMs) / 1000 >= limitSecs)
            expired.push_back(row.session);
    }
    for (const auto id : expired) {
        // Dropped now, so a close that waits for the send buffer is not announced twice.
        table_.remove(id);
        timeOutSession(*server_, id);
    }
}

}  // namespace policy
