// The IRC client component: one connection to an IRC server, registration, PING and CTCP
// answers, and a typed event for every line the server sends. Nothing blocks: the host name is
// looked up on a helper thread, the connection is the loop's asynchronous socket, and received
// lines are processed on the loop thread one at a time, in order.
// Owns its socket, its output queue, its timers and its lookup; the EventLoop must outlive it.
// Every member is called on the loop thread. Events may call any operation, and may destroy
// the component; the component stops touching itself as soon as that happens.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "irc/HostLookup.h"
#include "irc/IrcLineReader.h"
#include "irc/IrcText.h"
#include "platform/AsyncSocket.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"

namespace irc {

namespace limits {
constexpr int64_t ConnectTimeoutMs = 30000;  // from Connect to the server's welcome
constexpr size_t MaxQueueBytes = 64 * 1024;  // output waiting to leave; more is a write failure
constexpr int SendBurst = 5;                 // lines that may leave at once
constexpr int64_t SendIntervalMs = 1000;     // then one line per interval
constexpr size_t ReadBlock = 4096;           // bytes read per readiness notice
constexpr size_t MaxAddressLength = 512;     // user@host part of a source prefix
}  // namespace limits

struct TReplies {
    std::string Finger, Version, UserInfo, ClientInfo;
};

struct TUsers {
    std::string Nick, AltNick, UserName, Email, Password;
};

enum TXiRCState { Disconnected = 0, Connecting = 1, Registering = 2, LoggedIn = 3 };

class TXiRC {
public:
    explicit TXiRC(platform::EventLoop& loop);
    ~TXiRC();  // closes the connection without raising events
    TXiRC(const TXiRC&) = delete;
    TXiRC& operator=(const TXiRC&) = delete;

    // ---- Properties, read by Connect ----
    std::string Host;
    int Port = 6667;
    TReplies CTCPInfo;
    TUsers User;
    // Until the welcome (numeric 001); past it a pending connect fails, a registration ends.
    int64_t ConnectTimeoutMs = limits::ConnectTimeoutMs;
    int64_t SendIntervalMs = limits::SendIntervalMs;          // 0: no pacing
    const platform::Clock* Clock = &platform::systemClock();  // CTCP TIME; must outlive this

    TXiRCState State() const { return state_; }
    const std::string& CurrentNick() const { return currentNick_; }
    const std::string& ServerName() const { return serverName_; }
    bool AltNickSent() const { return altNickSent_; }
    const std::string& LastCommand() const { return lastCommand_; }
    // Output not yet taken by the network (the paced queue and the socket's buffer).
    size_t QueuedBytes() const;
    // Memory held for the unfinished received line.
    size_t InputBytesHeld() const { return reader_.capacity(); }

    // ---- Operations ----
    // Ends an open connection first (OnDisConnect). State becomes Connecting; with a Host the
    // lookup and connect start, and registration follows once connected. A failure raises
    // OnSocketError("IRC Connect Failed") from the loop and leaves State at Connecting.
    void Connect();
    // Closes whatever is open or under way (queued output is dropped); State Disconnected,
    // AltNickSent cleared, OnDisConnect, always.
    void Disconnect();
    // Queues text + CR LF, paced; dropped when no connection is open. Overflowing the queue
    // is a write failure: OnSocketError("Not connected to server."), then OnDisConnect.
    void SendLine(std::string_view text);
    void Say(std::string_view target, std::string_view text);
    void Quit(std::string_view message);  // QUIT goes out ahead of queued lines; then Disconnect
    void Join(std::string_view channel);
    // Processes one received line; handler errors are reported through OnRawLog.
    void ProcessLine(const std::string& line);

