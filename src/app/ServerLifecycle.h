// Starting and stopping the FTP server and the settings that concern it: the greeting, the port,
// the bind address, the passive address and range, the upload speed cap and the status values
// that follow OnStart and OnStop. Operations return the texts the owner is shown; start-up
// failures become news items. Holds references to the owner's server, settings store, news,
// logs and desktop, which must outlive it. Loop thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/Desktop.h"
#include "config/NewsList.h"
#include "config/Settings.h"
#include "config/SettingsStore.h"
#include "engine/FtpSrv.h"
#include "logging/ActivityLog.h"
#include "platform/Clock.h"

namespace app {

inline constexpr const char* kOnlinePanel = "       Online";
inline constexpr const char* kOfflinePanel = "       Offline";
inline constexpr const char* kPortInUseTitle = "Error: Port in use";
inline constexpr const char* kNotStartedTitle = "Error: Server not started";

struct ServerStatus {
    bool online = false;                // as the engine last reported
    std::string panel = kOfflinePanel;  // first status bar panel
    bool toggleOnline = false;          // the start/stop toggle's picture
    std::string toggleHint = "Server is offline";
    std::string trayEntry = "Turn server on";
    std::string host;
    std::string port;           // shown while online
    std::string connections;    // "n / max" or "n / unlimited"
    int64_t onlineSinceMs = 0;  // monotonic; the uptime counters start here
};

// "220-Tarnby FTP Server <version>" CR LF, then "220-" + line + CR LF for every welcome line but
// the last and "220 " + the last line without a line end (the engine adds it). Without any
// welcome line the greeting still ends with a bare "220 " line, so clients see a final reply.
std::string buildGreeting(const std::vector<std::string>& welcome);

class ServerLifecycle {
public:
    ServerLifecycle(engine::TFtpServer& server, config::SettingsStore& store,
                    config::NewsList& news, logging::ActivityLogs& logs, Desktop& desktop,
                    const platform::Clock& clock);

    // OnStart and OnStop go to ftpStart and ftpStop.
    void install();
    // The loaded settings, as the window fields receive them at start: port, host, bind
    // address, passive address and range, speed cap, user limit; the welcome message is read.
    void applySettings(const config::Settings& settings);

    // ---- Start and stop ----
    // True when listening afterwards. A failure adds a news item; the server stays offline.
    bool StartServer();
    void stop();
    void toggle();  // the start/stop button
    void ftpStart(engine::TFtpServer& sender);
    void ftpStop(engine::TFtpServer& sender);
    const ServerStatus& status() const { return status_; }

    // ---- Greeting ----
    const std::vector<std::string>& welcomeMessage() const { return welcome_; }
    // Stored at once; sessions that connect afterwards get the new greeting.
    void setWelcomeMessage(const std::vector<std::string>& lines);

    // ---- Port ----
    const std::string& port() const { return port_; }
    void setPort(const std::string& text);  // stored at every change
    // While online: listen again on the port field's value. The error text when that fails.
    std::optional<std::string> applyPort();

    // ---- Bind address ----
    // The list becomes "Any" followed by the machine's addresses.
    void setNetworkValues(const std::vector<std::string>& addresses);
    const std::vector<std::string>& bindList() const { return bindList_; }
    const std::string& bindText() const { return bindText_; }
    int runTimeBind() const { return runTimeBind_; }
    // Both take effect at the next StartServer.
    void chooseBind(size_t index);
    void setBindText(const std::string& text);

    // ---- Passive address ----
    bool passiveEnabled() const { return passiveEnabled_; }
    const std::string& passiveAddress() const { return passiveText_; }
    // The field's text changed. The message when the box is on and the text is no address.
    std::optional<std::string> setPassiveAddress(const std::string& text);
    void setPassiveEnabled(bool on);

    // ---- Passive range ----
    // "Apply": ports first..last. The error text when refused (nothing changed then).
    std::optional<std::string> applyPassiveRange(int first, int last);

    // ---- Upload speed cap (the pacing reads it) ----
    bool speedCapEnabled() const { return speedCapEnabled_; }
    const std::string& speedCapText() const { return speedCapText_; }
    void setSpeedCapEnabled(bool on);
    // Returns what the field shows afterwards: the text, or the stored value when the text is
    // not a decimal number.
    std::string setSpeedCapText(const std::string& text);
    // Kilobytes per second as a decimal number (1.5 is 1.5 KB/s).
    double speedCapKBps() const;

    // ---- Status values ----
    void setHost(const std::string& host);
    void setUserLimit(bool on, int max);
    // The connections text after a session came or went.
    void refreshConnections();

    // "FTP address: <host> port: <port>" CR LF.
    std::string copyServerInfo() const;

private:
    void applyPassiveRangeAtStart(int first, int last);
    void reportStartFailure(const std::string& reason, bool inUse);
    void statusChanged();
    std::string connectionsText() const;

    engine::TFtpServer& server_;
    config::SettingsStore& store_;
    config::NewsList& news_;
    logging::ActivityLogs& logs_;
    Desktop& desktop_;
    const platform::Clock& clock_;

    ServerStatus status_;
    std::vector<std::string> welcome_;
    std::string port_ = "21";
    std::string host_;
    std::vector<std::string> bindList_;
    std::string bindText_ = "0.0.0.0";
    int runTimeBind_ = 0;
    bool passiveEnabled_ = false;
    std::string passiveText_;
    bool speedCapEnabled_ = false;
    std::string speedCapText_ = "0";
    bool userLimitOn_ = false;
    int userLimit_ = 1;
};

}  // namespace app
