// The administration bot: one TXiRC that joins the owner's channel and answers "!" commands from
// administrators who logged in by private message. Everything it asks of the server (the
// administrators, statistics, sessions, start and stop) goes through AdminBotHost, which the
// owner implements; the bot knows no policy and no files. Loop thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "irc/ChannelViews.h"
#include "irc/CpuUsage.h"
#include "irc/XiRC.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"

namespace irc {

inline constexpr const char* kLoggedInReply = "You are now logged in.";
inline constexpr const char* kAdminLoggedIn = "IRC admin bot logged in";
inline constexpr const char* kAdminLoggedOff = "IRC admin bot logged off";
inline constexpr size_t kMaxRawLogLines = 5000;

struct BotAdmin {
    std::string name;
    std::string password;
    bool irc = false;  // only these may log in
};

struct OnlineUser {
    uint64_t id = 0;
    std::string account;
    std::string address;
};

class AdminBotHost {
public:
    virtual ~AdminBotHost() = default;
    virtual std::vector<BotAdmin> botAdmins() = 0;
    // Both activity logs (the bot's logged in / logged off lines).
    virtual void logBoth(const std::string& text) = 0;
    // stats.dat section "main", read now; "0" when missing.
    virtual std::string statsCounter(const std::string& key) = 0;
    virtual std::string osUptimeText() = 0;
    virtual std::string serverUptimeText() = 0;
    virtual std::string versionText() = 0;  // dotted version
    // The start procedure (address, greeting, port). Nothing when listening, else the reason.
    virtual std::optional<std::string> startFtp() = 0;
    virtual void stopFtp() = 0;
    virtual std::vector<OnlineUser> onlineUsers() = 0;
    // Closes the session's control connection; false when no session has the id.
    virtual bool kickSession(uint64_t id) = 0;
};

// "Tarnby FTP Server " + version: the quit message of both bots and the product's address.
std::string quitMessage(const std::string& version);
// The advertising text of the transcripts' "Advertise Tarnby FTP Server".
std::string advertiseText(const std::string& version);
// Nick, alternative nick, user and CTCP answers of the product's bots.
void setBotIdentity(TXiRC& irc, const std::string& nick, const std::string& version);
// Host and port from a "server" setting; false when it is not "host" or "host:port".
bool applyServerSetting(TXiRC& irc, const std::string& server);

class AdminBot {
public:
    struct Settings {
        std::string server;  // "host" or "host:port"
        std::string channel;
        std::string nick;
    };
    struct Login {
        std::string nick;     // exact
        std::string address;  // user@host it logged in from
    };

    AdminBot(platform::EventLoop& loop, AdminBotHost& host, const platform::Clock& clock,
             std::string cpuStatPath = "/proc/stat");

    TXiRC& irc() { return irc_; }
    Settings settings;

    // The owner's Connect and Disconnect. Connect: false (nothing started) when the server
    // setting is not "host" or "host:port".
    bool connect();
    void disconnect();
    // The service row: "On" from Connect until a disconnect or a failed attempt.
    bool serviceOn() const { return wanted_; }
    // The setting fields: locked from Connect until a disconnect (a failed attempt keeps them).
    bool fieldsLocked() const { return fieldsLocked_; }
    bool loggedIn() const { return irc_.State() == LoggedIn; }

    // The send box: "/j" joins what follows; anything else is said in the active view.
    void send(const std::string& text);
    void say(const std::string& target, const std::string& text);  // and echo into its view
    std::string shownNick() const;

    ChannelViews& views() { return views_; }
    const BoundedLines& rawLog() const { return rawLog_; }
    const std::vector<Login>& loggedInAdmins() const { return admins_; }

    // A line was added to the raw log: a status line (a connect failure, a closed connection)
    // or a line the server sent. The connection was wanted or dropped.
    std::function<void(const std::string& line, bool status)> OnRawLog;
    std::function<void()> OnStateChanged;

private:
    void wire();
    void rawLogLine(const std::string& line, bool status = false);
    void onRawData(const std::string& line);
    void onPrivMsg(const std::string& nick, const std::string& address, const std::string& dest,
                   const std::string& content);
    bool tryLogin(const std::string& nick, const std::string& address, const std::string& content);
    void command(const std::string& nick, const std::string& replyTarget,
                 const std::string& content);
    void reply(const std::string& target, const std::string& text);
    void kick(const std::string& target, const std::string& content);
    void logOut(const std::string& nick);
    void stateChanged();

    AdminBotHost& host_;
    const platform::Clock& clock_;
    TXiRC irc_;
    CpuUsage cpu_;
    ChannelViews views_;
    BoundedLines rawLog_{kMaxRawLogLines};
    std::vector<Login> admins_;
    bool wanted_ = false;
    bool fieldsLocked_ = false;
};

}  // namespace irc
