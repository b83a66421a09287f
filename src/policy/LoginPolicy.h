// The login: limits, bans and IP rules, the account check, the home directory and the records
// of a successful login; USER back to the login state; the login time-out, whose deadlines it
// owns. SessionPolicy installs it and calls tick(). Loop thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "policy/PolicyDeps.h"
#include "policy/SessionHooks.h"

namespace policy {

class IdleTimeout;
class ReplyLines;

class LoginPolicy {
public:
    // A session that has not logged in within this time is closed.
    static constexpr int64_t kLoginTimeoutMs = 120'000;

    LoginPolicy(PolicyDeps deps, PolicyHost& host, ReplyLines& replies, IdleTimeout& idle);
    LoginPolicy(const LoginPolicy&) = delete;
    LoginPolicy& operator=(const LoginPolicy&) = delete;

    // Sets OnAuthenticate and adds its connect, command and disconnect handlers. The server
    // must outlive the policy's use of it.
    void install(engine::TFtpServer& server, SessionHooks& hooks);

    // Closes the sessions that did not log in in time.
    void tick();

    void ftpAuthenticate(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                         const engine::TFtpString& userName, const engine::TFtpString& password,
                         bool& authenticated);

private:
    // Each returns false when the login is refused.
    bool loginLimitsPass(engine::TFtpCtrlSocket& client, const std::string& name);
    bool homeDirectoryReady(engine::TFtpCtrlSocket& client, const std::string& homeDir);
    void loginSucceeded(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                        const std::string& name, int64_t icon);
    void refuseTooMany(engine::TFtpCtrlSocket& client);
    // A new connection that admission let in: its login time runs.
    void connected(engine::TFtpCtrlSocket& client);
    // USER, logged in or not: the session is back in the login state.
    void loggedOut(engine::TFtpCtrlSocket& client);

    PolicyDeps d_;
    PolicyHost& host_;
    ReplyLines& replies_;
    IdleTimeout& idle_;
    engine::TFtpServer* server_ = nullptr;
    // Sessions still to log in, with the monotonic time they connected.
    std::unordered_map<engine::SessionIdType, int64_t> awaitingLogin_;
};

}  // namespace policy
