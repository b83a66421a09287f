// Records every event of a TXiRC as one text, "Name(arg|arg|...)", in the order raised.
#pragma once

#include <string>
#include <vector>

#include "irc/XiRC.h"

namespace irctest {

struct Recorder {
    std::vector<std::string> events;

    template <class... A>
    void add(const char* name, const A&... args) {
        std::string text = std::string(name) + "(";
        bool firstArg = true;
        ((text += (firstArg ? "" : "|") + toText(args), firstArg = false), ...);
        events.push_back(text + ")");
    }
    static std::string toText(const std::string& s) { return s; }
    static std::string toText(int v) { return std::to_string(v); }
    static std::string toText(long v) { return std::to_string(v); }

    // Events of one name only.
    std::vector<std::string> named(const std::string& name) const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.compare(0, name.size() + 1, name + "(") == 0)
                out.push_back(e);
        return out;
    }
    size_t count(const std::string& name) const { return named(name).size(); }

    // Every event but OnRawData and OnCommand unless asked for.
    void attach(irc::TXiRC& c, bool withRawAndCommand = false) {
        using S = const std::string&;
        if (withRawAndCommand) {
            c.OnRawData = [this](S t) { add("RawData", t); };
            c.OnCommand = [this](S a, S b, S d, S e) { add("Command", a, b, d, e); };
        }
        c.OnConnect = [this] { add("Connect"); };
        c.OnDisConnect = [this] { add("DisConnect"); };
        c.OnSocketError = [this](S t) { add("SocketError", t); };
        c.OnServerMsg = [this](S t) { add("ServerMsg", t); };
        c.OnRawLog = [this](S t) { add("RawLog", t); };
        c.OnPrivMsg = [this](S a, S b, S d, S e) { add("PrivMsg", a, b, d, e); };
        c.OnJoin = [this](S a, S b, S d) { add("Join", a, b, d); };
        c.OnPart = [this](S a, S b, S d, S e) { add("Part", a, b, d, e); };
        c.OnKick = [this](S a, S b, S d, S e, S f) { add("Kick", a, b, d, e, f); };
        c.OnQuit = [this](S a, S b, S d) { add("Quit", a, b, d); };
        c.OnKill = [this](S a, S b, S d) { add("Kill", a, b, d); };
        c.OnNick = [this](S a, S b, S d) { add("Nick", a, b, d); };
        c.OnLoggedIn = [this](S a, S b) { add("LoggedIn", a, b); };
        c.OnNames = [this](S a, S b) { add("Names", a, b); };
        c.OnPingPong = [this](S a) { add("PingPong", a); };
        c.OnNumeric = [this](int n, S a, S b, S d) { add("Numeric", n, a, b, d); };
        c.OnNotice = [this](S a, S b, S d) { add("Notice", a, b, d); };
        c.OnCTCPRequest = [this](S a, S b, S d, S e) { add("CTCPRequest", a, b, d, e); };
        c.OnInvite = [this](S a, S b, S d) { add("Invite", a, b, d); };
        c.OnTopicChange = [this](S a, S b, S d) { add("TopicChange", a, b, d); };
        c.OnAction = [this](S a, S b, S d, S e) { add("Action", a, b, d, e); };
        c.OnDCC = [this](S a, S b, S d) { add("DCC", a, b, d); };
        c.OnSound = [this](S a, S b, S d, S e) { add("Sound", a, b, d, e); };
        c.OnInfo = [this](S a) { add("Info", a); };
        c.OnIsOn = [this](S a) { add("IsOn", a); };
        c.OnWho = [this](S a) { add("Who", a); };
        c.OnWhoIS = [this](S a) { add("WhoIS", a); };
        c.OnChanList = [this](S a, S b, int n) { add("ChanList", a, b, n); };
        c.OnChanListEnd = [this] { add("ChanListEnd"); };
        c.OnUserInvited = [this](S a, S b) { add("UserInvited", a, b); };
        c.OnTopic = [this](S a, S b) { add("Topic", a, b); };
        c.OnTopicInfo = [this](S a, S b, std::time_t t) { add("TopicInfo", a, b, long(t)); };
        c.OnChanModeIs = [this](S a, S b) { add("ChanModeIs", a, b); };
        c.OnLinks = [this](S a, S b, S d, S e) { add("Links", a, b, d, e); };
        c.OnLinksEnd = [this] { add("LinksEnd"); };
        c.OnBanList = [this](S a, S b, S d, S e) { add("BanList", a, b, d, e); };
        c.OnBanListEnd = [this](S a) { add("BanListEnd", a); };
        c.OnMOTD = [this](S a) { add("MOTD", a); };
        c.OnMOTDEnd = [this](S a) { add("MOTDEnd", a); };
        c.OnError = [this](int n, S a) { add("Error", n, a); };
        c.OnUnknownNumCommand = [this](int n, S a) { add("UnknownNumCommand", n, a); };
        c.OnNamesEnd = [this](S a, S b) { add("NamesEnd", a, b); };
    }
};

}  // namespace irctest
