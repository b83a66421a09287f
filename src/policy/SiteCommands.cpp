#include "policy/SiteCommands.h"

#include <charconv>
#include <optional>

#include "accounts/AccountFiles.h"
#include "accounts/AccountStore.h"
#include "accounts/AccountTable.h"
#include "engine/FtpSrv.h"
#include "logging/ActivityLog.h"
#include "policy/OnlineTable.h"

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

void SiteCommands::install(engine::TFtpServer& server, SessionHooks& hooks) {
    server_ = &server;
    hooks.command.add(SessionHooks::CommandStep::Site,
                      [this](engine::TFtpServer&, TFtpCtrlSocket& client, TFtpString& keyword,
                             TFtpString& params, TFtpString& answer) {
                          if (keyword == "SITE")
                              siteCommand(client, params.str(), answer);
                      });
}

void SiteCommands::siteCommand(TFtpCtrlSocket& client, const std::string& params,
                               TFtpString& answer) {
    // Only a logged-in session, with the rights of the account it logged in to. Anything not
    // answered here gets the engine's unknown-command reply.
    const OnlineRow* row = d_.online.findOnlineRow(client.SessionId);
    if (!row || client.FtpState != engine::ftpcReady)
        return;
    const std::string account = row->account;
    const platform::IniFile& users = d_.users.get();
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

bool SiteCommands::sessionEnding(engine::SessionIdType id) const {
    const TFtpCtrlSocket* session = server_ ? server_->FindSession(id) : nullptr;
    return session && session->State() != platform::wsConnected;
}

// The whole list, however long: a reply cut short would never end for the client. A session
// already closed (kicked a moment ago) keeps its row only until its end is handled: not listed.
std::string SiteCommands::siteWho() const {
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

void SiteCommands::siteKick(TFtpCtrlSocket& client, const std::string& account,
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

void SiteCommands::sitePswd(TFtpCtrlSocket& client, const std::string& account,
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
    const auto result = d_.users.updateAccount(account, [&](platform::IniFile& users) {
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
