/*
 * Implements the advertising bot, plus the pure helpers its settings page uses: filling the
 * template's %variables%, joining and splitting template lines, validating the minutes field and
 * editing the channel list. The constructor wires the TXiRC callbacks. connect applies the server
 * and identity settings; once the login callback fires, the bot joins its channel, marks itself
 * logged in and arms the timer through applyTimer. Each tick runs advertise, which rebuilds the
 * text from the host's template and values and says every non-empty line in every listed channel.
 * loggedIn_ gates both the timer and advertise, and wanted_ records whether the service is meant
 * to be on.
 */
#include "irc/AdBot.h"

#include <algorithm>
#include <cctype>

#include "irc/IrcText.h"

namespace irc {

namespace {

// Matching runs on a lower-cased copy while the text is copied from the original; this works
// because tolower on single bytes keeps every position. name must already be lower case. Example:
// "Port %PORT%" with name "%port%" and value "21" becomes "Port 21". The search resumes after each
// match, so an inserted value is not rescanned within the same call.
void replaceNoCase(std::string& text, std::string_view name, const std::string& value) {
    const auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::string result;
    const std::string folded = lower(text);
    size_t pos = 0;
    for (size_t at; (at = folded.find(name, pos)) != std::string::npos; pos = at + name.size())
        result.append(text, pos, at - pos).append(value);
    result.append(text, pos);
    text = std::move(result);
}

// Channel names are compared with sameNick, so the duplicate test follows that function's rules
// rather than exact bytes.
bool containsNoCase(const std::vector<std::string>& list, const std::string& item) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& s) { return sameNick(s, item); });
}

// Example: "ftp" becomes "#ftp", and "#ftp" is kept as it is.
std::string withHash(const std::string& answer) {
    return answer.starts_with('#') ? answer : "#" + answer;
}

}  // namespace

// Each variable is a separate pass over the previous pass's result, so text inserted for %account%
// is searched again for %port%, %address% and %password%.
std::string fillAdTemplate(const std::string& text, const AdValues& values) {
    std::string out = text;
    replaceNoCase(out, "%account%", values.account);
    replaceNoCase(out, "%port%", values.port);
    replaceNoCase(out, "%address%", values.address);
    replaceNoCase(out, "%password%", values.password);
    return out;
}

// No separator follows the last line: {"a","b"} gives "a\r\nb".
std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i ? "\r\n" : "") + lines[i];
    return out;
}

// CR LF counts as one break, so "a\r\nb\n" gives {"a","b"}. An empty line between two breaks is
// kept ("a\n\nb" gives {"a","","b"}), while text after the last break is added only when it is
// non-empty.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

// parseNumber bounds the value by kMaxAdvertiseMinutes and zero is refused here, so a result
// always lies in 1..35791 and fits an int.
std::optional<int> advertiseMinutes(const std::string& text) {
    const auto n = parseNumber(text, kMaxAdvertiseMinutes);
    if (!n || *n == 0)
        return std::nullopt;
    return static_cast<int>(*n);
}

std::optional<std::vector<std::string>> addAdChannel(const std::vector<std::string>& list,
                                                     const std::string& answer) {
    // An empty answer changes nothing. The duplicate test runs after the '#' is added, so "ftp" is
    // refused when "#ftp" is already listed.
    if (answer.empty())
        return std::nullopt;
    const std::string channel = withHash(answer);
    if (containsNoCase(list, channel))
        return std::nullopt;
    auto out = list;
    out.push_back(channel);
    return out;
}

std::optional<std::vector<std::string>> editAdChannel(const std::vector<std::string>& list,
                                                      size_t index, const std::string& answer) {
    // An out-of-range index, an empty answer or an answer equal to the current entry changes
    // nothing. The duplicate test below also sees the entry being edited, so the answer "a" for
    // the entry "#a" is refused once it becomes "#a".
    if (index >= list.size() || answer == list[index] || answer.empty())
        return std::nullopt;
    const std::string channel = withHash(answer);
    if (containsNoCase(list, channel))
        return std::nullopt;
    auto out = list;
    out[index] = channel;
    return out;
}

// wire installs every callback on irc_ before anything can connect.
AdBot::AdBot(platform::EventLoop& loop, AdBotHost& host) : loop_(loop), host_(host), irc_(loop) {
    wire();
}

AdBot::~AdBot() {
    // The timer's callback captures this, so the timer is cancelled before the bot is destroyed.
    stopTimer();
}

bool AdBot::connect() {
    // A setting that does not parse leaves wanted_ and the connection unchanged and logs the
    // reason as a status line.
    if (!applyServerSetting(irc_, settings.server)) {
        serverLogLine("IRC server \"" + settings.server + "\" is not host or host:port", true);
        return false;
    }
    setBotIdentity(irc_, settings.nick, host_.versionText());
    // wanted_ is set and observers are told before Connect, so the service already shows as on
    // while connecting.
    wanted_ = true;
    stateChanged();
    irc_.Connect();
    return true;
}

void AdBot::disconnect() {
    irc_.Disconnect();
    wanted_ = false;
    stateChanged();
}

