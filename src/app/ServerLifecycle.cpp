#include "app/ServerLifecycle.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include "config/StoredTexts.h"
#include "platform/AsyncSocket.h"
#include "platform/IpAddress.h"

namespace app {

namespace {

constexpr int kLastPort = 65535;

}  // namespace

std::string buildGreeting(const std::vector<std::string>& welcome) {
    std::string greeting = "220-Tarnby FTP Server " + config::dottedVersion() + "\r\n";
    if (welcome.empty())
        return greeting + "220 ";
    for (size_t i = 0; i + 1 < welcome.size(); ++i)
        greeting += "220-" + welcome[i] + "\r\n";
    return greeting + "220 " + welcome.back();
}

ServerLifecycle::ServerLifecycle(engine::TFtpServer& server, config::SettingsStore& store,
                                 config::NewsList& news, logging::ActivityLogs& logs,
                                 Desktop& desktop, const platform::Clock& clock)
    : server_(server), store_(store), news_(news), logs_(logs), desktop_(desktop), clock_(clock) {
    welcome_ = config::welcomeMessage(store_);
    server_.Banner = buildGreeting(welcome_);
}

void ServerLifecycle::install() {
    server_.OnStart = [this](engine::TFtpServer& sender) { ftpStart(sender); };
    server_.OnStop = [this](engine::TFtpServer& sender) { ftpStop(sender); };
}

void ServerLifecycle::applySettings(const config::Settings& s) {
    port_ = s.port;
    host_ = s.host;
    status_.host = s.host;
    // The stored bind address applies from the first start on.
    bindText_ = s.bind.empty() ? "0.0.0.0" : s.bind;
    passiveEnabled_ = s.passiveMode;
    if (!s.passiveIP.empty()) {
        if (auto refused = setPassiveAddress(s.passiveIP))
            desktop_.message(*refused);
    }
    applyPassiveRangeAtStart(s.passiveSmallPort, s.passiveBigPort);
    speedCapEnabled_ = s.enableMaxUpload;
    speedCapText_ = s.maxUpload;
    userLimitOn_ = s.maxUsers;
    userLimit_ = s.maxUsersAllowed;
    welcome_ = config::welcomeMessage(store_);
    server_.Banner = buildGreeting(welcome_);
    status_.connections = connectionsText();
}

// ---- Start and stop ----

bool ServerLifecycle::StartServer() {
    server_.Addr = bindText_ == "Any" ? "0.0.0.0" : bindText_;
    server_.Banner = buildGreeting(welcome_);
    server_.Port = port_;
    status_.toggleHint = "Server is online";
    try {
        server_.StartListening();
    } catch (const platform::ESocketException& e) {
        reportStartFailure(e.what(), e.code == platform::WSAEADDRINUSE);
    } catch (const std::exception& e) {
        reportStartFailure(e.what(), false);
    }
    return server_.IsListening();
}

void ServerLifecycle::reportStartFailure(const std::string& reason, bool inUse) {
    if (inUse)
        news_.addNewsItem(kPortInUseTitle, "Port " + port_ + " is already in use.");
    else
        news_.addNewsItem(kNotStartedTitle, "Port " + port_ + " could not be opened: " + reason);
}

void ServerLifecycle::stop() {
    server_.StopListening();
}

void ServerLifecycle::toggle() {
    if (status_.toggleOnline) {
        status_.toggleOnline = false;
        status_.toggleHint = "Server is offline";
        stop();
    } else {
        StartServer();
        status_.toggleOnline = true;
        status_.toggleHint = "Server is online";
    }
    statusChanged();
}

void ServerLifecycle::ftpStart(engine::TFtpServer& sender) {
    logs_.logRaw("Server online");
    logs_.logSimple("Server is online");
    status_.online = true;
    status_.onlineSinceMs = clock_.monotonicMs();
    status_.host = host_;
    status_.port = std::to_string(sender.ListenPort());
    status_.connections = connectionsText();
    status_.panel = kOnlinePanel;
    status_.trayEntry = "Turn server off";
    statusChanged();
}

void ServerLifecycle::ftpStop(engine::TFtpServer&) {
    logs_.logRaw("Server offline");
    logs_.logSimple("Server is offline");
    status_.online = false;
    status_.connections = connectionsText();
    status_.panel = kOfflinePanel;
    status_.trayEntry = "Turn server on";
    statusChanged();
}

// ---- Greeting ----

void ServerLifecycle::setWelcomeMessage(const std::vector<std::string>& lines) {
    welcome_ = lines;
    config::setWelcomeMessage(store_, lines);
    server_.Banner = buildGreeting(welcome_);
}

// ---- Port ----

void ServerLifecycle::setPort(const std::string& text) {
    port_ = text;
    store_.writeString(config::kServer, "Port", text);
}

std::optional<std::string> ServerLifecycle::applyPort() {
    if (status_.panel == kOfflinePanel)
        return std::nullopt;
    server_.StopListening();
    server_.Port = port_;
    try {
        server_.StartListening();
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// ---- Bind address ----

void ServerLifecycle::setNetworkValues(const std::vector<std::string>& addresses) {
    bindList_ = {"Any"};
    bindList_.insert(bindList_.end(), addresses.begin(), addresses.end());
    if (bindText_ == "0.0.0.0")
        bindText_ = "Any";
    desktop_.tableChanged(Table::BindList);
}

void ServerLifecycle::chooseBind(size_t index) {
    if (index >= bindList_.size())
        return;
    runTimeBind_ = static_cast<int>(index);
    bindText_ = bindList_[index];
    store_.writeString(config::kServer, "bind", bindText_);
}

void ServerLifecycle::setBindText(const std::string& text) {
    bindText_ = text;
    store_.writeString(config::kServer, "bind", text);
}

// ---- Passive address ----

std::optional<std::string> ServerLifecycle::setPassiveAddress(const std::string& text) {
    passiveText_ = text;
    if (passiveEnabled_ && !platform::isValidIpAddress(text)) {
        setPassiveEnabled(false);
        return "The passive IP address " + text + " is not a valid IP address.";
    }
    if (passiveEnabled_)
        server_.PasvIpAddr = text;
    store_.writeString(config::kServer, "Passive IP", text);
    return std::nullopt;
}

void ServerLifecycle::setPassiveEnabled(bool on) {
    passiveEnabled_ = on;
    store_.writeBool(config::kServer, "passive mode", on);
    // The box decides at once: off means the connection's own address is announced again.
    if (!on)
        server_.PasvIpAddr.clear();
    else if (platform::isValidIpAddress(passiveText_))
        server_.PasvIpAddr = passiveText_;
}

// ---- Passive range ----

void ServerLifecycle::applyPassiveRangeAtStart(int first, int last) {
    // A last port below the first cannot come from Apply; read it as the whole upper range.
    if (last < first)
        last = kLastPort;
    try {
        server_.SetPasvPortRangeStart(first);
        server_.SetPasvPortRangeSize(last - first + 1);
    } catch (const std::exception& e) {
        desktop_.message(e.what());
    }
}

std::optional<std::string> ServerLifecycle::applyPassiveRange(int first, int last) {
    if (first < 1 || first > kLastPort - 1)
        return "The first passive port must be from 1 to 65534";
    if (last < 1 || last > kLastPort)
        return "The last passive port must be from 1 to 65535";
    if (last < first)
        return "The last passive port can't be below the first";
    try {
        server_.SetPasvPortRangeStart(first);
        store_.writeInteger(config::kServer, "passive mode small port", first);
        server_.SetPasvPortRangeSize(last - first + 1);
        store_.writeInteger(config::kServer, "passive mode big port", last);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// ---- Upload speed cap ----

void ServerLifecycle::setSpeedCapEnabled(bool on) {
    speedCapEnabled_ = on;
    store_.writeBool(config::kServer, "enable max upload", on);
}

std::string ServerLifecycle::setSpeedCapText(const std::string& text) {
    if (config::isDecimalNumber(text)) {
        speedCapText_ = text;
        store_.writeString(config::kServer, "max upload", text);
    } else {
        speedCapText_ = store_.readString(config::kServer, "max upload");
    }
    return speedCapText_;
}

double ServerLifecycle::speedCapKBps() const {
    double value = 0;
    std::from_chars(speedCapText_.data(), speedCapText_.data() + speedCapText_.size(), value);
    return value;
}

// ---- Status values ----

void ServerLifecycle::setHost(const std::string& host) {
    host_ = host;
    status_.host = host;
    store_.writeString(config::kServer, "Host", host);
    statusChanged();
}

void ServerLifecycle::setUserLimit(bool on, int max) {
    userLimitOn_ = on;
    userLimit_ = std::clamp(max, 1, 2000);
    refreshConnections();
}

void ServerLifecycle::refreshConnections() {
    const std::string text = connectionsText();
    if (text == status_.connections)
        return;
    status_.connections = text;
    statusChanged();
}

std::string ServerLifecycle::connectionsText() const {
    return std::to_string(server_.SessionCount()) + " / " +
           (userLimitOn_ ? std::to_string(userLimit_) : std::string("unlimited"));
}

void ServerLifecycle::statusChanged() {
    desktop_.serverStatusChanged();
}

std::string ServerLifecycle::copyServerInfo() const {
    const std::string port = server_.Port == "ftp" ? "21" : server_.Port;
    return "FTP address: " + host_ + " port: " + port + "\r\n";
}

}  // namespace app
