// ProcessLine on a component without a connection: what each kind of line raises and changes.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "IrcRecorder.h"
#include "irc/XiRC.h"
#include "support/ManualClock.h"

namespace irc {
namespace {

using irctest::Recorder;
using Events = std::vector<std::string>;

// One input line and the events it must raise, in order.
struct LineCase {
    std::string line;
    Events want;  // every event but OnRawData
};

// Wraps a CTCP body in the \x01 marks.
std::string ctcp(const std::string& body) {
    return "\x01" + body + "\x01";
}

// The component is built on a loop that never runs and never connects, so only ProcessLine drives
// it.
class ProcessLineTest : public ::testing::Test {
protected:
    platform::EventLoop loop;
    testsupport::ManualClock ctcpClock{1700000000};
    TXiRC irc{loop};
    Recorder rec;

    void SetUp() override {
        // Raw data is left unrecorded so the expected lists stay short, while Command is recorded
        // through the handler set just below.
        rec.attach(irc, false);
        irc.OnCommand = [this](const std::string& a, const std::string& b, const std::string& c,
                               const std::string& d) { rec.add("Command", a, b, c, d); };
        // The manual clock fixes any time texts the component builds.
        irc.Clock = &ctcpClock;
    }

    Events run(const std::string& line) {
        // Clearing first makes the result only this line's events.
        rec.events.clear();
        irc.ProcessLine(line);
        return rec.events;
    }
};

// Command always comes first, as (word|nick|address|parameters), with the raw parameters kept. The
// address is the part after "!", or the whole prefix when there is none. Command words are matched
// by exact case. KICK and PART without a reason give an empty last field. A NOTICE to "*" becomes
// ServerMsg, and any other becomes Notice(nick|target|text), with CTCP left as it is. JOIN works
// with or without a colon. TopicChange puts the channel before the nick. In the KILL case the
// leading path word is dropped from the reason.
TEST_F(ProcessLineTest, CommandLines) {
    // WALLOPS keeps its colon in ServerMsg, but ERROR drops it. MODE and KNOCK raise only Command.
    // A prefixless PING raises PingPong before Command, with the payload unstripped; with a
    // prefix, Command comes first. A 600-character address is cut to 512. Empty and ":" lines give
    // four empty fields. "2147483648" is beyond int, so it stays a command word. "001" as the
    // first word is a command, not a numeric.
    const LineCase cases[] = {
        {":a!x PRIVMSG #c :hello", {"Command(PRIVMSG|a|x|#c :hello)", "PrivMsg(a|x|#c|hello)"}},
        {":a!x PRIVMSG bot :two  spaces ",
         {"Command(PRIVMSG|a|x|bot :two  spaces )", "PrivMsg(a|x|bot|two  spaces )"}},
        {"privmsg #c :hello", {"Command(privmsg|||#c :hello)"}},  // words are case-sensitive
        {":a!x KICK #c v :bye", {"Command(KICK|a|x|#c v :bye)", "Kick(a|x|#c|v|bye)"}},
        {":a!x KICK #c v", {"Command(KICK|a|x|#c v)", "Kick(a|x|#c|v|)"}},
        {":irc.x NOTICE * :*** Looking up your hostname",
         {"Command(NOTICE||irc.x|* :*** Looking up your hostname)",
          "ServerMsg(*** Looking up your hostname)"}},
        {":a!x NOTICE bot :hi there",
         {"Command(NOTICE|a|x|bot :hi there)", "Notice(a|bot|hi there)"}},
        // A CTCP inside a NOTICE is someone's answer: passed on, never answered.
        {":a!x NOTICE bot :" + ctcp("VERSION mIRC"),
         {"Command(NOTICE|a|x|bot :" + ctcp("VERSION mIRC") + ")",
          "Notice(a|bot|" + ctcp("VERSION mIRC") + ")"}},
        {":a!x JOIN :#c", {"Command(JOIN|a|x|:#c)", "Join(a|x|#c)"}},
        {":a!x JOIN #c", {"Command(JOIN|a|x|#c)", "Join(a|x|#c)"}},
        {":a!x PART #c :gone away", {"Command(PART|a|x|#c :gone away)", "Part(a|x|#c|gone away)"}},
        {":a!x PART #c", {"Command(PART|a|x|#c)", "Part(a|x|#c|)"}},
        {":a!x QUIT :Quit: bye", {"Command(QUIT|a|x|:Quit: bye)", "Quit(a|x|Quit: bye)"}},
        {":a!x INVITE bot :#c", {"Command(INVITE|a|x|bot :#c)", "Invite(a|x|#c)"}},
        {":op!x KILL bot :irc.x!op (spam)",
         {"Command(KILL|op|x|bot :irc.x!op (spam))", "Kill(op|bot|(spam))"}},
        {":a!x TOPIC #c :new topic",
         {"Command(TOPIC|a|x|#c :new topic)", "TopicChange(#c|a|new topic)"}},
        {":irc.x WALLOPS :hey all", {"Command(WALLOPS||irc.x|:hey all)", "ServerMsg(:hey all)"}},
        {"ERROR :Closing link", {"Command(ERROR|||:Closing link)", "ServerMsg(Closing link)"}},
        {":a!x MODE #c +o b", {"Command(MODE|a|x|#c +o b)"}},
        {":a!x NICK :b", {"Command(NICK|a|x|:b)", "Nick(a|x|b)"}},
        {":s KNOCK #c", {"Command(KNOCK||s|#c)"}},
        // PING: answered and reported first, then an ordinary command line.
        {"PING :irc.x", {"PingPong(:irc.x)", "Command(PING|||:irc.x)"}},
        {"ping 12345", {"PingPong(12345)", "Command(ping|||12345)"}},
        {":irc.x PING :tok", {"Command(PING||irc.x|:tok)", "PingPong(:tok)"}},
        // Sources: a server name, nick@host without "!", an over-long address.
        {":nick@host PRIVMSG #c :x",
         {"Command(PRIVMSG||nick@host|#c :x)", "PrivMsg(|nick@host|#c|x)"}},
        {":a!" + std::string(600, 'h') + " PRIVMSG #c :x",
         {"Command(PRIVMSG|a|" + std::string(512, 'h') + "|#c :x)",
          "PrivMsg(a|" + std::string(512, 'h') + "|#c|x)"}},
        // Short and empty lines are ordinary lines with empty parts.
        {"", {"Command(|||)"}},
        {":", {"Command(|||)"}},
        {"PRIVMSG", {"Command(PRIVMSG|||)", "PrivMsg(|||)"}},
        {":a!x PRIVMSG #c", {"Command(PRIVMSG|a|x|#c)", "PrivMsg(a|x|#c|)"}},
        // Not a number (overflow) or no prefix: a command line.
        {":s 2147483648 bot :x", {"Command(2147483648||s|bot :x)"}},
        {"001 bot :no prefix", {"Command(001|||bot :no prefix)"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.line), c.want) << c.line;
}

// CTCPRequest splits the body at its first space into word and rest and comes after Command.
// ACTION, DCC and SOUND then raise their own event, and only with those exact uppercase words. A
// missing closing \x01 still counts, and a lone \x01 gives empty word and rest.
TEST_F(ProcessLineTest, CtcpQueries) {
    const LineCase cases[] = {
        {":a!x PRIVMSG #c :" + ctcp("ACTION waves"),
         {"Command(PRIVMSG|a|x|#c :" + ctcp("ACTION waves") + ")", "CTCPRequest(a|x|ACTION|waves)",
          "Action(a|x|#c|waves)"}},
        {":a!x PRIVMSG bot :" + ctcp("VERSION"),
         {"Command(PRIVMSG|a|x|bot :" + ctcp("VERSION") + ")", "CTCPRequest(a|x|VERSION|)"}},
        // The closing mark is optional.
        {":a!x PRIVMSG bot :\x01TIME",
         {"Command(PRIVMSG|a|x|bot :\x01TIME)", "CTCPRequest(a|x|TIME|)"}},
        {":a!x PRIVMSG bot :\x01", {"Command(PRIVMSG|a|x|bot :\x01)", "CTCPRequest(a|x||)"}},
        {":a!x PRIVMSG bot :" + ctcp("DCC SEND f 1 2 3"),
         {"Command(PRIVMSG|a|x|bot :" + ctcp("DCC SEND f 1 2 3") + ")",
          "CTCPRequest(a|x|DCC|SEND f 1 2 3)", "DCC(a|x|SEND f 1 2 3)"}},
        {":a!x PRIVMSG #c :" + ctcp("SOUND ding.wav"),
         {"Command(PRIVMSG|a|x|#c :" + ctcp("SOUND ding.wav") + ")",
          "CTCPRequest(a|x|SOUND|ding.wav)", "Sound(a|x|#c|ding.wav)"}},
        // Exact words only.
        {":a!x PRIVMSG #c :" + ctcp("action waves"),
         {"Command(PRIVMSG|a|x|#c :" + ctcp("action waves") + ")",
          "CTCPRequest(a|x|action|waves)"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.line), c.want) << c.line;
}

// Numeric carries the code as an int, the parameters after the target word, then nick and address;
// a server prefix leaves nick empty. Then comes the code's own event. Idle times use the idle
// text: 90061 is 1 day 1 hr 1 min 1 sec. The sign-on time is appended only when given, and
// overflowing values give "0 secs" without it.
TEST_F(ProcessLineTest, Numerics) {
    // A user count that is not a number, or beyond int, becomes 0. TopicInfo needs a valid time,
    // else only Numeric. NamesEnd repeats the whole parameter text. 401 and 502 drop the colon in
    // Error, but the unknown 408 keeps it. Codes 999 and 0 are unknown too. A bare ":s 375" still
    // gives an empty MOTD.
    const LineCase cases[] = {
        {":s 002 bot :Your host", {"Numeric(2|Your host||s)", "ServerMsg(Your host)"}},
        {":s 294 bot :help", {"Numeric(294|help||s)", "ServerMsg(help)"}},
        {":s 251 bot :There are 1 users",
         {"Numeric(251|There are 1 users||s)", "Info(There are 1 users)"}},
        {":s 303 bot :a b", {"Numeric(303|a b||s)", "IsOn(a b)"}},
        {":s 311 bot nick user host * :Real Name",
         {"Numeric(311|nick user host * :Real Name||s)", "WhoIS(nick is user@host * Real Name)"}},
        {":s 312 bot nick irc.x :Server info",
         {"Numeric(312|nick irc.x :Server info||s)", "WhoIS(nick using irc.x Server info)"}},
        {":s 313 bot nick :is an IRC operator",
         {"Numeric(313|nick :is an IRC operator||s)", "WhoIS(nick is an IRC operator)"}},
        {":s 317 bot nick 90061 :seconds idle",
         {"Numeric(317|nick 90061 :seconds idle||s)",
          "WhoIS(nick has been idle 1 day 1 hr 1 min 1 sec)"}},
        {":s 317 bot nick 3661 1700000000 :seconds idle, signon time",
         {"Numeric(317|nick 3661 1700000000 :seconds idle, signon time||s)",
          "WhoIS(nick has been idle 1 hr 1 min 1 sec , Signed on Tuesday, November 14 ,2023  "
          "10:13 PM)"}},
        {":s 317 bot nick 99999999999999999999 99999999999999999999",
         {"Numeric(317|nick 99999999999999999999 99999999999999999999||s)",
          "WhoIS(nick has been idle 0 secs)"}},
        {":s 318 bot nick :End of WHOIS list",
         {"Numeric(318|nick :End of WHOIS list||s)", "WhoIS(nick End of /WHOIS list.)"}},
        {":s 319 bot nick :@#c #d", {"Numeric(319|nick :@#c #d||s)", "WhoIS(nick on @#c #d)"}},
        {":s 352 bot #c u h s n H :0 Real",
         {"Numeric(352|#c u h s n H :0 Real||s)", "Who(#c u h s n H :0 Real)"}},
        {":s 321 bot Channel :Users Name", {"Numeric(321|Channel :Users Name||s)"}},
        {":s 322 bot #c 12 :topic here",
         {"Numeric(322|#c 12 :topic here||s)", "ChanList(#c|topic here|12)"}},
        {":s 322 bot #c many :t", {"Numeric(322|#c many :t||s)", "ChanList(#c|t|0)"}},
        {":s 322 bot #c 99999999999 :t", {"Numeric(322|#c 99999999999 :t||s)", "ChanList(#c|t|0)"}},
        {":s 323 bot :End of LIST", {"Numeric(323|End of LIST||s)", "ChanListEnd()"}},
        {":s 324 bot #c +nt", {"Numeric(324|#c +nt||s)", "ChanModeIs(#c|+nt)"}},
        {":s 329 bot #c 123", {"Numeric(329|#c 123||s)"}},
        {":s 332 bot #c :the topic", {"Numeric(332|#c :the topic||s)", "Topic(#c|the topic)"}},
        {":s 333 bot #c n!u@h 1700000000",
         {"Numeric(333|#c n!u@h 1700000000||s)", "TopicInfo(#c|n!u@h|1700000000)"}},
        {":s 333 bot #c n!u@h soon", {"Numeric(333|#c n!u@h soon||s)"}},
        {":s 333 bot #c n 9999999999999999999999", {"Numeric(333|#c n 9999999999999999999999||s)"}},
        {":s 341 bot nick #c", {"Numeric(341|nick #c||s)", "UserInvited(nick|#c)"}},
        {":s 353 bot = #c :@bot a +b", {"Numeric(353|= #c :@bot a +b||s)", "Names(#c|@bot a +b)"}},
        {":s 364 bot mask irc.x :0 Info text",
         {"Numeric(364|mask irc.x :0 Info text||s)", "Links(mask|irc.x|0|Info text)"}},
        {":s 365 bot * :End of LINKS", {"Numeric(365|* :End of LINKS||s)", "LinksEnd()"}},
        {":s 366 bot #c :End of NAMES list",
         {"Numeric(366|#c :End of NAMES list||s)", "NamesEnd(#c|#c :End of NAMES list)"}},
        {":s 367 bot #c *!*@h op 1700000000",
         {"Numeric(367|#c *!*@h op 1700000000||s)", "BanList(#c|*!*@h|op|1700000000)"}},
        {":s 368 bot #c :End of ban list",
         {"Numeric(368|#c :End of ban list||s)", "BanListEnd(#c)"}},
        {":s 375 bot :- s Message", {"Numeric(375|- s Message||s)", "MOTD(- s Message)"}},
        {":s 372 bot :- hello", {"Numeric(372|- hello||s)", "MOTD(- hello)"}},
        {":s 376 bot :End of MOTD", {"Numeric(376|End of MOTD||s)", "MOTDEnd(End of MOTD)"}},
        {":s 432 bot b@d :Erroneous nickname",
         {"Numeric(432|b@d :Erroneous nickname||s)",
          "ServerMsg(* Please enter valid Nick Name !!!)"}},
        {":s 401 bot nick :No such nick/channel",
         {"Numeric(401|nick :No such nick/channel||s)", "Error(401|nick No such nick/channel)"}},
        {":s 502 bot :Cant change mode",
         {"Numeric(502|Cant change mode||s)", "Error(502|Cant change mode)"}},
        {":s 999 bot :odd", {"Numeric(999|odd||s)", "UnknownNumCommand(999|odd)"}},
        {":s 0 bot :zero", {"Numeric(0|zero||s)", "UnknownNumCommand(0|zero)"}},
        {":s 408 bot x :y", {"Numeric(408|x :y||s)", "UnknownNumCommand(408|x :y)"}},
        {":s 375", {"Numeric(375|||s)", "MOTD()"}},
        {":n!u@h 303 bot :x", {"Numeric(303|x|n|u@h)", "IsOn(x)"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.line), c.want) << c.line;
}

TEST_F(ProcessLineTest, RawDataComesFirstWithTheLineAsReceived) {
    std::vector<std::string> order;
    // Hooked directly here, so only the order of these two is seen.
    irc.OnRawData = [&](const std::string& l) { order.push_back("raw:" + l); };
    irc.OnPingPong = [&](const std::string& d) { order.push_back("pong:" + d); };
    irc.ProcessLine("PING  :x y ");
    // Raw data comes first with the double and trailing spaces intact. The PING payload drops only
    // the space before it, keeping its colon and trailing space.
    EXPECT_EQ(order, (std::vector<std::string>{"raw:PING  :x y ", "pong::x y "}));
}

TEST_F(ProcessLineTest, LongLinesAreProcessedWhole) {
    // No cap applies inside ProcessLine: 512 and 16384 character lines both reach PrivMsg in full.
    for (size_t size : {size_t(512), size_t(16384)}) {
        std::string head = ":a!x PRIVMSG #c :";
        std::string body(size - head.size(), 'z');
        auto events = run(head + body);
        // The first of the two events is Command.
        ASSERT_EQ(events.size(), 2u) << size;
        EXPECT_EQ(events[1], "PrivMsg(a|x|#c|" + body + ")");
    }
}

TEST_F(ProcessLineTest, WelcomeLogsIn) {
    // 001 raises LoggedIn last and sets the state, taking the nick from the target word and the
    // server name from the prefix.
    EXPECT_EQ(run(":s 001 bot :Welcome"),
              (Events{"Numeric(1|Welcome||s)", "ServerMsg(Welcome)", "LoggedIn(s|bot)"}));
    EXPECT_EQ(irc.State(), LoggedIn);
    EXPECT_EQ(irc.CurrentNick(), "bot");
    EXPECT_EQ(irc.ServerName(), "s");
    // Without a prefix the server name is empty.
    EXPECT_EQ(run("x 001 bot2 :hi"),
              (Events{"Numeric(1|hi||)", "ServerMsg(hi)", "LoggedIn(|bot2)"}));
    EXPECT_EQ(irc.CurrentNick(), "bot2");
}

TEST_F(ProcessLineTest, OwnNickChangeFollowedWithoutCase) {
    irc.ProcessLine(":s 001 Bot :Welcome");
    // NICK from another nick leaves ours alone.
    irc.ProcessLine(":other!x NICK :thief");
    EXPECT_EQ(irc.CurrentNick(), "Bot");
    // "bot" matches our "Bot" regardless of case, so the change is followed.
    irc.ProcessLine(":bot!x NICK :Bot2");
    EXPECT_EQ(irc.CurrentNick(), "Bot2");
    // Without a source, no nick change is followed.
    irc.ProcessLine("NICK :sourceless");
    EXPECT_EQ(irc.CurrentNick(), "Bot2");
    EXPECT_EQ(irc.LastCommand(), "NICK");
    // LastCommand records command words only, so this numeric leaves NICK in place.
    irc.ProcessLine(":s 376 Bot2 :End");
    EXPECT_EQ(irc.LastCommand(), "NICK");  // numerics leave it
}

TEST_F(ProcessLineTest, NicknameInUse) {
    irc.User.Nick = "bot";
    irc.User.AltNick = "alt";
    // The first 433 sends the alternative and sets AltNickSent; the target "*" is dropped from the
    // parameters.
    EXPECT_EQ(run(":s 433 * bot :Nickname already in use"),
              (Events{"Numeric(433|bot :Nickname already in use||s)",
                      "ServerMsg(* bot in use Sending Alternate( alt ) now......)"}));
    EXPECT_TRUE(irc.AltNickSent());
    // A second 433 while the alternative is pending ends the connection and clears the flag.
    EXPECT_EQ(run(":s 433 * alt :Nickname already in use"),
              (Events{"Numeric(433|alt :Nickname already in use||s)",
                      "ServerMsg(All NickNames in Use)", "DisConnect()"}));
    EXPECT_FALSE(irc.AltNickSent());
    EXPECT_EQ(irc.State(), Disconnected);

    // With no alternative nick, the reply is the invalid-nick message and no disconnect.
    irc.User.AltNick.clear();
    EXPECT_EQ(
        run(":s 433 * bot :in use"),
        (Events{"Numeric(433|bot :in use||s)", "ServerMsg(* Please enter valid Nick Name !!!)"}));
    irc.ProcessLine(":s 001 bot :Welcome");
    // Once logged in, 433 is only reported as a server message with its parameters.
    EXPECT_EQ(run(":s 433 bot other :Nickname already in use"),
              (Events{"Numeric(433|other :Nickname already in use||s)",
                      "ServerMsg(other :Nickname already in use)"}));
}

TEST_F(ProcessLineTest, HandlerErrorSkipsTheRestOfTheLineOnly) {
    // The handler exception is caught, logged through RawLog with its message, and the rest of
    // that line is skipped. ServerMsg comes before the login step, so LoggedIn is never raised and
    // the state never set.
    irc.OnServerMsg = [](const std::string&) { throw std::runtime_error("boom"); };
    auto events = run(":s 001 bot :Welcome");
    EXPECT_EQ(events,
              (Events{"Numeric(1|Welcome||s)", "RawLog(Error in an IRC event handler: boom)"}));
    EXPECT_NE(irc.State(), LoggedIn);
    // The next line is handled normally.
    EXPECT_EQ(run(":a!x JOIN #c"), (Events{"Command(JOIN|a|x|#c)", "Join(a|x|#c)"}));
    // A handler that throws something else, and a raw log handler that throws too.
    irc.OnJoin = [](const std::string&, const std::string&, const std::string&) { throw 42; };
    irc.OnRawLog = [](const std::string&) { throw std::runtime_error("log full"); };
    // A non-standard exception is swallowed too, even when logging it throws.
    EXPECT_EQ(run(":a!x JOIN #c"), (Events{"Command(JOIN|a|x|#c)"}));
    EXPECT_EQ(run(":a!x PART #c"), (Events{"Command(PART|a|x|#c)", "Part(a|x|#c|)"}));
}

// For each line, the first handler reached destroys the component while ProcessLine is still
// running, and no later handler may run. after counts ServerMsg and Join events, which would
// follow the destroying handler.
TEST(ProcessLineLifetime, ComponentDestroyedByItsOwnHandler) {
    platform::EventLoop loop;
    for (const std::string& line :
         std::vector<std::string>{":s 001 bot :Welcome", ":a!x PRIVMSG bot :" + ctcp("VERSION"),
                                  "PING :x", ":s 433 * bot :in use", ":a!x JOIN #c"}) {
        auto irc = std::make_unique<TXiRC>(loop);
        irc->User.AltNick = "alt";
        int after = 0;
        // Resetting the pointer deletes the TXiRC from inside its own handler.
        auto kill = [&] { irc.reset(); };
        irc->OnNumeric = [&](int, const std::string&, const std::string&, const std::string&) {
            kill();
        };
        irc->OnCTCPRequest = [&](const std::string&, const std::string&, const std::string&,
                                 const std::string&) { kill(); };
        irc->OnPingPong = [&](const std::string&) { kill(); };
        irc->OnCommand = [&](const std::string&, const std::string&, const std::string&,
                             const std::string&) { kill(); };
        irc->OnServerMsg = [&](const std::string&) { ++after; };
        irc->OnJoin = [&](const std::string&, const std::string&, const std::string&) { ++after; };
        irc->ProcessLine(line);
        // The pointer is null, and the component raised nothing further on that line.
        EXPECT_FALSE(irc) << line;
        EXPECT_EQ(after, 0) << line;
    }
}

}  // namespace
}  // namespace irc