std::string AdBot::shownNick() const {
    // Before login the connection has no current nick, so the configured one is shown.
    return irc_.CurrentNick().empty() ? settings.nick : irc_.CurrentNick();
}

void AdBot::applyTimer() {
    const auto minutes = advertiseMinutes(settings.time);
    // Stopping first means a repeated call replaces the timer instead of adding a second one.
    // Example: "60" with minuteMs 60000 gives an interval of 3,600,000 ms.
    stopTimer();  // an invalid field leaves it off
    if (settings.advertise && loggedIn_ && minutes)
        timer_ = loop_.addTimer(
            *minutes * minuteMs, [this] { advertise(); }, true);
}

void AdBot::advertise() {
    // A tick that arrives after logoff does nothing.
    if (!loggedIn_)
        return;
    // The template and values are read again on each round, so edits and a changed account
    // password take effect at the next tick.
    const auto lines = splitLines(preview());
    for (const std::string& channel : host_.adChannels()) {
        for (const std::string& line : lines) {
            if (line.empty())
                continue;  // IRC has no empty message
            irc_.Say(channel, line);
            // Each line said is also added to that channel's view, prefixed with shownNick.
            views_.append(channel, shownNick() + ": " + line);
        }
    }
}

std::string AdBot::preview() {
    return fillAdTemplate(joinLines(host_.adTemplate()), host_.adValues());
}

void AdBot::send(const std::string& text) {
    // Text starting with "/j" is a join: everything after the spaces that follow it is the channel
    // name, and "/j" with nothing after it does nothing.
    if (text.rfind("/j", 0) == 0) {
        const size_t start = text.find_first_not_of(' ', 2);
        if (start != std::string::npos)
            irc_.Join(text.substr(start));
        return;
    }
    const size_t active = views_.active();
    // Ordinary text goes to the active view's channel; empty text, or no active view, sends
    // nothing.
    if (text.empty() || active == ChannelViews::npos)
        return;
    views_.appendAt(active, settings.nick + ": " + text);
    irc_.Say(views_.at(active).channel, text);
}

void AdBot::wire() {
    irc_.OnLoggedIn = [this](const std::string&, const std::string&) {
        host_.logBoth(kAdLoggedIn);
        views_.clearMapping();
        if (!settings.channel.empty())
            irc_.Join(settings.channel);
        // loggedIn_ must be set before applyTimer, which arms the timer only while logged in.
        loggedIn_ = true;
        applyTimer();
        stateChanged();
    };
    irc_.OnDisConnect = [this] {
        // The timer stays armed here; its ticks return early in advertise because loggedIn_ is now
        // false.
        host_.logBoth(kAdLoggedOff);
        loggedIn_ = false;
        wanted_ = false;
        stateChanged();
    };
    irc_.OnSocketError = [this](const std::string& error) {
        serverLogLine(error, true);
        // Only an error while the connection is neither disconnected nor logged in turns wanted_
        // off; in those two states it is left as it is.
        if (irc_.State() != Disconnected && irc_.State() != LoggedIn) {
            wanted_ = false;
            stateChanged();
        }
    };
    irc_.OnRawLog = [this](const std::string& text) { serverLogLine(text, true); };
    irc_.OnServerMsg = [this](const std::string& text) { serverLogLine(text); };
    irc_.OnCommand = [this](const std::string& command, const std::string& nick, const std::string&,
                            const std::string& content) {
        // Each command line is kept in the bounded transcript, and the stored line is passed to
        // the observer.
        transcript_.append(command + " " + nick + " " + content);
        if (OnTranscript)
            OnTranscript(transcript_.back());
    };
    irc_.OnPrivMsg = [this](const std::string& nick, const std::string&, const std::string& dest,
                            const std::string& content) {
        views_.append(dest, nick + ": " + content);
    };
    irc_.OnJoin = [this](const std::string& nick, const std::string&, const std::string& channel) {
        // A join by the bot's own nick and a join by anyone else are passed to different
        // ChannelViews calls.
        if (sameNick(nick, irc_.CurrentNick()))
            views_.ownJoin(channel);
        else
            views_.othersJoin(channel, nick);
    };
    irc_.OnPart = [this](const std::string& nick, const std::string&, const std::string& channel,
                         const std::string&) { views_.part(channel, nick); };
    irc_.OnKick = [this](const std::string&, const std::string&, const std::string& channel,
                         const std::string& person,
                         const std::string&) { views_.kick(channel, person); };
    irc_.OnNick = [this](const std::string& oldNick, const std::string&,
                         const std::string& newNick) { views_.nick(oldNick, newNick); };
    irc_.OnNames = [this](const std::string& channel, const std::string& data) {
        views_.names(channel, data);
    };
}

void AdBot::serverLogLine(const std::string& line, bool status) {
    // Every line is stored, even when no observer is set.
    serverLog_.append(line);
    if (OnServerLog)
        OnServerLog(line, status);
}

void AdBot::stopTimer() {
    // Id 0 means no timer, so only a real id is cancelled, and the field always ends as 0.
    if (timer_)
        loop_.cancelTimer(timer_);
    timer_ = 0;
}

void AdBot::stateChanged() {
    if (OnStateChanged)
        OnStateChanged();
}

}  // namespace irc
