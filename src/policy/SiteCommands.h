// SITE WHO, SITE KICK and SITE PSWD for a logged-in session, with the rights of its account.
// Keeps no state. SessionPolicy installs it. Loop thread only.
#pragma once

#include <string>

#include "policy/PolicyDeps.h"
#include "policy/SessionHooks.h"

namespace policy {

class SiteCommands {
public:
    explicit SiteCommands(PolicyDeps deps) : d_(std::move(deps)) {}

    // Adds its command handler. The server must outlive the commands' use of it.
    void install(engine::TFtpServer& server, SessionHooks& hooks);

    // A SITE line: sets the answer when it is a command this session may use.
    void siteCommand(engine::TFtpCtrlSocket& client, const std::string& params,
                     engine::TFtpString& answer);

private:
    // Closed, its end not yet handled (its online row goes then): no longer a logged-in session.
    bool sessionEnding(engine::SessionIdType id) const;
    std::string siteWho() const;
    void siteKick(engine::TFtpCtrlSocket& client, const std::string& account,
                  const std::string& params, const std::string& target, engine::TFtpString& answer);
    void sitePswd(engine::TFtpCtrlSocket& client, const std::string& account,
                  const std::string& newPassword, engine::TFtpString& answer);

    PolicyDeps d_;
    engine::TFtpServer* server_ = nullptr;
};

}  // namespace policy
