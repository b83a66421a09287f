/*
 * Ties the two IRC bots to the rest of the program. The constructor copies the settings into both
 * bots and routes their log and state callbacks to the desktop and the services rows. The bots are
 * given this object, whose methods supply admins, online users, counters, uptimes and the
 * advertising values, and carry out actions such as starting or stopping the server and closing a
 * session. Edits to the channel list, template and account are written to the settings store;
 * copySettings() copies settings into the bots from settingChanged() and before each connect.
 */
#include "app/IrcBots.h"

#include "accounts/AccountFiles.h"
#include "config/Settings.h"
#include "publish/StatusText.h"

namespace app {

IrcBots::IrcBots(IrcBotsDeps deps)
    : d_(deps), admin_(d_.loop, *this, d_.clock), ad_(d_.loop, *this) {
    // Settings are copied before any callback is set, so the bots hold the configured values from
    // the start.
    copySettings();
    admin_.OnRawLog = [this](const std::string& line, bool status) {
        d_.desktop.ircLogLine(IrcBot::Admin, line, status);
    };
    admin_.OnStateChanged = [this] {
        // The services row follows the bot's own serviceOn(); then the desktop is told to show the
        // bot again.
        d_.services.set(Service::IrcAdmin, admin_.serviceOn());
        d_.desktop.ircStateChanged(IrcBot::Admin);
    };
    ad_.OnServerLog = [this](const std::string& line, bool status) {
        d_.desktop.ircLogLine(IrcBot::Advertising, line, status);
    };
    ad_.OnStateChanged = [this] {
        d_.services.set(Service::IrcAdvertise, ad_.serviceOn());
        d_.desktop.ircStateChanged(IrcBot::Advertising);
    };
}

IrcBots::~IrcBots() {
    // The bots' events would reach a desktop and logs that are going away.
    admin_.OnStateChanged = nullptr;
    ad_.OnStateChanged = nullptr;
    quit();
}

void IrcBots::copySettings() {
    const config::Settings& s = d_.settings.values();
    // The admin bot takes server, channel and nick as one aggregate; the advertiser's fields are
    // set one by one, including the advertise flag and the time.
    admin_.settings = {s.ircAdminServer, s.ircAdminChannel, s.ircAdminNick};
    ad_.settings.server = s.advertiseServer;
    ad_.settings.channel = s.advertiseChannel;
    ad_.settings.nick = s.advertiseNick;
    ad_.settings.advertise = s.advertise;
    ad_.settings.time = s.advertiseTime;
}

void IrcBots::settingChanged(config::setting::Id id) {
    using namespace config::setting;
    switch (id) {
        case IrcAdminServer:
        case IrcAdminChannel:
        case IrcAdminNick:
        case AdvertiseServer:
        case AdvertiseChannel:
        case AdvertiseNick:
        case AdvertiseTime:  // takes effect at the next login or click on the box
            copySettings();
            break;
        case Advertise:
            copySettings();
            // Advertise is the only setting that also takes effect at once: after the new value is
            // copied, the advertiser's timer is applied.
            ad_.applyTimer();
            break;
        default:
            break;
    }
}

void IrcBots::connectAtStart() {
    const config::Settings& s = d_.settings.values();
    if (s.ircAdminConnect)
        connectAdmin();
    if (s.advertiseConnect)
        connectAdvertiser();
}

void IrcBots::connectAdmin() {
    // Settings are copied again right before connecting, so the connection uses the current
    // values.
    copySettings();
    admin_.connect();
}

void IrcBots::disconnectAdmin() {
    admin_.disconnect();
}

void IrcBots::connectAdvertiser() {
    copySettings();
    ad_.connect();
}

void IrcBots::disconnectAdvertiser() {
    ad_.disconnect();
}

void IrcBots::quit() {
    const std::string message = irc::quitMessage(config::dottedVersion());
    // Quit is sent only to a bot whose connection is not Disconnected; both bots get the same
    // message built from the version.
    if (admin_.irc().State() != irc::Disconnected)
        admin_.irc().Quit(message);
    if (ad_.irc().State() != irc::Disconnected)
        ad_.irc().Quit(message);
}

// ---- Advertising list, template and account ----

const std::vector<std::string>& IrcBots::adChannelList() const {
    return d_.settings.values().adChannels;
}

bool IrcBots::addAdChannel(const std::string& answer) {
    // The helper returns no list when the answer is refused; then nothing is stored and false is
    // returned.
    auto list = irc::addAdChannel(adChannelList(), answer);
    return list && d_.settings.set(config::setting::AdChannels, std::move(*list));
}

bool IrcBots::editAdChannel(size_t index, const std::string& answer) {
    auto list = irc::editAdChannel(adChannelList(), index, answer);
    return list && d_.settings.set(config::setting::AdChannels, std::move(*list));
}

bool IrcBots::removeAdChannel(size_t index) {
    // A copy of the list is edited and stored as a whole; an index past the end changes nothing
    // and returns false.
    auto list = adChannelList();
    if (index >= list.size())
        return false;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    return d_.settings.set(config::setting::AdChannels, std::move(list));
}

const std::vector<std::string>& IrcBots::adTemplateLines() const {
    return d_.settings.values().adTemplate;
}

void IrcBots::setAdTemplate(const std::string& text) {
    d_.settings.set(config::setting::AdTemplate, irc::splitLines(text));
}

void IrcBots::appendAdVariable(const std::string& variable) {
    auto lines = adTemplateLines();
    lines.push_back(variable);  // after the last line break: a line of its own
    d_.settings.set(config::setting::AdTemplate, std::move(lines));
}

void IrcBots::setAdAccount(const std::string& name) {
    d_.settings.set(config::setting::AdAccount, name);
}

std::vector<std::string> IrcBots::accountNames() const {
    std::vector<std::string> names;
    for (const auto& row : d_.accounts.rows())
        names.push_back(row.name);
    return names;
}

std::string IrcBots::adAccount() {
    return d_.settings.values().adAccount;
}

irc::AdValues IrcBots::adValues() {
    irc::AdValues v;
    v.account = adAccount();
    // Without an advertising account the password stays empty and the account data is not read.
    v.password =
        v.account.empty() ? "" : d_.users.get().readString(v.account, accounts::key::kPassword, "");
    v.address = d_.server.Addr;
    // While listening, the port actually in use is shown; otherwise the configured Port text.
    v.port = d_.server.IsListening() ? std::to_string(d_.server.ListenPort()) : d_.server.Port;
    return v;
}

// ---- The transcripts' menu ----

void IrcBots::advertiseProduct() {
    const std::string text = irc::advertiseText(config::dottedVersion());
    const std::string channel = d_.settings.values().ircAdminChannel;
    if (!channel.empty())
        admin_.irc().Say(channel, text);
    const std::string line = admin_.shownNick() + ": " + text;
    // The line goes to the active channel view only when one exists, always to the advertiser's
    // transcript, and to OnTranscript only if it is set.
    if (admin_.views().active() != irc::ChannelViews::npos)
        admin_.views().appendAt(admin_.views().active(), line);
    ad_.transcript().append(line);
    if (ad_.OnTranscript)
        ad_.OnTranscript(line);
}

void IrcBots::clearAdminChat() {
    if (admin_.views().active() != irc::ChannelViews::npos)
        admin_.views().clearTranscript(admin_.views().active());
}

// ---- What the administration bot asks ----

std::vector<irc::BotAdmin> IrcBots::botAdmins() {
    std::vector<irc::BotAdmin> out;
    for (const auto& row : d_.admins.rows())
        out.push_back({row.name, row.password, row.irc});
    return out;
}

void IrcBots::logBoth(const std::string& text) {
    d_.logs.logRaw(text);
    d_.logs.logSimple(text);
}

std::string IrcBots::statsCounter(const std::string& key) {
    return d_.stats.mainCounter(key);
}

std::string IrcBots::osUptimeText() {
    return publish::uptimeText(publish::osUptimeMs());
}

std::string IrcBots::serverUptimeText() {
    const ServerStatus& status = d_.lifecycle.status();
    // Offline gives zero. Online gives the monotonic time since going online; for example, now
    // 90000 ms and online since 30000 ms give 60000 ms.
    return publish::uptimeText(status.online ? d_.clock.monotonicMs() - status.onlineSinceMs : 0);
}

std::string IrcBots::versionText() {
    return config::dottedVersion();
}

std::optional<std::string> IrcBots::startFtp() {
    // Already listening counts as success: nullopt means no error to report.
    if (d_.server.IsListening())
        return std::nullopt;
    // As the start button does, so the window shows the server on.
    const StartResult result =
        d_.lifecycle.status().toggleOnline ? d_.lifecycle.StartServer() : d_.lifecycle.toggle();
    if (result)
        return std::nullopt;
    // A failed start without a reason still yields a text, so the bot has something to report.
    return result.reason.empty() ? std::string("FTP could not be started") : result.reason;
}

void IrcBots::stopFtp() {
    // Like startFtp, this goes through toggle() when toggleOnline is set, as the window's button
    // does, and through stop() otherwise.
    if (d_.lifecycle.status().toggleOnline)
        d_.lifecycle.toggle();
    else
        d_.lifecycle.stop();
}

std::vector<irc::OnlineUser> IrcBots::onlineUsers() {
    std::vector<irc::OnlineUser> out;
    d_.online.forEach([&](const policy::OnlineRow& row) {
        out.push_back({row.session, row.account, row.ip});
    });
    return out;
}

bool IrcBots::kickSession(uint64_t id) {
    // The bot's 64-bit id is cast to the engine's session id type; an id with no session gives
    // false.
    auto* session = d_.server.FindSession(static_cast<engine::SessionIdType>(id));
    if (!session)
        return false;
    session->Close();
    return true;
}

}  // namespace app
