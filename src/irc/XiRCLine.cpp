// TXiRC::ProcessLine: one received line turned into state changes, answers and events.
// Every step below returns false once an event handler has thrown, destroyed the component or
// ended the connection: the rest of the line is then skipped.
#include <climits>
#include <exception>

#include "irc/XiRC.h"

namespace irc {

namespace {

// Events take const std::string&, so views into the line are copied before each call.
std::string str(std::string_view s) {
    return std::string(s);
}

bool isErrorNumeric(int code) {
    // Inclusive ranges of numerics reported through OnError: 404 falls in 401 to 407 and matches,
    // while 408 does not. processNumericText tests 431, 432 and its other codes first, and 433
    // never reaches here.
    static const int ranges[][2] = {{401, 407}, {409, 409}, {411, 414}, {421, 424}, {436, 436},
                                    {441, 446}, {451, 451}, {461, 465}, {467, 467}, {471, 475},
                                    {481, 483}, {491, 491}, {501, 502}};
    for (const auto& r : ranges)
        if (code >= r[0] && code <= r[1])
            return true;
    return false;
}

bool isPing(std::string_view token) {
    // OR-ing 0x20 folds ASCII upper case to lower, so PING, ping and PiNg all match. The length
    // check rules out longer words such as PINGS.
    return token.size() == 4 && (token[0] | 0x20) == 'p' && (token[1] | 0x20) == 'i' &&
           (token[2] | 0x20) == 'n' && (token[3] | 0x20) == 'g';
}

}  // namespace

struct TXiRC::Source {
    // The nick is empty when the prefix has no '!', as for a server; address then holds the whole
    // prefix.
    std::string nick;
    std::string address;
};

// Runs one event and says whether the line goes on.
#define IRC_FIRE(...)                                                \
    do {                                                             \
        uint64_t gen_before_ = gen_;                                 \
        if (fire(__VA_ARGS__) != Fired::Done || gen_before_ != gen_) \
            return false;                                            \
    } while (0)

void TXiRC::ProcessLine(const std::string& line) {
    // The token outlives the object, so the catch below can tell whether logging is still
    // possible.
    auto token = alive_;
    try {
        uint64_t gen = gen_;
        if (fire(OnRawData, line) != Fired::Done || gen != gen_)
            return;

        // The copied scanner yields the text after the first token without moving scan. For ":srv
        // 001 me :Welcome", first is ":srv", second is "001" and afterSecond is "me :Welcome"; for
        // "PING :abc", afterFirst is ":abc".
        TokenScanner scan(line);
        std::string_view first = scan.next();
        std::string_view afterFirst = TokenScanner(scan).rest();
        std::string_view second = scan.next();
        std::string_view afterSecond = scan.rest();

        bool pingAnswered = false;
        // A bare PING is answered before any other parsing, with PONG and the same parameters at
        // the front of the output queue. queueLine may end the connection on overflow, hence the
        // checks that follow.
        if (isPing(first)) {
            std::string rest = str(afterFirst);
            queueLine("PONG " + rest, true);
            if (!*token || gen != gen_)
                return;
            if (fire(OnPingPong, rest) != Fired::Done || gen != gen_)
                return;
            // Marks the line so it skips the numeric path and gets no second PONG in
            // processNonNumeric.
            pingAnswered = true;
        }

        Source src;
        bool hasPrefix = !first.empty() && first.front() == ':';
        if (hasPrefix) {
            std::string_view prefix = first.substr(1);
            size_t bang = prefix.find('!');
            if (bang != std::string_view::npos) {
                src.nick = str(prefix.substr(0, bang));
                // Only the part after '!' is capped, at MaxAddressLength characters; the nick is
                // kept whole.
                src.address = str(prefix.substr(bang + 1, limits::MaxAddressLength));
            } else {
                src.address = str(prefix);
            }
        }

        if (!pingAnswered) {
            // A second token that parses as a number makes the line a numeric reply, and numeric
            // handling ends the line.
            if (auto code = parseNumber(second, INT_MAX)) {
                processNumeric(src, int(*code), afterSecond);
                return;
            }
        }
        // Without a prefix the first token is the command, as in an unprefixed PING, which still
        // reaches OnCommand.
        if (hasPrefix)
            processNonNumeric(src, second, afterSecond, pingAnswered);
        else
            processNonNumeric(src, first, afterFirst, pingAnswered);
    } catch (const std::exception& e) {
        // Logged only while the component still exists.
        if (*token)
            rawLog(std::string("Error while processing an IRC line: ") + e.what());
    }
}

bool TXiRC::processNonNumeric(const Source& src, std::string_view command, std::string_view params,
                              bool pingAnswered) {
    // Set before OnCommand, so its handler sees the current command through LastCommand.
    lastCommand_ = str(command);
    IRC_FIRE(OnCommand, str(command), src.nick, src.address, str(params));
    const std::string& nick = src.nick;
    const std::string& address = src.address;
    TokenScanner p(params);
    if (command == "PRIVMSG")
        return processPrivMsg(src, params);
    // A NOTICE whose prefix carries no nick comes from the server: the target is skipped and the
    // text goes to OnServerMsg.
    if (command == "NOTICE") {
        if (!nick.empty()) {
            std::string dest = str(p.next());
            IRC_FIRE(OnNotice, nick, dest, str(stripColon(p.rest())));
        } else {
            p.next();
            IRC_FIRE(OnServerMsg, str(stripColon(p.rest())));
        }
    } else if (command == "JOIN") {
        IRC_FIRE(OnJoin, nick, address, str(stripColon(params)));
    } else if (command == "PART" || command == "KICK") {
        // The channel is scanned after a leading colon is stripped, so ":#chan" and "#chan" both
        // give "#chan".
        TokenScanner q(stripColon(params));
        std::string channel = str(q.next());
        if (command == "PART") {
            IRC_FIRE(OnPart, nick, address, channel, str(stripColon(q.rest())));
        } else {
            std::string person = str(q.next());
            IRC_FIRE(OnKick, nick, address, channel, person, str(stripColon(q.rest())));
        }
    } else if (command == "NICK") {
        std::string newNick = str(stripColon(params));
        // Nicknames compare without case on the server, so must ours.
        if (!nick.empty() && sameNick(nick, currentNick_))
            currentNick_ = newNick;
        // currentNick_ already holds the new nick when OnNick runs.
        IRC_FIRE(OnNick, nick, address, newNick);
    } else if (command == "QUIT") {
        IRC_FIRE(OnQuit, nick, address, str(stripColon(params)));
    } else if (command == "INVITE") {
        p.next();
        IRC_FIRE(OnInvite, nick, address, str(stripColon(p.rest())));
    } else if (command == "KILL") {
        // The prefix nick is passed as the operator. The token after the victim is skipped, and
        // the rest, colon kept, is the reason.
        std::string victim = str(p.next());
        p.next();
        IRC_FIRE(OnKill, nick, victim, str(p.rest()));
    } else if (command == "PING" && !pingAnswered) {
        // A PING with a source prefix still wants its PONG.
        auto token = alive_;
        uint64_t gen = gen_;
        // Goes to the front of the queue like the bare PING answer; the check catches an overflow
        // that ended the connection.
        queueLine("PONG " + str(params), true);
        if (!*token || gen != gen_)
            return false;
        IRC_FIRE(OnPingPong, str(params));
    } else if (command == "WALLOPS") {
        IRC_FIRE(OnServerMsg, str(params));
    } else if (command == "TOPIC") {
        std::string channel = str(p.next());
        IRC_FIRE(OnTopicChange, channel, nick, str(stripColon(p.rest())));
    } else if (command == "ERROR") {
        IRC_FIRE(OnServerMsg, str(stripColon(params)));
    }
    // MODE, CREATE, KNOCK, PROP, WHISPER and unknown words: OnCommand only.
    return true;
}

bool TXiRC::processPrivMsg(const Source& src, std::string_view params) {
    TokenScanner p(params);
    std::string dest = str(p.next());
    std::string_view content = stripColon(p.rest());
    // Content that does not start with \x01 is an ordinary message; anything starting with it is
    // CTCP.
    if (content.empty() || content.front() != '\x01') {
        IRC_FIRE(OnPrivMsg, src.nick, src.address, dest, str(content));
        return true;
    }
    std::string_view inner = content.substr(1);
    if (!inner.empty() && inner.back() == '\x01')  // the closing mark is optional
        inner.remove_suffix(1);
    // For "\x01VERSION\x01", ctcp is "VERSION" and request is empty; for "\x01ACTION waves\x01",
    // request is "waves". OnCTCPRequest fires first for every CTCP, then the specific event or
    // answer.
    TokenScanner q(inner);
    std::string ctcp = str(q.next());
    std::string request = str(q.rest());
    IRC_FIRE(OnCTCPRequest, src.nick, src.address, ctcp, request);
    if (ctcp == "ACTION") {
        IRC_FIRE(OnAction, src.nick, src.address, dest, request);
    } else if (ctcp == "VERSION") {
        answerCtcp(src.nick, ctcp, CTCPInfo.Version);
    } else if (ctcp == "FINGER") {
        answerCtcp(src.nick, ctcp, CTCPInfo.Finger);
    } else if (ctcp == "USERINFO") {
        answerCtcp(src.nick, ctcp, CTCPInfo.UserInfo);
    } else if (ctcp == "CLIENTINFO") {
        answerCtcp(src.nick, ctcp, CTCPInfo.ClientInfo);
    } else if (ctcp == "PING" || ctcp == "ERROR") {
        // PING and ERROR echo the request back unchanged.
        answerCtcp(src.nick, ctcp, request);
    } else if (ctcp == "TIME") {
        // A null Clock falls back to the system clock.
        answerCtcp(src.nick, ctcp,
                   ctcpTimeText((Clock ? *Clock : platform::systemClock()).wallTime()));
    } else if (ctcp == "DCC") {
        IRC_FIRE(OnDCC, src.nick, src.address, request);
    } else if (ctcp == "SOUND") {
        IRC_FIRE(OnSound, src.nick, src.address, dest, request);
    }
    return true;
}

// Answers go to the sender's nick only, and only while nothing else waits to go out: a flood
// of queries can never fill the queue.
void TXiRC::answerCtcp(const std::string& nick, const std::string& ctcp, const std::string& value) {
    // An answer is dropped, not delayed, whenever the paced queue or the socket buffer holds
    // anything.
    if (nick.empty() || QueuedBytes() > 0)
        return;
    SendLine("NOTICE " + nick + " :\x01" + ctcp + " " + value + "\x01");
}

bool TXiRC::processNumeric(const Source& src, int code, std::string_view rest) {
    TokenScanner p(rest);
    // The first parameter is the target, our own nick; content is the rest without its leading
    // colon.
    std::string target = str(p.next());
    std::string content = str(stripColon(p.rest()));
    IRC_FIRE(OnNumeric, code, content, src.nick, src.address);
    // On the welcome, the target becomes the current nick and the prefix's address becomes the
    // server name. The connect timer is cancelled so the registration timeout can no longer end
    // the connection.
    if (code == 1) {
        currentNick_ = target;
        serverName_ = src.address;
        IRC_FIRE(OnServerMsg, content);
        // State becomes LoggedIn only after OnServerMsg, so a handler of that event still sees
        // Registering.
        state_ = LoggedIn;
        if (connectTimer_) {
            loop_.cancelTimer(connectTimer_);
            connectTimer_ = 0;
        }
        IRC_FIRE(OnLoggedIn, std::string(serverName_), std::string(currentNick_));
        return true;
    }
    if (code == 433)
        return nickInUse(content);
    return processNumericText(code, content);
}

bool TXiRC::processNumericText(int code, const std::string& content) {
    TokenScanner p(content);
    if ((code >= 2 && code <= 7) || (code >= 290 && code <= 294)) {
        IRC_FIRE(OnServerMsg, content);
    } else if ((code >= 250 && code <= 255) || code == 265 || code == 266 || code == 371 ||
               code == 374) {
        IRC_FIRE(OnInfo, content);
    } else if (code == 303) {
        IRC_FIRE(OnIsOn, content);
    } else if (code == 315 || code == 352) {
        IRC_FIRE(OnWho, content);
    } else if (code == 321 || code == 329) {
        // nothing
    } else if (code == 322) {
        std::string channel = str(p.next());
        // For content "#chan 12 :talk", channel is "#chan", the count is 12 and the topic is
        // "talk"; a count that does not parse gives 0.
        auto count = parseNumber(p.next(), INT_MAX);
        IRC_FIRE(OnChanList, channel, str(stripColon(p.rest())), count ? int(*count) : 0);
    } else if (code == 323) {
        IRC_FIRE(OnChanListEnd);
    } else if (code == 324 || code == 332 || code == 341) {
        std::string first = str(p.next());
        std::string tail = str(p.rest());
        if (code == 324)
            IRC_FIRE(OnChanModeIs, first, tail);
        else if (code == 332)
            IRC_FIRE(OnTopic, first, str(stripColon(tail)));
        else
            IRC_FIRE(OnUserInvited, first, tail);
    } else if (code == 333) {
        std::string channel = str(p.next());
        std::string setter = str(p.next());
        // OnTopicInfo is raised only when the rest parses as a time; otherwise the line ends with
        // no event.
        if (auto when = parseNumber(p.rest(), MaxTimeValue))
            IRC_FIRE(OnTopicInfo, channel, setter, std::time_t(*when));
    } else if (code == 353) {
        // The first token is skipped: "= #chan :a b" gives channel "#chan" and names "a b".
        p.next();
        std::string channel = str(p.next());
        IRC_FIRE(OnNames, channel, str(stripColon(p.rest())));
    } else if (code == 364) {
        std::string mask = str(p.next());
        std::string server = str(p.next());
        std::string_view hops = p.next();
        // The hop token loses its first character, so ":1" becomes "1".
        if (!hops.empty())
            hops.remove_prefix(1);
        IRC_FIRE(OnLinks, mask, server, str(hops), str(p.rest()));
    } else if (code == 365) {
        IRC_FIRE(OnLinksEnd);
    } else if (code == 366) {
        // Passes the channel and the whole content, channel included.
        IRC_FIRE(OnNamesEnd, str(p.next()), content);
    } else if (code == 367) {
        std::string channel = str(p.next());
        std::string mask = str(p.next());
        std::string setter = str(p.next());
        IRC_FIRE(OnBanList, channel, mask, setter, str(p.rest()));
    } else if (code == 368) {
        IRC_FIRE(OnBanListEnd, str(p.next()));
    } else if (code == 372 || code == 375) {
        IRC_FIRE(OnMOTD, content);
    } else if (code == 376) {
        IRC_FIRE(OnMOTDEnd, content);
    } else if (code == 431 || code == 432) {
        IRC_FIRE(OnServerMsg, std::string("* Please enter valid Nick Name !!!"));
    } else if (isErrorNumeric(code)) {
        std::string first = str(stripColon(p.next()));
        IRC_FIRE(OnError, code, first + " " + str(stripColon(p.rest())));
    } else if (!processWhoisNumeric(code, content)) {
        IRC_FIRE(OnUnknownNumCommand, code, content);
    }
    return true;
}

// The WHOIS family; false when code is not one of it. Handler failures end the line anyway,
// as nothing follows the event.
bool TXiRC::processWhoisNumeric(int code, const std::string& content) {
    TokenScanner p(content);
    std::string text;
    // Every WHOIS reply starts with the nick it describes.
    std::string nick = str(p.next());
    switch (code) {
        case 307:
        case 310:
        case 313:
        case 320:
            text = nick + " " + str(stripColon(p.rest()));
            break;
        case 311: {
            std::string user = str(p.next());
            std::string host = str(p.next());
            p.next();
            // For "bob ~b host * :Bob" the text is "bob is ~b@host * Bob"; the token after host is
            // skipped.
            text = nick + " is " + user + "@" + host + " * " + str(stripColon(p.rest()));
            break;
        }
        case 312: {
            std::string server = str(p.next());
            text = nick + " using " + server + " " + str(stripColon(p.rest()));
            break;
        }
        case 317: {
            auto seconds = parseNumber(p.next(), UINT64_MAX);
            std::string_view after = p.next();
            // An idle count that does not parse reads as 0. When the next token is ":seconds" no
            // sign-on time follows, so "bob 90 :seconds idle" gives only the idle text.
            text = nick + " has been idle " + idleText(seconds ? *seconds : 0);
            if (after != ":seconds")
                if (auto t = parseNumber(after, MaxTimeValue)) {
                    // A sign-on time is added only when signOnText gives a non-empty string.
                    std::string signOn = signOnText(std::time_t(*t));
                    if (!signOn.empty())
                        text += " , Signed on " + signOn;
                }
            break;
        }
        case 318:
            text = nick + " End of /WHOIS list.";
            break;
        case 319:
            text = nick + " on " + str(stripColon(p.rest()));
            break;
        default:
            return false;
    }
    fire(OnWhoIS, text);
    return true;
}

bool TXiRC::nickInUse(const std::string& content) {
    // Once logged in, a 433 answers a NICK change and is only shown.
    if (state_ == LoggedIn) {
        IRC_FIRE(OnServerMsg, content);
    } else if (User.AltNick.empty()) {
        IRC_FIRE(OnServerMsg, std::string("* Please enter valid Nick Name !!!"));
    } else if (altNickSent_) {
        IRC_FIRE(OnServerMsg, std::string("All NickNames in Use"));
        Disconnect();
        return false;
    } else {
        IRC_FIRE(OnServerMsg,
                 "* " + User.Nick + " in use Sending Alternate( " + User.AltNick + " ) now......");
        auto token = alive_;
        uint64_t gen = gen_;
        // The alternate nick goes through the paced queue, which may end the connection on
        // overflow. The flag is set only after that, and resetConnection clears it.
        SendLine("NICK " + User.AltNick);
        if (!*token || gen != gen_)
            return false;
        altNickSent_ = true;
    }
    return true;
}

#undef IRC_FIRE

}  // namespace irc
