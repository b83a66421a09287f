// The idle time-out: each command refreshes the session's idle row and data time-out from its
// account, and the tick closes the sessions idle too long. Owns no rows (the IdleTable is the
// owner's). SessionPolicy installs it and calls tick(); the login policy tells it of logins.
#pragma once

#include "policy/SessionHooks.h"

namespace accounts {
class AccountStore;
}

namespace platform {
class Clock;
}

namespace policy {

class IdleTable;

class IdleTimeout {
public:
    IdleTimeout(IdleTable& table, accounts::AccountStore& users, const platform::Clock& clock)
        : table_(table), users_(users), clock_(clock) {}

    // Adds its command and disconnect handlers. The server must outlive the time-out's use.
    void install(engine::TFtpServer& server, SessionHooks& hooks);

    // A command line (or a login) of the session.
    void commandSeen(engine::TFtpCtrlSocket& client);
    // The session's row goes (logout, a new login, the end).
    void forget(engine::SessionIdType session);
    // Closes the sessions idle for too long; a transfer moving bytes is not idling.
    void tick();

private:
    IdleTable& table_;
    accounts::AccountStore& users_;
    const platform::Clock& clock_;
    engine::TFtpServer* server_ = nullptr;
};

}  // namespace policy
