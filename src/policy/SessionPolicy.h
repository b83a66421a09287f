// The owner's handlers of the engine's session hooks: admission at connect, the login policy,
// the validation of every file and directory command, the raw protocol log and the one-second
// tick (login time-out, anti-hammer expiry). Holds references to the owner's tables, logs and
// statistics, which must outlive it; keeps only per-session bookkeeping of its own (login
// deadlines, pending reply lines). Loop thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "accounts/AccountFiles.h"
#include "accounts/AccountStore.h"
#include "engine/FtpSrvT.h"
#include "platform/DataFile.h"
#include "policy/RatioQuota.h"

namespace accounts {
class AccountTable;
}
namespace config {
class Stats;
class StatTree;
class NewsList;
}  // namespace config
namespace logging {
class ActivityLogs;
}

namespace policy {

class OnlineTable;
class BanTable;
class IpAccessTable;
class HammerTable;
class IdleTable;

// What the handlers read and update. Everything is owned by the owner.
struct PolicyDeps {
    accounts::AccountTable& accounts;
    accounts::AccountStore& users;  // users.dat: read at each check, counters written through it
    OnlineTable& online;
    BanTable& bans;
    IpAccessTable& ipAccess;
    HammerTable& hammer;
    config::Stats& stats;
    config::StatTree& statTree;
    config::NewsList& news;
    logging::ActivityLogs& logs;
    const platform::Clock& clock;
    std::string dataDirectory;  // groups.dat is read from here
};

// The login settings of the security page. setSettings() hands the anti-hammer ones on to the
// HammerTable, so the table and the policy never disagree.
struct PolicySettings {
    bool enforceAccounts = true;
    bool maxUsersOn = false;
    int maxUsers = 1;
    bool antiHammer = false;
    int antiHammerConnections = 5;
    int antiHammerSeconds = 30;
};

class SessionPolicy {
public:
    // A session that has not logged in within this time is closed.
    static constexpr int64_t kLoginTimeoutMs = 120'000;

    explicit SessionPolicy(PolicyDeps deps);
    SessionPolicy(const SessionPolicy&) = delete;
    SessionPolicy& operator=(const SessionPolicy&) = delete;

    // Sets the engine's connect, disconnect, command, answer, login, validation and
    // file-path hooks to this policy's handlers. The server must outlive the policy or be
    // uninstalled (its hooks cleared) first.
    void install(engine::TFtpServer& server);

    void setSettings(const PolicySettings& settings);
    const PolicySettings& settings() const { return settings_; }

    // The owner's one-second timer: closes sessions that did not log in in time, expires
    // anti-hammer rows and closes sessions idle for longer than their account allows.
    void tick();

    // A line to send as the first line of the session's next reply, with that reply's code
    // ("452-..." before "452 Cannot RETR."), so the client always gets one well-formed reply.
    void addReplyLine(engine::SessionIdType session, const std::string& text);

    // Ratios, quota and the transfer counters; install() sets its hooks and ratioStep.
    RatioQuota& ratioQuota() { return ratioQuota_; }

    // ---- Hook handlers ----
    void ftpClientConnect(engine::TFtpServer& server, engine::TFtpCtrlSocket& client, int error);
    void ftpClientDisconnect(engine::TFtpServer& server, engine::TFtpCtrlSocket& client, int error);
    void ftpClientCommand(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                          engine::TFtpString& keyword, engine::TFtpString& params,
                          engine::TFtpString& answer);
    void ftpAnswerToClient(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                           engine::TFtpString& answer);
    void ftpAuthenticate(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                         const engine::TFtpString& userName, const engine::TFtpString& password,
                         bool& authenticated);
    void ftpChangeDirectory(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                            engine::TFtpString& directory, bool& allowed);
    void ftpMakeDirectory(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                          engine::TFtpString& directory, bool& allowed);
    void ftpValidateRmd(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                        engine::TFtpString& path, bool& allowed);
    void ftpValidateDele(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                         engine::TFtpString& path, bool& allowed);
    void ftpValidatePut(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                        engine::TFtpString& path, bool& allowed);
    void ftpValidateRnFr(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                         engine::TFtpString& path, bool& allowed);
    void ftpValidateRnTo(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                         engine::TFtpString& path, bool& allowed);
    // SIZE and MDTM.
    void ftpValidateSize(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                         engine::TFtpString& path, bool& allowed);
    void ftpValidateGet(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                        engine::TFtpString& path, bool& allowed);

