// What the owner gives the session policy's parts: its tables, logs, clock and settings
// (PolicyDeps) and the display side the policy reports to (PolicyHost). All of it is the
// owner's and outlives the policy. Loop thread only.
#pragma once

#include <string>

#include "engine/FtpSrvT.h"

namespace accounts {
class AccountTable;
class AccountStore;
}  // namespace accounts
namespace config {
struct Settings;
class Stats;
class StatTree;
class NewsList;
}  // namespace config
namespace logging {
class ActivityLogs;
}

namespace platform {
class Clock;
}

namespace policy {

class OnlineTable;
class IdleTable;
class BanTable;
class IpAccessTable;
class HammerTable;

struct PolicyDeps {
    accounts::AccountTable& accounts;
    accounts::AccountStore& users;  // users.dat: read at each check, counters written through it
    OnlineTable& online;
    IdleTable& idle;  // the idle time-out's rows, shown by the window
    BanTable& bans;
    IpAccessTable& ipAccess;
    HammerTable& hammer;
    config::Stats& stats;
    config::StatTree& statTree;
    config::NewsList& news;
    logging::ActivityLogs& logs;
    const platform::Clock& clock;
    // The owner's settings, read at each login ("enforce accounts", the user limit). The
    // anti-hammer ones reach the HammerTable through the owner.
    const config::Settings& settings;
    std::string dataDirectory;  // groups.dat is read from here
};

// The owner's display side, as the policy sees it.
class PolicyHost {
public:
    virtual ~PolicyHost() = default;

    // An event's notification (pop-up, sound, program).
    virtual void notifyEvent(const std::string& event, const std::string& user,
                             const std::string& address, const std::string& path) = 0;
    // Spy windows: a login of an account with "spy" opens one for its session when none is
    // open; each command line of a watched session goes to its window.
    virtual bool isSpyOpen(engine::SessionIdType session) const = 0;
    virtual bool anySpyOpen() const = 0;
    virtual void openSpy(engine::TFtpCtrlSocket& client) = 0;
    virtual void spyLine(engine::SessionIdType session, const std::string& line) = 0;
    // The number of sessions changed (the status display shows it against the user limit).
    virtual void sessionsChanged() = 0;
};

// The session did something now (the users-online page shows when).
void touch(engine::TFtpCtrlSocket& client, const platform::Clock& clock);

}  // namespace policy
