// The owner's two IRC bots: the administration bot and the advertising bot, their settings
// (sections "IRC Admin" and "IRC advertising"), the advertising list, template and account
// (stored), and everything the bots ask of the server. Holds references to the owner's parts,
// which must outlive it. Loop thread only.
#pragma once

#include <string>
#include <vector>

#include "accounts/AccountStore.h"
#include "accounts/AccountTable.h"
#include "accounts/AdminTable.h"
#include "app/Desktop.h"
#include "app/ServerLifecycle.h"
#include "app/Services.h"
#include "config/LiveSettings.h"
#include "config/Stats.h"
#include "engine/FtpSrv.h"
#include "irc/AdBot.h"
#include "irc/AdminBot.h"
#include "logging/ActivityLog.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "policy/OnlineTable.h"

namespace app {

struct IrcBotsDeps {
    platform::EventLoop& loop;
    Desktop& desktop;
    const platform::Clock& clock;
    config::LiveSettings& settings;
    logging::ActivityLogs& logs;
    config::Stats& stats;
    accounts::AdminTable& admins;
    accounts::AccountTable& accounts;
    accounts::AccountStore& users;
    policy::OnlineTable& online;
    engine::TFtpServer& server;
    ServerLifecycle& lifecycle;
    Services& services;  // the bots' rows
};

class IrcBots final : private irc::AdminBotHost, private irc::AdBotHost {
public:
    explicit IrcBots(IrcBotsDeps deps);
    ~IrcBots() override;  // QUIT with the product's quit message
    IrcBots(const IrcBots&) = delete;
    IrcBots& operator=(const IrcBots&) = delete;

    irc::AdminBot& admin() { return admin_; }
    irc::AdBot& advertiser() { return ad_; }

    // Start-up loaded the settings (nobody was told of each).
    void settingsLoaded() { copySettings(); }
    // A setting of either section changed (the owner's one way to change settings).
    void settingChanged(config::setting::Id id);
    // Start-up: each bot whose "connect" setting is set.
    void connectAtStart();
    void connectAdmin();
    void disconnectAdmin();
    void connectAdvertiser();
    void disconnectAdvertiser();
    // Both bots leave with the quit message (the program ends).
    void quit();

    // ---- Advertising list, template and account (stored at once) ----
    const std::vector<std::string>& adChannelList() const;
    bool addAdChannel(const std::string& answer);
    bool editAdChannel(size_t index, const std::string& answer);
    bool removeAdChannel(size_t index);
    const std::vector<std::string>& adTemplateLines() const;
    void setAdTemplate(const std::string& text);
    // The variable after the template's last line break.
    void appendAdVariable(const std::string& variable);
    void setAdAccount(const std::string& name);
    std::vector<std::string> accountNames() const;

    // ---- The transcripts' menu ----
    void advertiseProduct();
    void clearAdminChat();

private:
    // AdminBotHost
    std::vector<irc::BotAdmin> botAdmins() override;
    void logBoth(const std::string& text) override;
    std::string statsCounter(const std::string& key) override;
    std::string osUptimeText() override;
    std::string serverUptimeText() override;
    std::string versionText() override;
    std::optional<std::string> startFtp() override;
    void stopFtp() override;
    std::vector<irc::OnlineUser> onlineUsers() override;
    bool kickSession(uint64_t id) override;
    // AdBotHost
    std::vector<std::string> adChannels() override { return adChannelList(); }
    std::vector<std::string> adTemplate() override { return adTemplateLines(); }
    std::string adAccount() override;
    irc::AdValues adValues() override;

    void copySettings();

    IrcBotsDeps d_;
    irc::AdminBot admin_;
    irc::AdBot ad_;
};

}  // namespace app
