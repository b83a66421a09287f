// The owner's session policy: owns its parts (admission, login, validation, ratios and quota,
// SITE, idle time-out, protocol log, reply lines) and the chains that order them; the login
// settings are read from the owner's (PolicyDeps). The owner installs it on the server and calls
// tick() every second. Loop thread only.
#pragma once

#include "policy/Admission.h"
#include "policy/IdleTimeout.h"
#include "policy/LoginPolicy.h"
#include "policy/PolicyDeps.h"
#include "policy/ProtocolLog.h"
#include "policy/RatioQuota.h"
#include "policy/ReplyLines.h"
#include "policy/SessionHooks.h"
#include "policy/SiteCommands.h"
#include "policy/Validation.h"

namespace policy {

class SessionPolicy {
public:
    SessionPolicy(PolicyDeps deps, PolicyHost& host);
    SessionPolicy(const SessionPolicy&) = delete;
    SessionPolicy& operator=(const SessionPolicy&) = delete;

    // Sets the engine's session hooks to the parts' handlers. The server must outlive the
    // policy or be uninstalled (its hooks cleared) first.
    void install(engine::TFtpServer& server);

    // The owner's one-second timer: expires anti-hammer rows, closes sessions idle for longer
    // than their account allows and those that did not log in in time.
    void tick();

    ReplyLines& replyLines() { return replyLines_; }
    RatioQuota& ratioQuota() { return ratioQuota_; }
    Validation& validation() { return validation_; }

private:
    HammerTable& hammer_;
    const platform::Clock& clock_;
    SessionHooks hooks_;
    ReplyLines replyLines_;
    ProtocolLog protocolLog_;
    IdleTimeout idleTimeout_;
    Admission admission_;
    LoginPolicy login_;
    RatioQuota ratioQuota_;
    Validation validation_;
    SiteCommands site_;
};

}  // namespace policy
