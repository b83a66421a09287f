// The raw protocol log: every command line as received (passwords masked) and every reply as
// sent, and the command lines for the spy window watching the session. Keeps no state.
// SessionPolicy installs it. Loop thread only.
#pragma once

#include <string>

#include "policy/PolicyDeps.h"
#include "policy/SessionHooks.h"

namespace policy {

class ProtocolLog {
public:
    ProtocolLog(logging::ActivityLogs& logs, PolicyHost& host) : logs_(logs), host_(host) {}

    // Adds its command and answer handlers.
    void install(SessionHooks& hooks);

private:
    void logLine(const engine::TFtpCtrlSocket& client, const std::string& line) const;

    logging::ActivityLogs& logs_;
    PolicyHost& host_;
};

}  // namespace policy
