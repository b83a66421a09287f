// The advertising bot: one TXiRC that joins the owner's channel and, every N minutes while
// logged in, says the filled-in template in every channel of its list, one message per template
// line. The list, the template and the chosen account come from AdBotHost (the owner stores
// them); so do the server's address, port and the account's password. Loop thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "irc/AdminBot.h"
#include "irc/ChannelViews.h"
#include "irc/XiRC.h"
#include "platform/EventLoop.h"

namespace irc {

inline constexpr const char* kAdLoggedIn = "IRC advertising bot logged in";
inline constexpr const char* kAdLoggedOff = "IRC advertising bot logged off";
// Minutes whose interval in milliseconds still fits the timer's 32-bit range.
inline constexpr int kMaxAdvertiseMinutes = 35791;

struct AdVariable {
    const char* name;
    const char* description;
};
inline constexpr AdVariable kAdVariables[] = {
    {"%account%", "The account name"},
    {"%password%", "The account password"},
    {"%address%", "The IP/Domain name"},
    {"%port%", "The server port number"},
};

struct AdValues {
    std::string account, port, address, password;
};

// Every occurrence of each variable (any letter case) replaced, in the order account, port,
// address, password.
std::string fillAdTemplate(const std::string& text, const AdValues& values);
// The template's lines joined with CR LF, as the preview shows it.
std::string joinLines(const std::vector<std::string>& lines);
// Lines of a text (CR LF, LF or CR end a line).
std::vector<std::string> splitLines(const std::string& text);
// The minutes field as a timer interval: a whole number from 1 to 35 791, else nothing.
std::optional<int> advertiseMinutes(const std::string& text);

// The channel list's prompts. Each gives the new list, or nothing when nothing changes.
std::optional<std::vector<std::string>> addAdChannel(const std::vector<std::string>& list,
                                                     const std::string& answer);
std::optional<std::vector<std::string>> editAdChannel(const std::vector<std::string>& list,
                                                      size_t index, const std::string& answer);

class AdBotHost {
public:
    virtual ~AdBotHost() = default;
    virtual void logBoth(const std::string& text) = 0;
    virtual std::string versionText() = 0;
    virtual std::vector<std::string> adChannels() = 0;
    virtual std::vector<std::string> adTemplate() = 0;
    virtual std::string adAccount() = 0;
    virtual AdValues adValues() = 0;  // the account's password read now
};

class AdBot {
public:
    struct Settings {
        std::string server;
        std::string channel;
        std::string nick;
        bool advertise = false;
        std::string time = "60";
    };

    AdBot(platform::EventLoop& loop, AdBotHost& host);
    ~AdBot();
    AdBot(const AdBot&) = delete;
    AdBot& operator=(const AdBot&) = delete;

    TXiRC& irc() { return irc_; }
    Settings settings;
    // The length of a minute for the timer; tests shorten it.
    int64_t minuteMs = 60000;

    bool connect();
    void disconnect();
    bool serviceOn() const { return wanted_; }
    bool loggedIn() const { return loggedIn_; }
    bool timerArmed() const { return timer_ != 0; }

    // The "Advertise every:" box or a login: the timer runs when the box is ticked, the bot is
    // logged in and the minutes are valid.
    void applyTimer();
    // One advertising round now (the timer's tick).
    void advertise();
    std::string preview();

    void send(const std::string& text);
    std::string shownNick() const;

    ChannelViews& views() { return views_; }
    BoundedLines& transcript() { return transcript_; }
    const BoundedLines& serverLog() const { return serverLog_; }

    std::function<void(const std::string& line)> OnTranscript;
    std::function<void(const std::string& line, bool status)> OnServerLog;
    std::function<void()> OnStateChanged;

private:
    void wire();
    void serverLogLine(const std::string& line, bool status = false);
    void stopTimer();
    void stateChanged();

    platform::EventLoop& loop_;
    AdBotHost& host_;
    TXiRC irc_;
    ChannelViews views_;
    BoundedLines transcript_;
    BoundedLines serverLog_;
    platform::EventLoop::TimerId timer_ = 0;
    bool loggedIn_ = false;
    bool wanted_ = false;
};

}  // namespace irc
