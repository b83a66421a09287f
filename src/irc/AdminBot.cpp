/*
 * Runs the administration bot, and holds the helpers both bots share for identity and server
 * settings. A nick that privately sends "!admin <name> <password>" matching an IRC-enabled
 * BotAdmin from the host is recorded as a nick and address pair. Later messages from a recorded
 * pair are dispatched as commands: time, uptime, stats, CPU use and online users, starting or
 * stopping FTP, kicking a session, quitting. Part, kick, quit and kill remove a nick's login, a
 * nick change carries it to the new nick, and a disconnect clears all of them. Raw server lines
 * feed the raw log with login passwords masked.
 */
#include "irc/AdminBot.h"

#include "platform/TimeText.h"

namespace irc {

namespace {

// Sent line by line to the asking nick by !help.
constexpr const char* kHelp[] = {"Command list:", "!ftponline !ftpoffline",
                                 "!kick",         "!quit",
                                 "!reloadirc",    "!stats",
                                 "!status",       "!today",
                                 "!uptime",       "!usersonline"};

// Splits on single spaces and drops empty pieces, so "a  b " gives {"a","b"}. The loop runs while
// pos <= size, so the last piece is taken even without a trailing space.
std::vector<std::string_view> tokens(std::string_view line) {
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (pos <= line.size()) {
        size_t end = line.find(' ', pos);
        if (end == std::string_view::npos)
            end = line.size();
        if (end > pos)
            out.push_back(line.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

// A login line carries a password: the raw log keeps only "!admin".
std::string withoutPassword(const std::string& line) {
    const size_t at = line.find(" :!admin");
    if (at == std::string::npos)
        return line;
    // at + 8 keeps exactly " :!admin", so ":n!u@h PRIVMSG bot :!admin bob pw" is logged as ":n!u@h
    // PRIVMSG bot :!admin ***".
    return line.substr(0, at + 8) + " ***";
}

}  // namespace

std::string quitMessage(const std::string& version) {
    return "Tarnby FTP Server " + version;
}

std::string advertiseText(const std::string& version) {
    return "I am using Tarnby FTP Server " + version + " ( " + quitMessage(version) + " )";
}

// The nick comes from the settings and the version reply from quitMessage; the other identity
// fields are fixed.
void setBotIdentity(TXiRC& irc, const std::string& nick, const std::string& version) {
    irc.User.Nick = nick;
    irc.User.AltNick = "TNBY";
    irc.User.UserName = "goats";
    irc.User.Email = "goatemail";
    irc.CTCPInfo.ClientInfo = "Tarnby FTP server";
    irc.CTCPInfo.Version = quitMessage(version);
    irc.CTCPInfo.UserInfo = "Tarnby FTP server";
    irc.CTCPInfo.Finger = "Tarnby FTP server";
}

bool applyServerSetting(TXiRC& irc, const std::string& server) {
    const auto address = parseServerSetting(server);
    // A setting that parseServerSetting rejects, or one without a host, leaves irc's Host and Port
    // unchanged.
    if (!address || address->host.empty())
        return false;
    irc.Host = address->host;
    irc.Port = address->port;
    return true;
}

AdminBot::AdminBot(platform::EventLoop& loop, AdminBotHost& host, const platform::Clock& clock,
                   std::string cpuStatPath)
    : host_(host), clock_(clock), irc_(loop), cpu_(std::move(cpuStatPath)) {
    // The connection keeps a pointer to clock_, so the clock passed in must outlive the bot.
    irc_.Clock = &clock_;
    wire();
}

bool AdminBot::connect() {
    if (!applyServerSetting(irc_, settings.server)) {
        rawLogLine("IRC server \"" + settings.server + "\" is not host or host:port", true);
        return false;
    }
    setBotIdentity(irc_, settings.nick, host_.versionText());
    wanted_ = true;
    // fieldsLocked_ is cleared only by disconnect or a completed disconnection, so a failed
    // attempt still keeps the fields locked.
    fieldsLocked_ = true;
    stateChanged();
    irc_.Connect();
    return true;
}

void AdminBot::disconnect() {
    irc_.Disconnect();
    wanted_ = false;
    fieldsLocked_ = false;
    stateChanged();
}

std::string AdminBot::shownNick() const {
    return irc_.CurrentNick().empty() ? settings.nick : irc_.CurrentNick();
}

void AdminBot::send(const std::string& text) {
    // Handled as in AdBot::send: "/j <channel>" joins, and other text goes to the active view's
    // channel.
    if (text.rfind("/j", 0) == 0) {
        const size_t start = text.find_first_not_of(' ', 2);
        if (start != std::string::npos)
            irc_.Join(text.substr(start));
        return;
    }
    const size_t active = views_.active();
    if (text.empty() || active == ChannelViews::npos)
        return;
    views_.appendAt(active, settings.nick + ": " + text);
    irc_.Say(views_.at(active).channel, text);
}

// The line is also recorded in the target's view under the current nick, so the view shows the
// bot's own replies.
void AdminBot::say(const std::string& target, const std::string& text) {
    irc_.Say(target, text);
    views_.append(target, shownNick() + ": " + text);
}

void AdminBot::wire() {
    irc_.OnLoggedIn = [this](const std::string&, const std::string&) {
        host_.logBoth(kAdminLoggedIn);
        views_.clearMapping();
        if (!settings.channel.empty())
            irc_.Join(settings.channel);
        // Sampling at login gives the first !status a baseline to compare against.
        cpu_.sample();  // the first status reply compares with this
        stateChanged();
    };
    irc_.OnDisConnect = [this] {
        host_.logBoth(kAdminLoggedOff);
        // Every login ends with the connection, so admins must log in again after reconnecting.
        admins_.clear();
        wanted_ = false;
        fieldsLocked_ = false;
        stateChanged();
    };
    irc_.OnSocketError = [this](const std::string& error) {
        rawLogLine(error, true);
        if (irc_.State() != Disconnected && irc_.State() != LoggedIn) {
            wanted_ = false;  // the attempt failed; the fields stay locked until Disconnect
            stateChanged();
        }
    };
    irc_.OnRawLog = [this](const std::string& text) { rawLogLine(text, true); };
    irc_.OnServerMsg = [this](const std::string& text) { rawLogLine(text); };
    irc_.OnRawData = [this](const std::string& line) { onRawData(line); };
    irc_.OnPrivMsg = [this](const std::string& nick, const std::string& address,
                            const std::string& dest, const std::string& content) {
        onPrivMsg(nick, address, dest, content);
    };
    irc_.OnJoin = [this](const std::string& nick, const std::string&, const std::string& channel) {
        if (sameNick(nick, irc_.CurrentNick()))
            views_.ownJoin(channel);
        else
            views_.othersJoin(channel, nick);
    };
    irc_.OnPart = [this](const std::string& nick, const std::string&, const std::string& channel,
                         const std::string&) {
        // Leaving any one channel ends that nick's login, even if the nick is still in other
        // channels.
        logOut(nick);
        views_.part(channel, nick);
    };
    irc_.OnKick = [this](const std::string&, const std::string&, const std::string& channel,
                         const std::string& person, const std::string&) {
        views_.kick(channel, person);
        logOut(person);
    };
    irc_.OnQuit = [this](const std::string& nick, const std::string&, const std::string&) {
        logOut(nick);
    };
    irc_.OnKill = [this](const std::string&, const std::string& victim, const std::string&) {
        logOut(victim);
    };
    irc_.OnNick = [this](const std::string& oldNick, const std::string&,
                         const std::string& newNick) {
        // Only the first login with the old nick is renamed, and its address is kept.
        for (auto& login : admins_) {
            if (login.nick == oldNick) {
                login.nick = newNick;
                break;
            }
        }
        views_.nick(oldNick, newNick);
    };
    irc_.OnNames = [this](const std::string& channel, const std::string& data) {
        views_.names(channel, data);
    };
}

void AdminBot::rawLogLine(const std::string& line, bool status) {
    rawLog_.append(line);
    if (OnRawLog)
        OnRawLog(line, status);
}

void AdminBot::onRawData(const std::string& line) {
    const auto t = tokens(line);
    // Lines with fewer than four tokens are not logged at all. For MODE, token 2 is the target, 3
    // the mode and 4 its argument, as in ":op!u@h MODE #chan +o nick".
    if (t.size() < 4)
        return;
    if (t[1] == "MODE" && t.size() >= 5)
        views_.mode(t[2], t[3], t[4]);
    rawLogLine(withoutPassword(line));
}

void AdminBot::onPrivMsg(const std::string& nick, const std::string& address,
                         const std::string& dest, const std::string& content) {
    views_.append(dest, nick + ": " + content);
    // A message addressed to the bot's own nick is private, and the reply then goes to the sender;
    // otherwise it goes to the channel.
    const bool privately = sameNick(dest, irc_.CurrentNick());
    const std::string replyTarget = privately ? nick : dest;
    // Any message beginning "!admin" is consumed here and never runs a command, whether or not it
    // logs in.
    if (content.rfind("!admin", 0) == 0) {
        const bool known = std::any_of(admins_.begin(), admins_.end(),
                                       [&](const Login& l) { return l.nick == nick; });
        // A password said in a channel is refused: everyone there has read it.
        if (!known && privately)
            tryLogin(nick, address, content);
        return;
    }
    // Commands need both the nick and the address recorded at login; a message from the same nick
    // at another address is ignored.
    const bool loggedIn = std::any_of(admins_.begin(), admins_.end(), [&](const Login& l) {
        return l.nick == nick && l.address == address;
    });
    if (loggedIn)
        command(nick, replyTarget, content);
}

bool AdminBot::tryLogin(const std::string& nick, const std::string& address,
                        const std::string& content) {
    for (const BotAdmin& admin : host_.botAdmins()) {
        // Index 7 is just after "!admin " (six characters and a space). For the name "bob",
        // passwordAt is 7 + 3 + 1 = 11, so "!admin bob pw" compares "pw".
        const size_t nameAt = 7;
        const size_t passwordAt = nameAt + admin.name.size() + 1;
        // Admins without IRC access, or with a blank name or password, are skipped, as is content
        // too short to reach the password.
        if (!admin.irc || admin.name.empty() || admin.password.empty() ||
            content.size() < passwordAt)
            continue;
        if (content.compare(nameAt, admin.name.size(), admin.name) != 0)
            continue;
        // The password compared is everything from passwordAt, up to 999 characters, so any
        // trailing text makes the match fail.
        if (content.substr(passwordAt, 999) != admin.password)
            continue;
        irc_.Say(nick, kLoggedInReply);
        // The first matching admin logs the nick in, and later entries are not tried.
        admins_.push_back({nick, address});
        return true;
    }
    return false;
}

void AdminBot::reply(const std::string& target, const std::string& text) {
    say(target, text);
}

void AdminBot::command(const std::string& nick, const std::string& target,
                       const std::string& content) {
    if (content == "!today") {
        reply(target, "Today is: " + platform::dateTimeTextShort(clock_.wallTime()));
    } else if (content == "!uptime") {
        const std::string os = host_.osUptimeText();
        // The operating-system line is sent with extra spaces but recorded in the view with one.
        irc_.Say(target, "Windows Uptime:   " + os);
        views_.append(target, shownNick() + ": Windows Uptime: " + os);
        reply(target, "Tarnby FTP Server: " + host_.serverUptimeText());
    } else if (content == "!help") {
        // Help goes privately to the asking nick even when asked in a channel, and is not recorded
        // in any view.
        for (const char* line : kHelp)
            irc_.Say(nick, line);
    } else if (content == "!reloadirc") {
        // Quits with the version message, then connects again with the current settings; if they
        // no longer parse, connect logs that and stays off.
        irc_.Quit(quitMessage(host_.versionText()));
        connect();
    } else if (content == "!quit") {
        irc_.Quit(quitMessage(host_.versionText()));
    } else if (content == "!stats") {
        reply(target, "FTP stats");
        reply(target, "Number of connects: " + host_.statsCounter("connects"));
        reply(target, "Number of user logins: " + host_.statsCounter("logins"));
    } else if (content == "!status") {
        reply(target, "Tarnby FTP Server " + host_.versionText());
        // A sample without a value is reported as 0.
        reply(target, cpuUsageText(cpu_.sample().value_or(0)));
        reply(target, "End of status");
    } else if (content == "!ftpoffline") {
        reply(target, "FTP is offline");
        // The reply is sent before the server is stopped.
        host_.stopFtp();
    } else if (content == "!ftponline") {
        const auto error = host_.startFtp();
        // startFtp gives an error text on failure, and that text is sent instead of the online
        // message.
        reply(target, error ? *error : "FTP is online");
    } else if (content == "!usersonline") {
        reply(target, "Users online:");
        for (const OnlineUser& user : host_.onlineUsers())
            reply(target, "ID: " + std::to_string(user.id) + " User: " + user.account +
                              " IP: " + user.address);
    } else if (content.rfind("!kick", 0) == 0) {
        kick(target, content);
    }
}

void AdminBot::kick(const std::string& target, const std::string& content) {
    // Skips "!kick " (six characters), so "!kick 42" gives "42" and a bare "!kick" gives an empty
    // text.
    const std::string text = content.size() > 6 ? content.substr(6, 9999) : std::string();
    const auto id = parseNumber(text, UINT64_MAX);
    if (!id) {
        reply(target, "ID \"" + text + "\" is not a number.");
        return;
    }
    // kickSession reports whether the id matched a session.
    reply(target, "ID " + text + (host_.kickSession(*id) ? " was kicked" : " not found"));
}

void AdminBot::logOut(const std::string& nick) {
    // Logout goes by nick alone and removes only the first matching login.
    const auto it = std::find_if(admins_.begin(), admins_.end(),
                                 [&](const Login& l) { return l.nick == nick; });
    if (it != admins_.end())
        admins_.erase(it);
}

void AdminBot::stateChanged() {
    if (OnStateChanged)
        OnStateChanged();
}

}  // namespace irc