    // ---- Collaborators set by the owner; all optional ----
    // Per-event notification (pop-up, sound, program).
    std::function<void(const std::string& event, const std::string& user,
                       const std::string& address, const std::string& path)>
        notifyEvent;
    std::function<bool(engine::SessionIdType session)> isSpyOpen;
    std::function<bool()> anySpyOpen;
    std::function<void(engine::TFtpCtrlSocket& client)> openSpy;
    // The connections text of the status display: "n / max" or "n / unlimited".
    std::function<void(const std::string& connections)> showConnections;
    // The idle time-out's record of the session, dropped at login and disconnect.
    std::function<void(engine::SessionIdType session)> removeIdleRow;
    // The idle time-out's table, kept by the owner. Unset: no session times out for idling.
    IdleTable* idleTable = nullptr;
    // A command line for the spy window watching the session (asked only when isSpyOpen, if
    // set, says one does). The password of PASS and SITE PSWD is already masked.
    std::function<void(engine::SessionIdType session, const std::string& line)> spyLine;
    // Download credit, asked for a download that permission and banned files allowed.
    // Returns false to refuse; it sends its own reply line (addReplyLine). Unset: allowed.
    std::function<bool(engine::TFtpCtrlSocket& client, const std::string& account,
                       const std::string& path)>
        ratioStep;

private:
    // One validation rule: the right asked for and what is reported either way.
    struct Rule {
        const char* operation;
        const char* allowedEvent;  // nullptr: none
        const char* allowedText;   // nullptr: no activity line
        const char* refusedText;
        bool eventUserIsAccount;  // the event names the account instead of the typed name
    };

    void touch(engine::TFtpCtrlSocket& client) const;
    // A transfer in progress ends first with its own 426 reply; then "220 Session timed out",
    // and the session ends once the line has gone out.
    void timeOut(engine::SessionIdType id);
    // Closed, its end not yet handled (its online row goes then): no longer a logged-in session.
    bool sessionEnding(engine::SessionIdType id) const;
    bool permitted(const std::string& account, const std::string& path, const char* operation);
    void validate(engine::TFtpCtrlSocket& client, const std::string& path, bool& allowed,
                  const Rule& rule);
    void notify(const char* event, const std::string& user, const std::string& address,
                const std::string& path) const;
    void activity(engine::TFtpCtrlSocket& client, const std::string& text) const;
    void updateStatus() const;
    bool fileBanned(const std::string& account, const std::string& path);

    // Login steps; each returns false when the login is refused.
    bool loginLimitsPass(engine::TFtpCtrlSocket& client, const std::string& name);
    bool homeDirectoryReady(engine::TFtpCtrlSocket& client, const std::string& homeDir);
    void loginSucceeded(engine::TFtpCtrlSocket& client, const std::string& name, int64_t icon);
    void refuseTooMany(engine::TFtpCtrlSocket& client);
    // USER, logged in or not: the session is back in the login state.
    void loggedOut(engine::TFtpCtrlSocket& client);
    void refuseAddress(engine::TFtpCtrlSocket& client, const std::string& address);

    // SITE commands and the idle time-out.
    void idleCommand(engine::TFtpCtrlSocket& client);
    void timeOutIdle();
    void siteCommand(engine::TFtpCtrlSocket& client, const std::string& params,
                     engine::TFtpString& answer);
    std::string siteWho() const;
    void siteKick(engine::TFtpCtrlSocket& client, const std::string& account,
                  const std::string& params, const std::string& target, engine::TFtpString& answer);
    void sitePswd(engine::TFtpCtrlSocket& client, const std::string& account,
                  const std::string& newPassword, engine::TFtpString& answer);

    PolicyDeps d_;
    PolicySettings settings_;
    accounts::AccountFiles files_;
    accounts::AccountStore& users_;
    platform::DataFile groups_;
    RatioQuota ratioQuota_;
    engine::TFtpServer* server_ = nullptr;

    struct Pending {
        std::vector<std::string> lines;  // first lines of the next reply
        std::string replacement;         // the whole next reply, when set
    };
    std::unordered_map<engine::SessionIdType, Pending> pending_;
    // Sessions still to log in, with the monotonic time they connected.
    std::unordered_map<engine::SessionIdType, int64_t> awaitingLogin_;
};

}  // namespace policy
