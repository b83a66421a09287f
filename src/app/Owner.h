// The owner: creates and owns the FTP server, every table, the logs, statistics, news, settings
// and timers for the life of the program; runs the start-up sequence and installs the session
// policy on the server. Whatever shows things (window, headless mode, tests) is reached only
// through the Desktop. The EventLoop and the Desktop must outlive it. Loop thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "accounts/AccountStore.h"
#include "accounts/AccountTable.h"
#include "accounts/AdminTable.h"
#include "accounts/GroupTable.h"
#include "admin/SpyWindows.h"
#include "admin/UsersOnline.h"
#include "app/AccountAdmin.h"
#include "app/Desktop.h"
#include "app/IrcBots.h"
#include "app/OnlineChecks.h"
#include "app/Pacing.h"
#include "app/ServerLifecycle.h"
#include "app/Services.h"
#include "app/TextAdvertising.h"
#include "config/Autostart.h"
#include "config/CommandLine.h"
#include "config/LiveSettings.h"
#include "config/NewsList.h"
#include "config/Settings.h"
#include "config/SettingsStore.h"
#include "config/Startup.h"
#include "config/StatTree.h"
#include "config/Stats.h"
#include "engine/FtpSrv.h"
#include "logging/ActivityLog.h"
#include "notify/Notifier.h"
#include "platform/Clock.h"
#include "platform/DataFiles.h"
#include "platform/EventLoop.h"
#include "platform/FileStamp.h"
#include "platform/NetworkValues.h"
#include "platform/SingleInstance.h"
#include "policy/BanTable.h"
#include "policy/HammerTable.h"
#include "policy/IdleTable.h"
#include "policy/IpAccessTable.h"
#include "policy/OnlineTable.h"
#include "policy/SessionPolicy.h"

namespace app {

struct OwnerOptions {
    std::string dataDirectory;  // config::dataDirectory(--home)
    std::string storePath;      // config::storePath(--home)
    config::CommandLine commandLine;
    const platform::Clock* clock =
        nullptr;  // the system clock when not set; must outlive the owner
    // The run-at-start entry ("Load with windows"); empty: none is read or written.
    std::string autostartPath = {};
};

inline constexpr const char* kEnforceAccountsQuestion =
    "Are you sure you wish to allow full access to your computer? Tarnby FTP server will NOT "
    "enforce user accounts";

class Owner final : private config::StartupHost, private policy::PolicyHost {
public:
    Owner(platform::EventLoop& loop, Desktop& desktop, OwnerOptions options);
    ~Owner() override;
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;

    // Runs the start-up sequence and arms the timers. AlreadyRunning or Failed: the message
    // was shown; the program ends.
    config::StartupResult::Outcome start();
    // One second after start: the machine's addresses, then "start on load".
    void deferredStartup();
    // The one-second policy timer: login time-outs, anti-hammer expiry, counters due to be
    // written, and tables whose file was changed on disk (by the command-line
    // administration) are read again.
    void tick();
    // Writes every pending counter and statistic now (the owner's end does it too).
    void flushData();

    // ---- Settings ----
    // The one way to change a setting at run time: stored at once, kept, and applied by
    // whoever applies it. False when the row refuses the value (nothing changed) or the store
    // could not be written (reported; the value holds for this run). Settings with a change
    // rule of their own (the server's, below and in lifecycle()) go through that rule.
    bool changeSetting(config::setting::Id id, config::SettingValue value) {
        return settings_.set(id, std::move(value));
    }
    // Any setting's value now (kept ones from memory, the others from the store).
    config::SettingValue setting(config::setting::Id id) const { return settings_.get(id); }
    const config::Settings& settings() const { return settings_.values(); }
    // Switching enforcement off asks first; the answer No keeps it on. Returns the new state.
    bool setEnforceAccounts(bool on);
    void setMaxUsers(bool on, int max);

    // ---- General settings ----
    // "Load with windows": whether the run-at-start entry exists; checking writes it with this
    // executable's path, unchecking removes it. The reason when that failed.
    bool loadWithWindows() const { return autostart_.exists(); }
    std::optional<std::string> setLoadWithWindows(bool on);

