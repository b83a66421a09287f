// SITE WHO, SITE KICK and SITE PSWD, and the idle time-out: its bookkeeping on every command
// line and its check in the one-second tick.
#include <charconv>
#include <exception>
#include <optional>
#include <vector>

#include "accounts/AccountFiles.h"
#include "accounts/AccountTable.h"
#include "engine/FtpSrv.h"
#include "logging/ActivityLog.h"
#include "platform/Clock.h"
#include "platform/TimeText.h"
#include "policy/IdleTable.h"
#include "policy/OnlineTable.h"
#include "policy/SessionPolicy.h"

namespace policy {

using engine::TFtpCtrlSocket;
using engine::TFtpString;
namespace key = accounts::key;

namespace {

constexpr const char* kNotAllowed = "200 Password change not allowed";
constexpr const char* kBlankPassword = "501 Password cannot be empty";

// "KICK 7" gives "7" and a bare "KICK" gives "". Anything else after the verb ("KICKX7") is not
// this command.
std::optional<std::string> argumentOf(const std::string& params, std::string_view verb) {
    if (params.compare(0, verb.size(), verb) != 0)
        return std::nullopt;
    if (params.size() == verb.size())
        return std::string();
    if (params[verb.size()] != ' ')
        return std::nullopt;
    return params.substr(verb.size() + 1);
}

}  // namespace

// ---- Idle time-out ----

void SessionPolicy::idleCommand(TFtpCtrlSocket& client) {
    if (!idleTable || client.UserName.empty())
        return;
    // The row of an account whose time-out was switched off goes, so the timer spares it.
    const platform::IniFile& users = users_.get();
    if (!users.readBool(client.UserName, key::kTimeout, false)) {
        idleTable->remove(client.SessionId);
        client.DataTimeoutMs = 0;
        return;
    }
    // A data connection that stalls is ended by the engine after the same idle limit.
    const int64_t limitSecs = users.readInteger(client.UserName, key::kTimeoutSecs, 0);
    client.DataTimeoutMs = limitSecs > 0 ? limitSecs * 1000 : 0;
    idleTable->commandSeen(client.SessionId, platform::timeText(d_.clock.wallTime()),
                           d_.clock.monotonicMs());
}

void SessionPolicy::timeOutIdle() {
    if (!idleTable || !server_)
        return;
    const int64_t now = d_.clock.monotonicMs();
    const platform::IniFile& users = users_.get();
    std::vector<engine::SessionIdType> expired;
    for (const IdleRow& row : idleTable->rows()) {
        TFtpCtrlSocket* client = server_->FindSession(row.session);
        if (!client || client->State() != platform::wsConnected)
            continue;
        // A transfer moving data is not idling, even without a command for a long time; one
        // that has stalled is.
        if (client->DataBytesMoved != row.lastBytes) {
            idleTable->transferSeen(row.session, now, client->DataBytesMoved);
            continue;
        }
        const int64_t limitSecs = users.readInteger(client->UserName, key::kTimeoutSecs, 0);
        if ((now - row.lastActiveMs) / 1000 >= limitSecs)
            expired.push_back(row.session);
    }
    for (const auto id : expired) {
        // Dropped now, so a close that waits for the send buffer is not announced twice.
        idleTable->remove(id);
        timeOut(id);
    }
}

// ---- SITE ----

void SessionPolicy::siteCommand(TFtpCtrlSocket& client, const std::string& params,
                                TFtpString& answer) {
    // Only a logged-in session, with the rights of the account it logged in to. Anything not
    // answered here gets the engine's unknown-command reply.
    const OnlineRow* row = d_.online.findOnlineRow(client.SessionId);
    if (!row || client.FtpState != engine::ftpcReady)
        return;
    const std::string account = row->account;
    const platform::IniFile& users = users_.get();
    if (params == "WHO") {
        if (users.readBool(account, key::kWho, false))
            answer = siteWho();
    } else if (auto target = argumentOf(params, "KICK")) {
        if (users.readBool(account, key::kKick, false))
            siteKick(client, account, params, *target, answer);
    } else if (auto password = argumentOf(params, "PSWD")) {
        if (users.readBool(account, key::kPswd, false))
            sitePswd(client, account, *password, answer);
        else
            answer = kNotAllowed;
    }
}

bool SessionPolicy::sessionEnding(engine::SessionIdType id) const {
    const TFtpCtrlSocket* session = server_ ? server_->FindSession(id) : nullptr;
    return session && session->State() != platform::wsConnected;
}

// The whole list, however long: a reply cut short would never end for the client. A session
// already closed (kicked a moment ago) keeps its row only until its end is handled: not listed.
std::string SessionPolicy::siteWho() const {
    std::string lines;
    size_t count = 0;
    d_.online.forEach([&](const OnlineRow& row) {
        if (sessionEnding(row.session))
            return;
        ++count;
        lines += "200-ID: [" + row.id + "] Name: [" + row.account + "]\r\n";
    });
    return "200-SITE WHO Result: " + std::to_string(count) + " Clients\r\n" + lines +
           "200 End of SITE WHO";
}

void SessionPolicy::siteKick(TFtpCtrlSocket& client, const std::string& account,
                             const std::string& params, const std::string& target,
                             TFtpString& answer) {
    engine::SessionIdType id = 0;
    const auto [end, ec] = std::from_chars(target.data(), target.data() + target.size(), id);
    if (ec != std::errc() || end != target.data() + target.size())
        return;
    const OnlineRow* row = d_.online.findOnlineRow(id);
    if (!row || row->id != target || sessionEnding(id))  // "007" names no session
        return;
    if (id == client.SessionId) {
        answer = "200 You can't kick yourself";
        return;
    }
    if (TFtpCtrlSocket* victim = server_ ? server_->FindSession(id) : nullptr;
        victim && victim->State() != platform::wsClosed)
        victim->Close();
    answer = "230 User has been kicked";
    d_.logs.logRaw(params.substr(4) + " was kicked by " + account + " [SITE KICK]");
}

void SessionPolicy::sitePswd(TFtpCtrlSocket& client, const std::string& account,
                             const std::string& newPassword, TFtpString& answer) {
    // Trimmed as PASS trims what it receives, so the new password is the one that logs in.
    // Inner blanks and "=" are stored as they are and read back exactly.
    const accounts::NewPassword checked = accounts::checkNewPassword(newPassword);
    if (checked.problem == accounts::NewPassword::Problem::Blank) {
        answer = kBlankPassword;  // an empty password would let anyone in
        return;
    }
    if (checked.problem != accounts::NewPassword::Problem::None) {
        answer = kNotAllowed;
        return;
    }
    const std::string& password = checked.password;
    // A deleted account gets no section back (it would be an account with no rights).
    const auto result = users_.updateAccount(account, [&](platform::IniFile& users) {
        return users.writeString(account, key::kPassword, password);
    });
    if (!result.done()) {
        if (!result.error.empty())
            d_.logs.logRaw("[" + std::to_string(client.SessionId) + "] " + result.error);
        answer = kNotAllowed;
        return;
    }
    answer = "230 Password changed";
    d_.logs.logSimple(account + " has changed his/her password with the SITE PWD command");
    if (accounts::AccountRow* row = d_.accounts.find(account))
        row->password = password;
}

}  // namespace policy
