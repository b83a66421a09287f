// The idle time-out: each command line refreshes the session's row in the IdleTable (when its
// account has the time-out on) and sets the engine's data time-out from the account; the
// one-second tick closes sessions idle for longer than their account allows. Holds references
// to the owner's IdleTable, AccountStore and clock; keeps no other state. SessionPolicy installs
// it and calls tick(). Loop thread only.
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