    // ---- Events (unset: skipped) ----
    std::function<void()> OnConnect;
    std::function<void()> OnDisConnect;
    std::function<void(const std::string& Error)> OnSocketError;
    std::function<void(const std::string& Text)> OnServerMsg;
    std::function<void(const std::string& Text)> OnRawData;
    // Diagnostics for the owner's raw log: why a connect failed or a connection was closed, and
    // errors raised by event handlers (the line being processed is then skipped).
    std::function<void(const std::string& Text)> OnRawLog;
    std::function<void(const std::string& Command, const std::string& Nick,
                       const std::string& Address, const std::string& Content)>
        OnCommand;
    std::function<void(const std::string& Nick, const std::string& Address, const std::string& Dest,
                       const std::string& Content)>
        OnPrivMsg;
    std::function<void(const std::string& Nick, const std::string& Address,
                       const std::string& Channel)>
        OnJoin;
    std::function<void(const std::string& Nick, const std::string& Address,
                       const std::string& Channel, const std::string& PartMsg)>
        OnPart;
    std::function<void(const std::string& Nick, const std::string& Address,
                       const std::string& Channel, const std::string& Person,
                       const std::string& Reason)>
        OnKick;
    std::function<void(const std::string& Nick, const std::string& Address,
                       const std::string& QuitMsg)>
        OnQuit;
    std::function<void(const std::string& Oper, const std::string& Victium,
                       const std::string& Reason)>
        OnKill;
    std::function<void(const std::string& OldNick, const std::string& Address,
                       const std::string& NewNick)>
        OnNick;
    std::function<void(const std::string& ServerName, const std::string& NickName)> OnLoggedIn;
    std::function<void(const std::string& Channel, const std::string& Data)> OnNames;
    std::function<void(const std::string& Data)> OnPingPong;
    std::function<void(int CMD, const std::string& Content, const std::string& Nick,
                       const std::string& Address)>
        OnNumeric;
    std::function<void(const std::string& From, const std::string& Dest, const std::string& Text)>
        OnNotice;
    std::function<void(const std::string& From, const std::string& Address, const std::string& CTCP,
                       const std::string& Request)>
        OnCTCPRequest;
    std::function<void(const std::string& Nick, const std::string& Address,
                       const std::string& Channel)>
        OnInvite;
    std::function<void(const std::string& Channel, const std::string& Who,
                       const std::string& Topic)>
        OnTopicChange;
    std::function<void(const std::string& Nick, const std::string& Address,
                       const std::string& Channel, const std::string& Content)>
        OnAction;
    std::function<void(const std::string& Nick, const std::string& Address,
                       const std::string& Data)>
        OnDCC;
    std::function<void(const std::string& Nick, const std::string& Address,
                       const std::string& Channel, const std::string& FileName)>
        OnSound;
    std::function<void(const std::string& Info)> OnInfo;
    std::function<void(const std::string& Users)> OnIsOn;
    std::function<void(const std::string& Data)> OnWho;
    std::function<void(const std::string& Data)> OnWhoIS;
    std::function<void(const std::string& Channel, const std::string& Topic, int Users)> OnChanList;
    std::function<void()> OnChanListEnd;
    std::function<void(const std::string& User, const std::string& Channel)> OnUserInvited;
    std::function<void(const std::string& Channel, const std::string& Title)> OnTopic;
    std::function<void(const std::string& Channel, const std::string& Who, std::time_t When)>
        OnTopicInfo;
    std::function<void(const std::string& Channel, const std::string& Modes)> OnChanModeIs;
    std::function<void(const std::string& Server, const std::string& Server2,
                       const std::string& Hops, const std::string& Info)>
        OnLinks;
    std::function<void()> OnLinksEnd;
    std::function<void(const std::string& Channel, const std::string& Ban, const std::string& From,
                       const std::string& Date)>
        OnBanList;
    std::function<void(const std::string& Channel)> OnBanListEnd;
    std::function<void(const std::string& Content)> OnMOTD;
    std::function<void(const std::string& Content)> OnMOTDEnd;
    std::function<void(int ErrorNumber, const std::string& Errormsg)> OnError;
    std::function<void(int Num, const std::string& Content)> OnUnknownNumCommand;
    std::function<void(const std::string& Channel, const std::string& Data)> OnNamesEnd;

private:
    enum class Fired { Done, Threw, Gone };
    struct Source;

    template <class F, class... A>
    Fired fire(const F& hook, const A&... args);
    bool reportHandlerError(const char* what);
    void rawLog(const std::string& text);

    // Connection (XiRC.cpp).
    bool connectionOpen() const;
    void startConnect(uint64_t gen);
    void onResolved(uint64_t gen, const std::string& address, const std::string& error);
    void onConnected(uint64_t gen, int error);
    void onTimeout(uint64_t gen);
    void registerUser();
    void connectFailed(const std::string& reason);
    void connectionLost(bool failed, const std::string& reason);
    void onData();
    void onClosed(int error);
    void dropSocket(bool graceful);
    void stopTimers();
    void resetConnection();
    void writeDirect(std::string_view text);
    void queueLine(std::string_view text, bool urgent);
    void pump();
    void pumpTimer(uint64_t gen);

    // Line processing (XiRCLine.cpp).
    bool processNonNumeric(const Source& src, std::string_view command, std::string_view params,
                           bool pingAnswered);
    bool processPrivMsg(const Source& src, std::string_view params);
    bool processNumeric(const Source& src, int code, std::string_view rest);
    bool processNumericText(int code, const std::string& content);
    bool processWhoisNumeric(int code, const std::string& content);
    bool nickInUse(const std::string& content);
    void answerCtcp(const std::string& nick, const std::string& ctcp, const std::string& value);

    platform::EventLoop& loop_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Changes whenever a connection or attempt begins or ends; callbacks of an older one and a
    // line whose handler ended the connection stop when they see it has moved.
    uint64_t gen_ = 0;

    TXiRCState state_ = Disconnected;
    std::string currentNick_, serverName_, lastCommand_;
    bool altNickSent_ = false;

    HostLookup lookup_;
    std::unique_ptr<platform::AsyncSocket> socket_;
    platform::EventLoop::TimerId connectTimer_ = 0;
    platform::EventLoop::TimerId pumpTimer_ = 0;
    IrcLineReader reader_;

    std::deque<std::string> queue_;  // complete lines with CR LF
    size_t queueBytes_ = 0;
    int64_t sendClock_ = 0;  // pacing: when the spent credit is back (one interval per line)
};

// Raises an event; a handler's error is reported through OnRawLog.
template <class F, class... A>
inline TXiRC::Fired TXiRC::fire(const F& hook, const A&... args) {
    if (!hook)
        return Fired::Done;
    auto token = alive_;
    F fn = hook;  // the handler may replace or clear its own event
    try {
        fn(args...);
    } catch (const std::exception& e) {
        return *token && reportHandlerError(e.what()) ? Fired::Threw : Fired::Gone;
    } catch (...) {
        return *token && reportHandlerError("unknown error") ? Fired::Threw : Fired::Gone;
    }
    return *token ? Fired::Done : Fired::Gone;
}

}  // namespace irc
