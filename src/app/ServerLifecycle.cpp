/*
 * Ties the engine's server to the live settings and the status values the desktop shows. The
 * constructor gives the server a greeting at once, and install routes OnStart and OnStop to
 * ftpStart and ftpStop, which fill status_ and notify the desktop. applySettings pushes the stored
 * values at start; afterwards the setters only store through settings_.set, and settingChanged
 * carries the ids it handles into the engine or status_. Start failures become news items plus the
 * returned reason text.
 */
#include "app/ServerLifecycle.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include "platform/AsyncSocket.h"
#include "platform/IpAddress.h"

namespace app {

namespace {

constexpr int kLastPort = 65535;

// One wording for both a stored address refused at start and a typed one.
std::string passiveRefusal(const std::string& text) {
    return "The passive IP address " + text + " is not a valid IP address.";
}

}  // namespace

std::string buildGreeting(const std::vector<std::string>& welcome) {
    std::string greeting = "220-Tarnby FTP Server " + config::dottedVersion() + "\r\n";
    if (welcome.empty())
        return greeting + "220 ";
    // i + 1 < size keeps the last line for the final "220 " reply; with a single line the loop
    // body never runs. welcome is known to be non-empty here.
    for (size_t i = 0; i + 1 < welcome.size(); ++i)
        greeting += "220-" + welcome[i] + "\r\n";
    return greeting + "220 " + welcome.back();
}

ServerLifecycle::ServerLifecycle(engine::TFtpServer& server, config::LiveSettings& settings,
                                 config::NewsList& news, logging::ActivityLogs& logs,
                                 Desktop& desktop, const platform::Clock& clock)
    : server_(server),
      settings_(settings),
      news_(news),
      logs_(logs),
      desktop_(desktop),
      clock_(clock) {
    // The banner is set before applySettings so the server always has one.
    server_.Banner = buildGreeting(values().welcome);
}

void ServerLifecycle::install() {
    server_.OnStart = [this](engine::TFtpServer& sender) { ftpStart(sender); };
    server_.OnStop = [this](engine::TFtpServer& sender) { ftpStop(sender); };
}

void ServerLifecycle::applySettings() {
    const config::Settings& s = values();
    status_.host = s.host;
    // A stored address the box cannot use switches the box off, as typing it would.
    if (s.passiveMode && !s.passiveIP.empty() && !platform::isValidIpAddress(s.passiveIP)) {
        desktop_.message(passiveRefusal(s.passiveIP));
        settings_.set(config::setting::PassiveMode, false);
    }
    applyPassiveAddress();
    // The start variant tolerates a stored range in the wrong order and reports engine refusals as
    // a message instead of returning them.
    applyPassiveRangeAtStart(s.passiveSmallPort, s.passiveBigPort);
    server_.Banner = buildGreeting(s.welcome);
    status_.connections = connectionsText();
}

void ServerLifecycle::settingChanged(config::setting::Id id) {
    using namespace config::setting;
    // Ids not listed here, such as Port and Bind, take effect only at the next StartServer or
    // applyPort.
    switch (id) {
        case Welcome:
            server_.Banner = buildGreeting(values().welcome);
            break;
        case PassiveMode:
        case PassiveIP:
            applyPassiveAddress();
            break;
        case Host:
            status_.host = values().host;
            statusChanged();
            break;
        case MaxUsers:
        case MaxUsersAllowed:
            refreshConnections();
            break;
        default:
            break;
    }
}

// ---- Start and stop ----

StartResult ServerLifecycle::StartServer() {
    const std::string bind = bindText();
    // The list's "Any" entry stands for the wildcard address.
    server_.Addr = bind == "Any" ? "0.0.0.0" : bind;
    server_.Banner = buildGreeting(values().welcome);
    server_.Port = values().port;
    status_.toggleHint = "Server is online";
    StartResult result;
    try {
        // The socket handler comes first so that an address-in-use error is told apart from other
        // failures.
        server_.StartListening();
    } catch (const platform::ESocketException& e) {
        result.reason = reportStartFailure(e.what(), e.code == platform::WSAEADDRINUSE);
    } catch (const std::exception& e) {
        result.reason = reportStartFailure(e.what(), false);
    }
    // The result comes from the server's own state, not from whether an exception was caught.
    result.listening = server_.IsListening();
    return result;
}

std::string ServerLifecycle::reportStartFailure(const std::string& reason, bool inUse) {
    const std::string& port = values().port;
    // With port "2121" in use, this gives "Port 2121 is already in use."
    const std::string text = inUse ? "Port " + port + " is already in use."
                                   : "Port " + port + " could not be opened: " + reason;
    news_.addNewsItem(inUse ? kPortInUseTitle : kNotStartedTitle, text);
    return text;
}

void ServerLifecycle::stop() {
    server_.StopListening();
}

StartResult ServerLifecycle::toggle() {
    StartResult result;
    // The branch follows the toggle's picture, not status_.online.
    if (status_.toggleOnline) {
        status_.toggleOnline = false;
        status_.toggleHint = "Server is offline";
        stop();
    } else {
        result = StartServer();
        status_.toggleOnline = true;
        status_.toggleHint = "Server is online";
    }
    statusChanged();
    return result;
}

void ServerLifecycle::ftpStart(engine::TFtpServer& sender) {
    logs_.logRaw("Server online");
    logs_.logSimple("Server is online");
    status_.online = true;
    // Monotonic time, so the uptime counters are unaffected by changes to the wall clock.
    status_.onlineSinceMs = clock_.monotonicMs();
    status_.host = values().host;
    // The shown port is the number the engine reports listening on, not the setting's text.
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
    settings_.set(config::setting::Welcome, lines);
}

// ---- Port ----

void ServerLifecycle::setPort(const std::string& text) {
    settings_.set(config::setting::Port, text);
}

std::optional<std::string> ServerLifecycle::applyPort() {
    // While offline nothing is done; the stored port is used at the next start.
    if (status_.panel == kOfflinePanel)
        return std::nullopt;
    // The server stops before restarting on the new port; if the restart throws, it stays stopped
    // and the error text is returned.
    server_.StopListening();
    server_.Port = values().port;
    try {
        server_.StartListening();
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// ---- Bind address ----

void ServerLifecycle::setNetworkValues(const std::vector<std::string>& addresses) {
    // "Any" is always entry 0, so index 0 chooses every address.
    bindList_ = {"Any"};
    bindList_.insert(bindList_.end(), addresses.begin(), addresses.end());
    desktop_.tableChanged(Table::BindList);
}

std::string ServerLifecycle::bindText() const {
    const std::string& bind = values().bind;
    if (bind.empty() || bind == "0.0.0.0")
        return bindList_.empty() ? "0.0.0.0" : "Any";
    return bind;
}

void ServerLifecycle::chooseBind(size_t index) {
    // An out-of-range index is ignored and nothing is stored.
    if (index >= bindList_.size())
        return;
    runTimeBind_ = static_cast<int>(index);
    settings_.set(config::setting::Bind, bindList_[index]);
}

void ServerLifecycle::setBindText(const std::string& text) {
    settings_.set(config::setting::Bind, text);
}

// ---- Passive address ----

std::optional<std::string> ServerLifecycle::setPassiveAddress(const std::string& text) {
    // Validity is checked only while passive mode is on; with it off, any text is stored.
    if (values().passiveMode && !platform::isValidIpAddress(text)) {
        // The field keeps the text for this run; the stored address stays the last good one.
        settings_.setForThisRun(config::setting::PassiveIP, text);
        setPassiveEnabled(false);
        return passiveRefusal(text);
    }
    settings_.set(config::setting::PassiveIP, text);
    return std::nullopt;
}

void ServerLifecycle::setPassiveEnabled(bool on) {
    settings_.set(config::setting::PassiveMode, on);
}

// The box decides at once: off means the connection's own address is announced again.
void ServerLifecycle::applyPassiveAddress() {
    const config::Settings& s = values();
    // Mode on with an invalid address leaves PasvIpAddr unchanged.
    if (!s.passiveMode)
        server_.PasvIpAddr.clear();
    else if (platform::isValidIpAddress(s.passiveIP))
        server_.PasvIpAddr = s.passiveIP;
}

// ---- Passive range ----

void ServerLifecycle::applyPassiveRangeAtStart(int first, int last) {
    // A last port below the first cannot come from Apply; read it as the whole upper range.
    if (last < first)
        last = kLastPort;
    try {
        // first 5000 and last 4000 become 5000..65535, so the size is 65535 - 5000 + 1 = 60536.
        server_.SetPasvPortRangeStart(first);
        server_.SetPasvPortRangeSize(last - first + 1);
    } catch (const std::exception& e) {
        desktop_.message(e.what());
    }
}

std::optional<std::string> ServerLifecycle::applyPassiveRange(int first, int last) {
    // The first port stops at 65534, so 65535 is refused as a first port.
    if (first < 1 || first > kLastPort - 1)
        return "The first passive port must be from 1 to 65534";
    if (last < 1 || last > kLastPort)
        return "The last passive port must be from 1 to 65535";
    if (last < first)
        return "The last passive port can't be below the first";
    try {
        // Each setting is stored right after the engine accepts the matching value.
        server_.SetPasvPortRangeStart(first);
        settings_.set(config::setting::PassiveSmallPort, first);
        server_.SetPasvPortRangeSize(last - first + 1);
        settings_.set(config::setting::PassiveBigPort, last);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// ---- Upload speed cap ----

void ServerLifecycle::setSpeedCapEnabled(bool on) {
    settings_.set(config::setting::EnableMaxUpload, on);
}

std::string ServerLifecycle::setSpeedCapText(const std::string& text) {
    settings_.set(config::setting::MaxUpload, text);  // refused unless a decimal number
    return values().maxUpload;
}

double ServerLifecycle::speedCapKBps() const {
    const std::string& text = values().maxUpload;
    double value = 0;
    // from_chars reads only a leading number and leaves value at 0 when none parses, so "1.5"
    // gives 1.5 and "" gives 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// ---- Status values ----

void ServerLifecycle::setHost(const std::string& host) {
    settings_.set(config::setting::Host, host);
}

void ServerLifecycle::refreshConnections() {
    const std::string text = connectionsText();
    // An unchanged text triggers no status notification.
    if (text == status_.connections)
        return;
    status_.connections = text;
    statusChanged();
}

std::string ServerLifecycle::connectionsText() const {
    return config::connectionsText(server_.SessionCount(), values());
}

void ServerLifecycle::statusChanged() {
    desktop_.serverStatusChanged();
}

std::string ServerLifecycle::copyServerInfo() const {
    // The service name "ftp" is shown as its standard port 21.
    const std::string port = server_.Port == "ftp" ? "21" : server_.Port;
    return "FTP address: " + values().host + " port: " + port + "\r\n";
}

}  // namespace app
