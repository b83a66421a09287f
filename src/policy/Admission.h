// Admission at connect (bans, the server-wide IP list, anti-hammer counting) and the clean-up
// that reports a session's end. Keeps no state of its own: the tables are the owner's
// (PolicyDeps). SessionPolicy installs it. Loop thread only.
#pragma once

#include <string>

#include "policy/PolicyDeps.h"
#include "policy/SessionHooks.h"

namespace policy {

class Admission {
public:
    Admission(PolicyDeps deps, PolicyHost& host) : d_(std::move(deps)), host_(host) {}

    // Adds its connect and disconnect handlers.
    void install(SessionHooks& hooks);

    void ftpClientConnect(engine::TFtpServer& server, engine::TFtpCtrlSocket& client, int error);
    void ftpClientDisconnect(engine::TFtpServer& server, engine::TFtpCtrlSocket& client, int error);

private:
    void refuseAddress(engine::TFtpCtrlSocket& client, const std::string& address,
                       const char* reason);

    PolicyDeps d_;
    PolicyHost& host_;
};

}  // namespace policy