    // ---- Components ----
    platform::EventLoop& loop() { return loop_; }
    Desktop& desktop() { return desktop_; }
    const std::string& dataDirectory() const { return options_.dataDirectory; }
    // The settings store, for reads; changes go through changeSetting.
    config::SettingsStore& store() { return settings_.store(); }
    logging::ActivityLogs& logs() { return logs_; }
    config::Stats& stats() { return stats_; }
    config::StatTree& statTree() { return statTree_; }
    config::NewsList& news() { return news_; }
    accounts::AccountTable& accounts() { return accounts_; }
    // users.dat: every read and write of it in this process goes through here.
    accounts::AccountStore& users() { return users_; }
    const platform::DataFiles& files() const { return files_; }
    accounts::GroupTable& groups() { return groups_; }
    accounts::AdminTable& admins() { return admins_; }
    policy::OnlineTable& online() { return online_; }
    policy::BanTable& bans() { return bans_; }
    policy::IpAccessTable& ipAccess() { return ipAccess_; }
    policy::HammerTable& hammer() { return hammer_; }
    policy::IdleTable& idle() { return idle_; }
    policy::SessionPolicy& policy() { return policy_; }
    engine::TFtpServer& server() { return server_; }
    ServerLifecycle& lifecycle() { return lifecycle_; }
    Pacing& pacing() { return pacing_; }
    // The services rows; a change shows as Table::Services.
    Services& services() { return services_; }
    TextAdvertising& textAdvertising() { return textAdvertising_; }
    // The public address and the update check (run by the deferred start-up).
    OnlineChecks& onlineChecks() { return onlineChecks_; }
    // What the status bar, the status page and the text advertising file show now.
    publish::StatusValues statusValues();
    AccountAdmin& accountAdmin() { return accountAdmin_; }
    IrcBots& ircBots() { return ircBots_; }
    notify::Notifier& notifier() { return notifier_; }
    // The users-online page's operations (selection, message, kick, ban, a spy window's
    // Perform) and the spy windows it shows; the window calls these directly and sets
    // usersOnline().OnDetailsChanged to redraw its panel.
    admin::UsersOnline& usersOnline() { return usersOnline_; }
    admin::SpyWindows& spyWindows() { return spies_; }
    const platform::NetworkValues& networkValues() const { return networkValues_; }
    bool loading() const { return loading_; }

private:
    // ---- Start-up steps ----
    void setLoading(bool loading) override { loading_ = loading; }
    void startStatusTimer() override;
    void showMessage(const std::string& text) override { desktop_.message(text); }
    void setCaption(const std::string& caption) override { desktop_.setCaption(caption); }
    void setTrayIcon(const std::string& path) override { desktop_.setTrayIcon(path); }
    void applySettings(const config::Settings& settings) override;
    void resetAddressList() override {}
    void restoreRunAtStart() override;
    void armDeferredStartup(int delayMs) override;
    void showNews() override { desktop_.tableChanged(Table::News); }
    void loadGroups() override;
    void armMinimizeTimer(int delayMs) override;
    void connectIrcAdmin(const std::string& nick, const std::string& server) override;
    void loadBans() override;
    void loadAdmins() override;
    size_t loadAccounts() override;
    void armSetupWizard(int delayMs) override;
    void loadIpAccess() override;
    void showStatTree() override { desktop_.tableChanged(Table::StatTree); }

    // ---- What the session policy reports and asks ----
    void notifyEvent(const std::string& event, const std::string& user, const std::string& address,
                     const std::string& path) override;
    bool isSpyOpen(engine::SessionIdType session) const override;
    bool anySpyOpen() const override;
    void openSpy(engine::TFtpCtrlSocket& client) override;
    void spyLine(engine::SessionIdType session, const std::string& line) override;
    void sessionsChanged() override;

    void wireComponents();
    void wireUsersOnline();
    notify::NotifierSetup notifierSetup();
    void applySetting(config::setting::Id id);
    void applyAntiHammer();
    void statusTick();
    void reloadChangedFiles();
    void oneShot(int delayMs, std::function<void()> fn);

    platform::EventLoop& loop_;
    Desktop& desktop_;
    OwnerOptions options_;
    const platform::Clock& clock_;
    platform::DataFiles files_;
    accounts::AccountStore users_;
    config::LiveSettings settings_;
    logging::ActivityLogs logs_;
    config::Stats stats_;
    config::StatTree statTree_;
    config::NewsList news_;
    accounts::AccountTable accounts_;
    accounts::GroupTable groups_;
    accounts::AdminTable admins_;
    policy::OnlineTable online_;
    policy::BanTable bans_;
    policy::IpAccessTable ipAccess_;
    policy::HammerTable hammer_;
    // Declared before the server, like everything the policy calls: the server's hooks call
    // into it until the server is gone.
    policy::IdleTable idle_;
    admin::SpyWindows spies_;
    notify::Notifier notifier_;
    policy::SessionPolicy policy_;
    engine::TFtpServer server_;
    admin::UsersOnline usersOnline_;
    ServerLifecycle lifecycle_;
    Pacing pacing_;
    Services services_;
    TextAdvertising textAdvertising_;
    OnlineChecks onlineChecks_;
    AccountAdmin accountAdmin_;
    // After everything it asks about; its end sends QUIT while they still exist.
    IrcBots ircBots_;
    platform::NetworkValues networkValues_;
    std::unique_ptr<platform::SingleInstance> instance_;
    config::Autostart autostart_;

    uint64_t accountsGeneration_ = 0;  // of users_ when the AccountTable was last loaded
    platform::FileWatch bansWatch_;
    platform::FileWatch groupsWatch_;
    platform::FileWatch adminsWatch_;
    bool loading_ = false;
    platform::EventLoop::TimerId statusTimer_ = 0;
    platform::EventLoop::TimerId policyTimer_ = 0;
    std::vector<platform::EventLoop::TimerId> oneShots_;
};

}  // namespace app
