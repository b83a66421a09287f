// The policy's wiring, its per-session bookkeeping, the raw protocol log and the tick.
#include "policy/SessionPolicy.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "engine/FtpSrv.h"
#include "logging/ActivityLog.h"
#include "platform/AsciiText.h"
#include "platform/Clock.h"
#include "policy/HammerTable.h"

namespace policy {

using engine::TFtpCtrlSocket;
using engine::TFtpServer;
using engine::TFtpString;

namespace {

constexpr const char* kMasked = "***";

// Passwords never reach a log: PASS and SITE PSWD lose their argument.
std::string loggedParams(const TFtpString& keyword, const TFtpString& params) {
    if (keyword == "PASS")
        return kMasked;
    if (keyword == "SITE" && platform::startsWithNoCase(params.str(), "PSWD"))
        return params.str().substr(0, 4) + " " + kMasked;
    return params.str();
}

}  // namespace

SessionPolicy::SessionPolicy(PolicyDeps deps)
    : d_(std::move(deps)),
      files_(accounts::AccountFiles::inDirectory(d_.dataDirectory)),
      users_(d_.users),
      groups_(files_.groups),
      ratioQuota_(RatioQuotaDeps{
          d_.online, d_.clock, d_.logs, d_.users,
          [this](engine::SessionIdType id, const std::string& line) { addReplyLine(id, line); }}) {}

void SessionPolicy::install(TFtpServer& server) {
    server_ = &server;
    server.OnClientConnect = [this](TFtpServer& s, TFtpCtrlSocket& c, int e) {
        ftpClientConnect(s, c, e);
    };
    server.OnClientDisconnect = [this](TFtpServer& s, TFtpCtrlSocket& c, int e) {
        ftpClientDisconnect(s, c, e);
    };
    server.OnClientCommand = [this](TFtpServer& s, TFtpCtrlSocket& c, TFtpString& k, TFtpString& p,
                                    TFtpString& a) { ftpClientCommand(s, c, k, p, a); };
    server.OnAnswerToClient = [this](TFtpServer& s, TFtpCtrlSocket& c, TFtpString& a) {
        ftpAnswerToClient(s, c, a);
        ratioQuota_.replyReady(c);
    };
    server.OnAuthenticate = [this](TFtpServer& s, TFtpCtrlSocket& c, const TFtpString& u,
                                   const TFtpString& p,
                                   bool& ok) { ftpAuthenticate(s, c, u, p, ok); };
    using Handler = void (SessionPolicy::*)(TFtpServer&, TFtpCtrlSocket&, TFtpString&, bool&);
    auto bind = [this](Handler h) {
        return [this, h](TFtpServer& s, TFtpCtrlSocket& c, TFtpString& path, bool& allowed) {
            (this->*h)(s, c, path, allowed);
        };
    };
    server.OnChangeDirectory = bind(&SessionPolicy::ftpChangeDirectory);
    server.OnMakeDirectory = bind(&SessionPolicy::ftpMakeDirectory);
    server.OnValidateRmd = bind(&SessionPolicy::ftpValidateRmd);
    // The quota refund follows an allowed deletion.
    server.OnValidateDele = [this](TFtpServer& s, TFtpCtrlSocket& c, TFtpString& path,
                                   bool& allowed) {
        ftpValidateDele(s, c, path, allowed);
        if (allowed)
            ratioQuota_.deleteAllowed(c, path.str());
    };
    server.OnValidatePut = bind(&SessionPolicy::ftpValidatePut);
    server.OnValidateRnFr = bind(&SessionPolicy::ftpValidateRnFr);
    server.OnValidateRnTo = bind(&SessionPolicy::ftpValidateRnTo);
    server.OnValidateSize = bind(&SessionPolicy::ftpValidateSize);
    server.OnValidateGet = bind(&SessionPolicy::ftpValidateGet);
    server.OnBuildFilePath = engine::ownerBuildFilePath;
    ratioQuota_.install(server);
    ratioStep = [this](TFtpCtrlSocket& c, const std::string& account, const std::string& path) {
        return ratioQuota_.ratioStep(c, account, path);
    };
}

void SessionPolicy::setSettings(const PolicySettings& settings) {
    settings_ = settings;
    settings_.maxUsers = std::max(settings_.maxUsers, 1);
    d_.hammer.setLimits(settings_.antiHammerConnections, settings_.antiHammerSeconds);
    d_.hammer.setEnabled(settings_.antiHammer);
}

void SessionPolicy::tick() {
    d_.hammer.expire();
    timeOutIdle();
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
        timeOut(id);
    }
}

void SessionPolicy::timeOut(engine::SessionIdType id) {
    TFtpCtrlSocket* client = server_->FindSession(id);
    if (!client || client->State() != platform::wsConnected)
        return;
    // A transfer it leaves gets its own final reply first (its data has stood still as long).
    server_->TimeOutData(*client);
    try {
        client->SendText("220 Session timed out\r\n");
    } catch (const std::exception&) {
        // the connection is failing anyway; the close below ends it
    }
    client->InputStopped = true;
    server_->PostCloseRequest(*client);
}

void SessionPolicy::addReplyLine(engine::SessionIdType session, const std::string& text) {
    pending_[session].lines.push_back(text);
}

void SessionPolicy::ftpClientCommand(TFtpServer&, TFtpCtrlSocket& client, TFtpString& keyword,
                                     TFtpString& params, TFtpString& answer) {
    touch(client);
    const std::string line =
        keyword.str() + " " + loggedParams(keyword, params) + " " + answer.str();
    d_.logs.logRaw("[" + std::to_string(client.SessionId) + "] " + line);
    idleCommand(client);
    if (spyLine && (!isSpyOpen || isSpyOpen(client.SessionId)))
        spyLine(client.SessionId, line);
    if (keyword == "USER")
        loggedOut(client);
    if (keyword == "SITE")
        siteCommand(client, params.str(), answer);
}

void SessionPolicy::ftpAnswerToClient(TFtpServer&, TFtpCtrlSocket& client, TFtpString& answer) {
    auto it = pending_.find(client.SessionId);
    if (it != pending_.end()) {
        Pending pending = std::move(it->second);
        pending_.erase(it);
        if (!pending.replacement.empty()) {
            answer = pending.replacement;
        } else {
            const std::string code = answer.str().substr(0, 3);
            std::string text;
            for (const auto& line : pending.lines)
                text += code + "-" + line + "\r\n";
            answer = text + answer.str();
        }
    }
    d_.logs.logRaw("[" + std::to_string(client.SessionId) + "] " + answer.str());
}

void SessionPolicy::touch(TFtpCtrlSocket& client) const {
    client.LastActivityTime = TFtpCtrlSocket::Clock::from_time_t(d_.clock.wallTime());
}

void SessionPolicy::notify(const char* event, const std::string& user, const std::string& address,
                           const std::string& path) const {
    if (notifyEvent)
        notifyEvent(event, user, address, path);
}

void SessionPolicy::activity(TFtpCtrlSocket& client, const std::string& text) const {
    d_.logs.logSimpleEvent(client.UserName, client.GetPeerAddr(), text);
}

void SessionPolicy::updateStatus() const {
    if (!showConnections || !server_)
        return;
    const std::string limit =
        settings_.maxUsersOn ? std::to_string(settings_.maxUsers) : std::string("unlimited");
    showConnections(std::to_string(server_->SessionCount()) + " / " + limit);
}

}  // namespace policy
