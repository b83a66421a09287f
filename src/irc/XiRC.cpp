// The connection side of TXiRC: lookup, connect, registration, the paced output queue, the
// line reader and every way a connection ends.
#include "irc/XiRC.h"

#include <exception>

namespace irc {

namespace {

constexpr const char* kConnectFailed = "IRC Connect Failed";
constexpr const char* kNotConnected = "Not connected to server.";

}  // namespace

TXiRC::TXiRC(platform::EventLoop& loop) : loop_(loop), lookup_(loop) {}

// Marks the component dead first, so every timer, deferred call and running handler holding a copy
// of alive_ stops at its next check. The lookup, timers and socket are then torn down without
// raising any event.
TXiRC::~TXiRC() {
    *alive_ = false;
    lookup_.cancel();
    stopTimers();
    dropSocket(true);
}

// ---- Events ----

// False when the component died in OnRawLog.
bool TXiRC::reportHandlerError(const char* what) {
    // The token is taken before OnRawLog runs because that handler may destroy this object;
    // reading *token afterwards touches no member.
    auto token = alive_;
    rawLog(std::string("Error in an IRC event handler: ") + what);
    return *token;
}

void TXiRC::rawLog(const std::string& text) {
    if (!OnRawLog)
        return;
    // Calls a copy, so a handler that reassigns or clears OnRawLog does not destroy the function
    // while it is running.
    auto fn = OnRawLog;
    try {
        fn(text);
    } catch (...) {
        // The one place an error has nowhere left to go.
    }
}

// ---- Connect and registration ----

bool TXiRC::connectionOpen() const {
    // Open means a socket exists and reports wsConnected. During lookup and connect, and after
    // dropSocket, it is false, so writes are silently dropped.
    return socket_ && socket_->State() == platform::wsConnected;
}

void TXiRC::Connect() {
    // Disconnect raises OnDisConnect, whose handler may destroy the component, so the token is
    // checked before any member is touched.
    if (connectionOpen()) {
        auto token = alive_;
        Disconnect();
        if (!*token)
            return;
    }
    resetConnection();
    state_ = Connecting;
    // With no Host the state stays Connecting and no timer or lookup is started.
    if (Host.empty())
        return;
    // The timer captures the generation that resetConnection just set, so a timer from an older
    // attempt that still fires does nothing. connectTimer_ is zeroed before onTimeout, so
    // stopTimers never cancels a timer that has already run.
    uint64_t gen = gen_;
    connectTimer_ = loop_.addTimer(ConnectTimeoutMs, [this, token = alive_, gen] {
        if (*token && gen == gen_) {
            connectTimer_ = 0;
            onTimeout(gen);
        }
    });
    startConnect(gen);
}

void TXiRC::startConnect(uint64_t gen) {
    // An out-of-range port, e.g. 0 or 70000, is reported through defer rather than at once. The
    // failure event therefore comes from the loop and never from inside the Connect call, as a
    // lookup failure does.
    if (Port < 1 || Port > 65535) {
        loop_.defer([this, token = alive_, gen] {
            if (*token && gen == gen_)
                onResolved(gen, "", "port " + std::to_string(Port) + " out of range");
        });
        return;
    }
    lookup_.start(Host, [this, gen](const std::string& address, const std::string& error) {
        onResolved(gen, address, error);
    });
}

void TXiRC::onResolved(uint64_t gen, const std::string& address, const std::string& error) {
    // A result from an abandoned attempt is ignored. An empty address means the lookup failed, and
    // error then holds the reason.
    if (gen != gen_)
        return;
    if (address.empty()) {
        connectFailed(error);
        return;
    }
    socket_ = std::make_unique<platform::AsyncSocket>(loop_);
    socket_->Addr = address;
    socket_->Port = std::to_string(Port);
    // One block per readiness notice: a flooding server gets its turn like everyone else.
    socket_->Options = platform::wsoNoReceiveLoop;
    socket_->OnSessionConnected = [this, gen](int err) {
        if (gen == gen_)
            onConnected(gen, err);
    };
    // A connect error thrown at once goes down the same failure path as one reported later.
    try {
        socket_->Connect();
    } catch (const platform::ESocketException& e) {
        connectFailed(e.what());
    }
}

void TXiRC::onConnected(uint64_t gen, int error) {
    if (error != 0) {
        connectFailed("error #" + std::to_string(error));
        return;
    }
    // Data and close handlers are installed only after a successful connect. Each checks gen, so
    // events from a replaced socket are dropped.
    socket_->OnDataAvailable = [this, gen](int) {
        if (gen == gen_)
            onData();
    };
    socket_->OnSessionClosed = [this, gen](int err) {
        if (gen == gen_)
            onClosed(err);
    };
    // State moves to Registering before OnConnect, so its handler already sees it. That handler
    // may disconnect, reconnect or destroy the component; the three checks after it catch this
    // before registration is sent.
    state_ = Registering;
    if (fire(OnConnect) == Fired::Gone || gen != gen_ || !connectionOpen())
        return;
    registerUser();
}

void TXiRC::registerUser() {
    if (User.Email.find(':') != std::string::npos)
        User.Email = "\"" + User.Email + "\"";
    // PASS must precede NICK and USER. writeDirect sends all three straight to the socket, past
    // the paced queue.
    if (!User.Password.empty())
        writeDirect("PASS :" + User.Password);
    writeDirect("NICK " + User.Nick);
    writeDirect("USER " + User.Nick + " " + User.Email + " LOCALHOST :" + User.UserName);
}

void TXiRC::onTimeout(uint64_t gen) {
    try {
        // A timeout while Connecting fails the attempt. While Registering it raises OnSocketError,
        // then ends the connection with OnDisConnect. In LoggedIn nothing happens, because numeric
        // 001 already cancelled the timer.
        if (state_ == Connecting) {
            connectFailed("no connection within " + std::to_string(ConnectTimeoutMs) + " ms");
        } else if (state_ == Registering) {
            auto token = alive_;
            rawLog("IRC server " + Host + " sent no welcome within " +
                   std::to_string(ConnectTimeoutMs) + " ms");
            if (!*token || gen != gen_)
                return;
            if (fire(OnSocketError, std::string(kConnectFailed)) == Fired::Gone || gen != gen_)
                return;
            Disconnect();
        }
    } catch (const std::exception& e) {
        rawLog(std::string("IRC time-out: ") + e.what());
    }
}

// The attempt is over; State stays Connecting until the next Connect or Disconnect.
void TXiRC::connectFailed(const std::string& reason) {
    auto token = alive_;
    lookup_.cancel();
    stopTimers();
    // The socket is aborted rather than closed. gen_ is bumped before any event, so pending
    // lookup, timer and socket callbacks of this attempt are ignored.
    dropSocket(false);
    ++gen_;
    rawLog("IRC connect to " + Host + ":" + std::to_string(Port) + " failed: " + reason);
    if (!*token)
        return;
    fire(OnSocketError, std::string(kConnectFailed));
}

// ---- Ending ----

void TXiRC::stopTimers() {
    if (connectTimer_)
        loop_.cancelTimer(connectTimer_);
    if (pumpTimer_)
        loop_.cancelTimer(pumpTimer_);
    // Zeroed ids let pump and onTimeout tell whether a timer is still pending.
    connectTimer_ = pumpTimer_ = 0;
}

// The socket may be the one whose event is running: it is closed now and freed later.
void TXiRC::dropSocket(bool graceful) {
    if (!socket_)
        return;
    // Clearing the handlers keeps a late socket event from reaching this object. The empty
    // deferred lambda holds the last reference, so the socket is freed only when the loop runs it.
    std::shared_ptr<platform::AsyncSocket> s(std::move(socket_));
    s->OnSessionConnected = nullptr;
    s->OnDataAvailable = nullptr;
    s->OnSessionClosed = nullptr;
    if (graceful)
        s->Close();
    else
        s->Abort();
    loop_.defer([s] {});
}

// Forgets the current connection or attempt without events.
void TXiRC::resetConnection() {
    lookup_.cancel();
    stopTimers();
    dropSocket(true);
    // Drops unread partial input and unsent output. altNickSent_ is cleared so the alternate nick
    // can be tried again at the next registration.
    reader_.clear();
    queue_.clear();
    queueBytes_ = 0;
    sendClock_ = 0;  // a new connection starts with a full burst
    altNickSent_ = false;
    // Bumped last, after the old socket is gone, so every callback of the finished connection sees
    // a stale generation.
    ++gen_;
}

void TXiRC::Disconnect() {
    resetConnection();
    state_ = Disconnected;
    // Fires even when nothing was open.
    fire(OnDisConnect);
}

// The connection ended without the owner asking: peer close, read or write failure.
void TXiRC::connectionLost(bool failed, const std::string& reason) {
    auto token = alive_;
    resetConnection();
    // gen is read after resetConnection, so a Connect or Disconnect made by the OnRawLog handler
    // is detected.
    uint64_t gen = gen_;
    if (!reason.empty())
        rawLog(reason);
    if (!*token || gen != gen_)
        return;
    // A failure raises OnSocketError before OnDisConnect; a clean close by the peer gives only
    // OnDisConnect.
    if (failed && (fire(OnSocketError, std::string(kNotConnected)) == Fired::Gone || gen != gen_))
        return;
    state_ = Disconnected;
    fire(OnDisConnect);
}

// ---- Input ----

void TXiRC::onData() {
    char block[limits::ReadBlock];
    int n = socket_->Receive(block, sizeof block);
    if (n <= 0)
        return;  // the end and read errors come as OnSessionClosed
    auto token = alive_;
    uint64_t gen = gen_;
    // Completed lines are processed in order. The callback returns false once a handler destroyed
    // the component or ended the connection, and the rest of the block is then left unread.
    auto result = reader_.feed(std::string_view(block, size_t(n)), [&](std::string& line) {
        ProcessLine(line);
        return *token && gen == gen_;
    });
    // A line longer than IrcLineReader::MaxLineLength ends the connection as a failure.
    if (result == IrcLineReader::Result::TooLong)
        connectionLost(true, "IRC server " + Host + " sent a line over " +
                                 std::to_string(IrcLineReader::MaxLineLength) + " characters");
}

void TXiRC::onClosed(int error) {
    auto token = alive_;
    uint64_t gen = gen_;
    // A last line without its LF still counts.
    std::string last = reader_.takePartial();
    if (!last.empty()) {
        ProcessLine(last);
        if (!*token || gen != gen_)
            return;
    }
    if (error != 0)
        connectionLost(true,
                       "IRC connection to " + Host + " failed: error #" + std::to_string(error));
    else
        connectionLost(false, "");
}

// ---- Output ----

size_t TXiRC::QueuedBytes() const {
    return queueBytes_ + (socket_ ? socket_->BufferedBytes() : 0);
}

// Registration goes out at once, ahead of anything queued.
void TXiRC::writeDirect(std::string_view text) {
    if (connectionOpen())
        socket_->SendText(cleanOutgoing(text) + "\r\n");
}

void TXiRC::SendLine(std::string_view text) {
    queueLine(text, false);
}

void TXiRC::queueLine(std::string_view text, bool urgent) {
    if (!connectionOpen())
        return;
    std::string line = cleanOutgoing(text) + "\r\n";
    // The limit also counts the socket's buffered bytes. With MaxQueueBytes at 65536 and 65500
    // bytes waiting, a 40-byte line overflows and ends the connection instead of being queued.
    if (QueuedBytes() + line.size() > limits::MaxQueueBytes) {
        connectionLost(true, "IRC output to " + Host + " passed " +
                                 std::to_string(limits::MaxQueueBytes) + " bytes");
        return;
    }
    queueBytes_ += line.size();
    // Urgent lines (PONG answers) go ahead of everything queued but still obey pacing.
    if (urgent)
        queue_.push_front(std::move(line));
    else
        queue_.push_back(std::move(line));
    pump();
}

// A burst of SendBurst lines, then one line per interval; credit comes back while idle.
void TXiRC::pump() {
    // sendClock_ - now is the credit spent; a line needs one whole interval of it left.
    int64_t limit = int64_t(limits::SendBurst - 1) * SendIntervalMs;
    // With SendBurst 5 and a 1000 ms interval, limit is 4000. On an idle queue sendClock_ is
    // raised to now, and lines leave while sendClock_ - now is 0, 1000, 2000, 3000 and 4000. The
    // sixth line sees 5000, so a timer is set for 5000 - 4000 = 1000 ms.
    while (!queue_.empty() && connectionOpen()) {
        int64_t now = platform::EventLoop::nowMs();
        if (sendClock_ < now)
            sendClock_ = now;
        if (SendIntervalMs > 0 && sendClock_ - now > limit) {
            // Only one pump timer is pending at a time; pumpTimer clears the id before calling
            // pump so a new one can be set.
            if (!pumpTimer_) {
                uint64_t gen = gen_;
                pumpTimer_ = loop_.addTimer(sendClock_ - now - limit, [this, token = alive_, gen] {
                    if (*token)
                        pumpTimer(gen);
                });
            }
            return;
        }
        socket_->SendText(queue_.front());
        queueBytes_ -= queue_.front().size();
        queue_.pop_front();
        // With SendIntervalMs at 0 the clock stays at now, so every queued line leaves at once.
        sendClock_ += SendIntervalMs > 0 ? SendIntervalMs : 0;
    }
}

void TXiRC::pumpTimer(uint64_t gen) {
    // Timers of an older connection are ignored; stopTimers normally cancels them first.
    if (gen != gen_)
        return;
    pumpTimer_ = 0;
    try {
        pump();
    } catch (const std::exception& e) {
        rawLog(std::string("IRC output: ") + e.what());
    }
}

void TXiRC::Say(std::string_view target, std::string_view text) {
    SendLine("PRIVMSG " + std::string(target) + " :" + std::string(text));
}

void TXiRC::Quit(std::string_view message) {
    if (connectionOpen()) {
        // Queued lines are dropped so the directly written QUIT is the last line sent. Disconnect
        // then closes the socket with Close rather than Abort.
        queue_.clear();
        queueBytes_ = 0;
        writeDirect("QUIT :" + std::string(message));
    }
    Disconnect();
}

void TXiRC::Join(std::string_view channel) {
    SendLine("join " + std::string(channel));
}

}  // namespace irc
