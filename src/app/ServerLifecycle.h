// Starting and stopping the FTP server and the change rules of the settings that concern it: the
// greeting, the port, the bind address, the passive address and range, the upload speed cap
// and the status values that follow OnStart and OnStop. The values themselves live in the
// owner's LiveSettings; this applies them to the engine. Operations return the texts the owner
// is shown; start-up failures become news items. Holds references to the owner's server,
// settings, news, logs, desktop and clock, which must outlive it. Loop thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/Desktop.h"
#include "config/LiveSettings.h"
#include "config/NewsList.h"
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

// How a start went: true when listening; otherwise why not (the text of its news item).
struct StartResult {
    bool listening = false;
    std::string reason;
    explicit operator bool() const { return listening; }
};

class ServerLifecycle {
public:
    ServerLifecycle(engine::TFtpServer& server, config::LiveSettings& settings,
                    config::NewsList& news, logging::ActivityLogs& logs, Desktop& desktop,
                    const platform::Clock& clock);

    // OnStart and OnStop go to ftpStart and ftpStop.
    void install();
    // The loaded settings reach the engine at start, as the window fields would apply them:
    // the greeting, the passive address and range.
    void applySettings();
    // A setting changed (the owner's one way to change them): applies it where it concerns
    // the engine or the status values.
    void settingChanged(config::setting::Id id);

    // ---- Start and stop ----
    // A failure adds a news item and says why; the server stays offline.
    StartResult StartServer();
    void stop();
    // The start/stop button. Turning the server on gives what StartServer gave; turning it
    // off gives "not listening" without a reason.
    StartResult toggle();
    void ftpStart(engine::TFtpServer& sender);
    void ftpStop(engine::TFtpServer& sender);
    const ServerStatus& status() const { return status_; }

    // ---- Greeting ----
    const std::vector<std::string>& welcomeMessage() const { return values().welcome; }
    // Stored at once; sessions that connect afterwards get the new greeting.
    void setWelcomeMessage(const std::vector<std::string>& lines);

    // ---- Port ----
    const std::string& port() const { return values().port; }
    // Stored at every change; an empty text is not (the stored port stays).
    void setPort(const std::string& text);
    // While online: listen again on the port field's value. The error text when that fails.
    std::optional<std::string> applyPort();

    // ---- Bind address ----
    // The list becomes "Any" followed by the machine's addresses.
    void setNetworkValues(const std::vector<std::string>& addresses);
    const std::vector<std::string>& bindList() const { return bindList_; }
    // The address field: the chosen address, "Any" (or "0.0.0.0" before the list is filled)
    // for every address.
    std::string bindText() const;
    int runTimeBind() const { return runTimeBind_; }
    // Both take effect at the next StartServer.
    void chooseBind(size_t index);
    void setBindText(const std::string& text);

    // ---- Passive address ----
    bool passiveEnabled() const { return values().passiveMode; }
    const std::string& passiveAddress() const { return values().passiveIP; }
    // The field's text changed. The message when the box is on and the text is no address.
    std::optional<std::string> setPassiveAddress(const std::string& text);
    void setPassiveEnabled(bool on);

    // ---- Passive range ----
    // "Apply": ports first..last. The error text when refused (nothing changed then).
    std::optional<std::string> applyPassiveRange(int first, int last);

    // ---- Upload speed cap (the pacing reads it) ----
    bool speedCapEnabled() const { return values().enableMaxUpload; }
    const std::string& speedCapText() const { return values().maxUpload; }
    void setSpeedCapEnabled(bool on);
    // Returns what the field shows afterwards: the text, or the stored value when the text is
    // not a decimal number.
    std::string setSpeedCapText(const std::string& text);
    // Kilobytes per second as a decimal number (1.5 is 1.5 KB/s).
    double speedCapKBps() const;

    // ---- Status values ----
    void setHost(const std::string& host);
    // The connections text after a session came or went, or the user limit changed.
    void refreshConnections();

    // "FTP address: <host> port: <port>" CR LF.
    std::string copyServerInfo() const;

private:
    const config::Settings& values() const { return settings_.values(); }
    void applyPassiveRangeAtStart(int first, int last);
    void applyPassiveAddress();
    std::string reportStartFailure(const std::string& reason, bool inUse);
    void statusChanged();
    std::string connectionsText() const;

    engine::TFtpServer& server_;
    config::LiveSettings& settings_;
    config::NewsList& news_;
    logging::ActivityLogs& logs_;
    Desktop& desktop_;
    const platform::Clock& clock_;

    ServerStatus status_;
    std::vector<std::string> bindList_;
    int runTimeBind_ = 0;
};

}  // namespace app
