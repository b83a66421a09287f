// Listener, sessions, the line reader, dispatch, replies and the deferred session steps.
#include "engine/FtpSrv.h"

#include <cerrno>
#include <cstring>

namespace engine {

using platform::AsyncSocket;
using platform::TSocketState;

namespace {
// The listener's receive stays paused this long. The timer set in acceptOne resumes it, unless
// StopListening cancels that timer and resumes it first.
constexpr int64_t kAcceptPauseMs = 1000;  // after running out of file descriptors
// Connections taken per readiness of the listener: with a thousand busy sessions the listener
// is among the ready descriptors only every few turns, and one accept per turn would keep new
// clients waiting for their greeting for many seconds.
constexpr int kAcceptBurst = 32;

TFtpCtrlSocket::DateTime now() {
    return TFtpCtrlSocket::Clock::now();
}
}  // namespace

// alive_ is the only strong owner of the flag. The weak copies held by deferred steps and timers
// expire when the destructor resets it, so late callbacks return without touching this.
TFtpServer::TFtpServer(platform::EventLoop& loop)
    : loop_(loop),
      listener_(std::make_unique<AsyncSocket>(loop)),
      alive_(std::make_shared<bool>(true)) {
    const std::pair<const char*, TFtpSrvCommandProc> table[] = {
        {"PORT", &TFtpServer::CommandPORT}, {"STOR", &TFtpServer::CommandSTOR},
        {"RETR", &TFtpServer::CommandRETR}, {"CWD", &TFtpServer::CommandCWD},
        {"XPWD", &TFtpServer::CommandXPWD}, {"PWD", &TFtpServer::CommandPWD},
        {"USER", &TFtpServer::CommandUSER}, {"PASS", &TFtpServer::CommandPASS},
        {"LIST", &TFtpServer::CommandLIST}, {"NLST", &TFtpServer::CommandNLST},
        {"TYPE", &TFtpServer::CommandTYPE}, {"SYST", &TFtpServer::CommandSYST},
        {"QUIT", &TFtpServer::CommandQUIT}, {"DELE", &TFtpServer::CommandDELE},
        {"SIZE", &TFtpServer::CommandSIZE}, {"REST", &TFtpServer::CommandREST},
        {"RNFR", &TFtpServer::CommandRNFR}, {"RNTO", &TFtpServer::CommandRNTO},
        {"MKD", &TFtpServer::CommandMKD},   {"RMD", &TFtpServer::CommandRMD},
        {"ABOR", &TFtpServer::CommandABOR}, {"PASV", &TFtpServer::CommandPASV},
        {"NOOP", &TFtpServer::CommandNOOP}, {"CDUP", &TFtpServer::CommandCDUP},
        {"APPE", &TFtpServer::CommandAPPE}, {"STRU", &TFtpServer::CommandSTRU},
        {"XMKD", &TFtpServer::CommandXMKD}, {"XRMD", &TFtpServer::CommandXRMD},
        {"MDTM", &TFtpServer::CommandMDTM}, {"MODE", &TFtpServer::CommandMODE},
        {"OVER", &TFtpServer::CommandOVER}, {"STOU", &TFtpServer::CommandSTOU},
        {"FEAT", &TFtpServer::CommandFEAT},
    };
    // The table fills all 33 MaxCommands slots, so a later RegisterCommand can only replace an
    // existing keyword; a new keyword throws.
    CommandTable.reserve(MaxCommands);
    for (const auto& [key, proc] : table)
        RegisterCommand(key, proc);
}

TFtpServer::~TFtpServer() {
    // Reset first: any deferred step or timer callback still queued in the loop sees the expired
    // flag and does nothing.
    alive_.reset();
    closeParkedListeners();
    if (acceptPauseTimer_)
        loop_.cancelTimer(acceptPauseTimer_);
    listener_->OnChangeState = nullptr;
    // Each session's handlers are cleared before Clients.clear() destroys it, so no close event
    // defers doSessionClosed and OnClientDisconnect is never raised here.
    for (auto& c : Clients) {
        cancelStallTimer(*c);
        c->OnSessionClosed = nullptr;
        c->OnDataAvailable = nullptr;
        c->OnDataSent = nullptr;
    }
    Clients.clear();
}

// Keywords match exactly, so case matters. Replacing an entry never counts against MaxCommands,
// only adding one does, and no keyword is ever stored twice.
void TFtpServer::RegisterCommand(const std::string& KeyWord, TFtpSrvCommandProc Proc) {
    for (auto& item : CommandTable) {
        if (item.KeyWord == KeyWord) {
            item.Proc = Proc;
            return;
        }
    }
    if (CommandTable.size() >= MaxCommands)
        throw FtpServerException("Too many command");
    CommandTable.push_back({KeyWord, Proc});
}

// ---- Passive range properties ----

void TFtpServer::SetPasvPortRangeStart(int v) {
    // The whole range must be idle because PasvPortInUse is indexed from the start. Parked
    // listeners are closed because they belong to ports of the old range.
    if (v < 0 || v > 65535)
        throw std::out_of_range("Invalid PasvPortRangeStart " + std::to_string(v) + ".");
    if (v == pasvPortRangeStart_)
        return;
    for (uint8_t used : PasvPortInUse)
        if (used)
            throw FtpServerException("Unable to change PasvPortRangeStart when port is in use.");
    closeParkedListeners();
    pasvPortRangeStart_ = v;
}

void TFtpServer::SetPasvPortRangeSize(int v) {
    if (v < 0 || v > 65535)
        throw std::out_of_range("Invalid PasvPortRangeSize " + std::to_string(v) + ".");
    if (v == PasvPortRangeSize())
        return;
    // Only the entries being cut off are checked: shrinking from 10 to 4 checks indexes 4 to 9.
    // Growing never throws, and new entries start at 0.
    for (size_t i = static_cast<size_t>(v); i < PasvPortInUse.size(); ++i)
        if (PasvPortInUse[i])
            throw FtpServerException("Unable to change PasvPortRangeSize when port is in use.");
    closeParkedListeners();
    PasvPortInUse.resize(static_cast<size_t>(v), 0);
}

// ---- Listener ----

void TFtpServer::StartListening() {
    if (listener_->State() == platform::wsListening)
        return;
    listener_->Addr = Addr;
    listener_->Port = Port;
    listener_->Proto = "tcp";
    listener_->Options |= platform::wsoNoReceiveLoop;
    listener_->OnSessionAvailable = [this](int error) { sessionAvailable(error); };
    // OnStart fires on entering wsListening. OnStop fires only on a listening-to-closed change, so
    // a listen that never succeeded raises no OnStop. Hook exceptions are logged instead of thrown
    // into the socket's event handling.
    listener_->OnChangeState = [this](TSocketState oldState, TSocketState newState) {
        try {
            if (newState == platform::wsListening && OnStart)
                OnStart(*this);
            if (oldState == platform::wsListening && newState == platform::wsClosed && OnStop)
                OnStop(*this);
        } catch (const std::exception& e) {
            log(std::string("Start/stop hook failed: ") + e.what());
        }
    };
    listener_->Listen();
}

void TFtpServer::StopListening() {
    closeParkedListeners();
    // A pending accept pause is cancelled and receive resumed, so a later StartListening does not
    // begin with the listener paused.
    if (acceptPauseTimer_) {
        loop_.cancelTimer(acceptPauseTimer_);
        acceptPauseTimer_ = 0;
        listener_->PauseReceive(false);
    }
    listener_->Close();
}

bool TFtpServer::IsListening() const {
    return listener_->State() == platform::wsListening;
}

int TFtpServer::ListenPort() const {
    uint32_t addr = 0;
    uint16_t port = 0;
    // The local address is asked of the socket, so with Port "0" this is the port the kernel
    // chose. The result is 0 also when that lookup fails.
    if (!IsListening() || !listener_->LocalSockAddr(addr, port))
        return 0;
    return port;
}

void TFtpServer::sessionAvailable(int error) {
    // Nothing here may escape: an error would take the listener down with it.
    try {
        if (error != 0) {
            log("Session available error #" + std::to_string(error));
            return;
        }
        // Stops after 32 accepts, when acceptOne reports nothing more, or when a hook run during
        // an accept has stopped the listener.
        for (int i = 0; i < kAcceptBurst && IsListening(); ++i)
            if (!acceptOne(i == 0))
                return;
    } catch (const std::exception& e) {
        log(std::string("Accept failed: ") + e.what());
    }
}

bool TFtpServer::acceptOne(bool first) {
    try {
        int fd = listener_->Accept();
        if (fd < 0) {
            int err = listener_->LastError();
            // Would-block after the first accept only means the backlog drained. On the first
            // accept it is logged like any other error.
            if (!first && err == platform::WSAEWOULDBLOCK)
                return false;  // the backlog is empty
            log("Session available error #" + std::to_string(err));
            // Descriptor or buffer exhaustion pauses the listener for kAcceptPauseMs. The timer's
            // weak flag covers a server destroyed before it fires.
            if (err == platform::WSAEMFILE || err == platform::wsaFromErrno(ENFILE) ||
                err == platform::WSAENOBUFS) {
                // Out of descriptors: retrying at once would only spin.
                listener_->PauseReceive(true);
                std::weak_ptr<bool> alive = alive_;
                acceptPauseTimer_ = loop_.addTimer(kAcceptPauseMs, [this, alive] {
                    if (alive.expired())
                        return;
                    acceptPauseTimer_ = 0;
                    listener_->PauseReceive(false);
                });
            }
            return false;
        }

        // Ids come from ++LastSessionId, so an id is not handed out twice while the counter rises.
        // The session is listed in Clients and byId_ before any handler or deferred step can look
        // it up. The unique_ptr keeps its address fixed as the vector grows.
        auto owned = std::make_unique<TFtpCtrlSocket>(loop_);
        TFtpCtrlSocket& client = *owned;
        client.SessionId = ++LastSessionId;
        client.Banner = Banner;
        Clients.push_back(std::move(owned));
        byId_[client.SessionId] = &client;

        // The session owns these handlers, so they never outlive it.
        client.OnDataAvailable = [this, &client](int) { readLines(client); };
        // Removal is deferred, not run here, so the session is not destroyed inside its own socket
        // callback.
        client.OnSessionClosed = [this, &client](int) {
            defer(client, &TFtpServer::doSessionClosed);
        };
        client.OnDataSent = [this, &client](int) { controlDataSent(client); };
        // One read of commands per turn of the loop: a client that sends thousands of
        // commands at once waits its turn like everyone else instead of holding the loop.
        client.Options |= platform::wsoNoReceiveLoop;
        try {
            client.TakeOver(fd);
        } catch (const std::exception& e) {
            log(std::string("Cannot take over connection: ") + e.what());
            // The failed session is removed through the deferred step. Returning true lets the
            // burst go on with the next connection.
            defer(client, &TFtpServer::doSessionClosed);
            return true;
        }
        client.PeerAddress = client.platform::AsyncSocket::GetPeerAddr();

        try {
            if (OnClientConnect)
                OnClientConnect(*this, client, 0);
        } catch (const std::exception& e) {
            log(std::string("OnClientConnect failed: ") + e.what());
        }
        // OnClientConnect may have closed the session; in that case no banner is sent.
        if (FindSession(client.SessionId) != &client || client.State() != platform::wsConnected)
            return true;
        // The count already includes this session: with MaxClients 10, the eleventh gets the 421
        // banner and is closed once that banner has been sent.
        if (MaxClients > 0 && SessionCount() > MaxClients) {
            client.Banner = "421 Too many users connected.";
            greet(client);
            doCloseRequest(client);
        } else {
            greet(client);
        }
    } catch (const std::exception& e) {
        log(std::string("Accept failed: ") + e.what());
    }
    return true;
}

void TFtpServer::greet(TFtpCtrlSocket& Client) {
    // Every greeting, the 421 one included, resets the clock, the line count and the state to
    // waiting for USER.
    Client.ConnectTime = now();
    Client.LastCommandTime = {};
    Client.LinesReceived = 0;
    Client.FtpState = ftpcWaitingUserCode;
    try {
        Client.SendText(Client.Banner + "\r\n");
    } catch (const std::exception&) {
        // the connection is failing; its close event ends the session
    }
}

// ---- Sessions ----

TFtpCtrlSocket* TFtpServer::SessionAt(int index) const {
    if (index < 0 || index >= SessionCount())
        return nullptr;
    return Clients[static_cast<size_t>(index)].get();
}

TFtpCtrlSocket* TFtpServer::FindSession(SessionIdType id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

// Captures the session id, not the reference, so a step whose session was removed meanwhile, or
// whose server was destroyed, is dropped. A step's exception is logged instead of reaching the
// loop.
void TFtpServer::defer(TFtpCtrlSocket& Client, Step step) {
    std::weak_ptr<bool> alive = alive_;
    SessionIdType id = Client.SessionId;
    loop_.defer([this, alive, id, step] {
        if (alive.expired())
            return;
        TFtpCtrlSocket* c = FindSession(id);
        if (!c)
            return;
        try {
            (this->*step)(*c);
        } catch (const std::exception& e) {
            log(std::string("Deferred step failed: ") + e.what());
        }
    });
}

void TFtpServer::PostCloseRequest(TFtpCtrlSocket& Client) {
    defer(Client, &TFtpServer::doCloseRequest);
}
void TFtpServer::PostAbortTransfer(TFtpCtrlSocket& Client) {
    defer(Client, &TFtpServer::DoAbortTransfer);
}
void TFtpServer::PostCloseData(TFtpCtrlSocket& Client) {
    defer(Client, &TFtpServer::DoCloseData);
}
void TFtpServer::PostStartSend(TFtpCtrlSocket& Client) {
    defer(Client, &TFtpServer::DoStartSend);
}

void TFtpServer::PostSendNextChunk(TFtpCtrlSocket& Client, AsyncSocket& /*Data*/) {
    // The data connection is the session's own and lives as long as the session.
    defer(Client, &TFtpServer::doSendNextChunk);
}

void TFtpServer::doSendNextChunk(TFtpCtrlSocket& Client) {
    DoSendNextChunk(Client, *Client.DataConn);
}

void TFtpServer::doCloseRequest(TFtpCtrlSocket& Client) {
    // Closes at once when every reply has left. Otherwise controlDataSent reruns this step after
    // the buffer drains, and the stall timer aborts a client that never reads.
    if (Client.AllSent()) {
        Client.Close();
    } else {
        Client.CloseAfterSend = true;
        armStallTimer(Client);
    }
}

void TFtpServer::controlDataSent(TFtpCtrlSocket& Client) {
    // A throttled reader resumes on any send completion. A pending close goes back through
    // doCloseRequest, which checks AllSent again.
    if (Client.ReadPaused)
        resumeReading(Client);
    if (Client.CloseAfterSend) {
        Client.CloseAfterSend = false;
        cancelStallTimer(Client);
        defer(Client, &TFtpServer::doCloseRequest);
    }
}

void TFtpServer::doSessionClosed(TFtpCtrlSocket& Client) {
    // Order matters: an open transfer ends while the session is still listed, then the session
    // leaves Clients and byId_, then OnClientDisconnect runs. owned keeps the object alive until
    // return, so the hook may still read Client.
    cancelStallTimer(Client);
    if (Client.DataConnOpen()) {
        try {
            CloseTransferOnSessionEnd(Client);
        } catch (const std::exception& e) {
            log(std::string("Transfer end failed: ") + e.what());
        }
    }
    std::unique_ptr<TFtpCtrlSocket> owned;
    for (auto it = Clients.begin(); it != Clients.end(); ++it) {
        if (it->get() == &Client) {
            owned = std::move(*it);
            Clients.erase(it);
            break;
        }
    }
    byId_.erase(Client.SessionId);
    try {
        if (OnClientDisconnect)
            OnClientDisconnect(*this, Client, 0);
    } catch (const std::exception& e) {
        log(std::string("OnClientDisconnect failed: ") + e.what());
    }
    // owned goes here: data connection closed without events, buffers released.
}

// ---- Back-pressure: a client that does not read its replies stops being read ----

bool TFtpServer::throttle(TFtpCtrlSocket& Client) {
    // True while lines must be held back. Once BufferedBytes exceeds limits::MaxPendingReply,
    // receiving pauses and the stall timer starts; controlDataSent resumes reading.
    if (Client.ReadPaused)
        return true;
    if (Client.BufferedBytes() <= limits::MaxPendingReply)
        return false;
    Client.ReadPaused = true;
    Client.PauseReceive(true);
    armStallTimer(Client);
    return true;
}

void TFtpServer::resumeReading(TFtpCtrlSocket& Client) {
    Client.ReadPaused = false;
    cancelStallTimer(Client);
    if (Client.State() != platform::wsConnected)
        return;
    Client.PauseReceive(false);
    // Held lines would otherwise wait for the next byte from the client; receiving also
    // re-arms the socket's read notifications.
    defer(Client, &TFtpServer::readLines);
}

void TFtpServer::armStallTimer(TFtpCtrlSocket& Client) {
    // There is one stall timer per session, shared by the throttle and the delayed close. When it
    // fires, it aborts only if either condition still holds.
    if (Client.StallTimer)
        return;
    std::weak_ptr<bool> alive = alive_;
    SessionIdType id = Client.SessionId;
    Client.StallTimer = loop_.addTimer(StallTimeoutMs, [this, alive, id] {
        if (alive.expired())
            return;
        TFtpCtrlSocket* c = FindSession(id);
        if (!c)
            return;
        c->StallTimer = 0;
        if (c->ReadPaused || c->CloseAfterSend) {
            log("Session " + std::to_string(id) + " aborted: replies not read");
            c->Abort();
        }
    });
}

void TFtpServer::cancelStallTimer(TFtpCtrlSocket& Client) {
    if (!Client.StallTimer)
        return;
    loop_.cancelTimer(Client.StallTimer);
    Client.StallTimer = 0;
}

// ---- Line reader and dispatch ----

void TFtpServer::readLines(TFtpCtrlSocket& Client) {
    // A stopped session's input is drained and discarded, at most 64 reads of 1024 bytes per call,
    // and nothing from it is dispatched.
    if (Client.InputStopped) {
        char scratch[1024];
        for (int i = 0; i < 64 && Client.Receive(scratch, sizeof scratch) > 0; ++i) {
        }
        return;
    }
    // Lines held back while replies were piling up go first.
    processHeldLines(Client);
    if (Client.ReadPaused || Client.InputStopped)
        return;
    // For example, RcvSize 2048 with 2000 bytes held leaves room for 47. A full buffer therefore
    // holds RcvSize - 1 bytes, the length that processHeldLines treats as overlong.
    const int room = Client.RcvSize() - Client.LineLen - 1;  // one byte always stays free
    if (room <= 0)
        return;
    // The buffer is borrowed only for this read. returnLineBuf takes it back when no partial line
    // remains, so idle sessions hold none.
    borrowLineBuf(Client);
    int n = Client.Receive(Client.LineBuf.data() + Client.LineLen, static_cast<size_t>(room));
    if (n > 0) {
        Client.LineLen += n;
        processHeldLines(Client);
    }
    returnLineBuf(Client);
}

char* TFtpServer::BlockBuffer(size_t size) {
    if (blockBufSize_ < size) {
        blockBuf_ = std::make_unique<char[]>(size);
        blockBufSize_ = size;
    }
    return blockBuf_.get();
}

void TFtpServer::borrowLineBuf(TFtpCtrlSocket& Client) {
    const auto size = static_cast<size_t>(Client.RcvSize());
    // The buffer must be exactly RcvSize. The shared spare is swapped in when it fits; otherwise a
    // zeroed buffer is allocated.
    if (Client.LineBuf.size() == size)
        return;
    if (spareLineBuf_.size() == size)
        Client.LineBuf.swap(spareLineBuf_);
    else
        Client.LineBuf.assign(size, 0);
}

void TFtpServer::returnLineBuf(TFtpCtrlSocket& Client) {
    // A partial line keeps its buffer. Otherwise the buffer becomes the shared spare if none is
    // held, and the session's vector is emptied with its capacity freed.
    if (Client.LineLen != 0 || Client.LineBuf.empty())
        return;
    if (spareLineBuf_.empty())
        spareLineBuf_.swap(Client.LineBuf);
    Client.LineBuf.clear();
    Client.LineBuf.shrink_to_fit();
}

void TFtpServer::processHeldLines(TFtpCtrlSocket& Client) {
    // Complete lines are taken in order: one trailing CR is dropped, the line and its LF are
    // shifted out, and the line is dispatched. For example, "NOOP\r\nPW" (8 bytes) dispatches NOOP
    // and keeps "PW" with LineLen 2 until more bytes arrive.
    static constexpr char kOver[] = "OVER\r\n";
    while (Client.LineLen > 0) {
        // Checked on every line because a dispatched command may stop input; the held bytes are
        // then discarded.
        if (Client.InputStopped) {
            Client.LineLen = 0;
            return;
        }
        // Checked before each line, so a burst of commands stops as soon as replies pile up and
        // resumes where it left off.
        if (throttle(Client))
            return;
        char* buf = Client.LineBuf.data();
        auto* lf = static_cast<char*>(std::memchr(buf, '\n', static_cast<size_t>(Client.LineLen)));
        if (!lf) {
            // A line with no LF that fills RcvSize - 1 bytes is replaced by "OVER\r\n", so
            // CommandOVER answers it and its text is discarded.
            if (Client.LineLen < Client.RcvSize() - 1)
                return;
            std::memcpy(buf, kOver, sizeof kOver - 1);
            Client.LineLen = sizeof kOver - 1;
            continue;
        }
        const int lineLen = static_cast<int>(lf - buf);
        int textLen = lineLen;
        if (textLen > 0 && buf[textLen - 1] == '\r')
            --textLen;
        std::string line(buf, static_cast<size_t>(textLen));
        Client.LineLen -= lineLen + 1;
        std::memmove(buf, lf + 1, static_cast<size_t>(Client.LineLen));
        Client.LastCommandTime = now();
        ++Client.LinesReceived;
        DispatchLine(Client, line);
    }
}

void TFtpServer::DispatchLine(TFtpCtrlSocket& Client, std::string_view Line) {
    TFtpString Keyword, Params;
    // Bad characters and overlong lines get their reply here and never reach the hooks or the
    // table.
    switch (ParseCommandLine(Line, Keyword, Params)) {
        case LineCheck::BadChar:
            SendReply(Client, "501 Invalid character in command.");
            return;
        case LineCheck::TooLong:
            SendReply(Client, "500 Command line too long.");
            return;
        case LineCheck::Ok:
            break;
    }
    TFtpString Answer = TFtpString::Unbounded();
    try {
        // A hook that fills Answer replaces the table lookup. An empty keyword is answered with
        // 500 quoting the parameters. The table is scanned in order with exact matches.
        if (OnClientCommand)
            OnClientCommand(*this, Client, Keyword, Params, Answer);
        if (Answer.empty()) {
            if (Keyword.empty()) {
                Answer = "500 '" + Params + "': command not understood.";
            } else {
                TFtpSrvCommandProc proc = nullptr;
                for (const auto& item : CommandTable) {
                    if (item.KeyWord == Keyword.str()) {
                        proc = item.Proc;
                        break;
                    }
                }
                if (proc)
                    (this->*proc)(Client, Keyword, Params, Answer);
                else
                    Answer = "500 '" + Keyword + "': command not understood.";
            }
        }
    } catch (const std::exception& e) {
        Answer = std::string("501 ") + e.what();
    } catch (...) {
        Answer = "501 Unknown error";
    }
    SendReply(Client, Answer);
}

void TFtpServer::SendReply(TFtpCtrlSocket& Client, const TFtpString& Answer) {
    // The hook edits an unbounded copy, so the caller's Answer stays as it was. Nothing is sent
    // once the session is no longer connected.
    TFtpString text = TFtpString::Unbounded();
    text = Answer.str();
    try {
        if (OnAnswerToClient)
            OnAnswerToClient(*this, Client, text);
        if (Client.State() == platform::wsConnected)
            Client.SendText(text.str() + "\r\n");
    } catch (const std::exception& e) {
        log(std::string("Reply lost: ") + e.what());
    }
}

bool TFtpServer::CheckLogin(TFtpCtrlSocket& Client, TFtpString& Answer) {
    if (Client.FtpState == ftpcReady)
        return true;
    Answer = "530 Please login with USER and PASS.";
    return false;
}

std::string TFtpServer::ResolveFilePath(TFtpCtrlSocket& Client, const std::string& Directory,
                                        const std::string& Argument) {
    // No file name on disk is addressed with control bytes: such an argument names nothing.
    if (HasControlChar(Argument))
        throw FtpServerException("File not found");
    const std::string fileName = PrepareFileName(Argument);
    // A non-empty newName from OnBuildFilePath replaces the engine's own resolution. Either path
    // still goes through GuardResolvedPath.
    if (OnBuildFilePath) {
        TFtpString dir = Directory, name = fileName, newName;
        OnBuildFilePath(*this, Client, dir, name, newName);
        if (!newName.empty())
            return GuardResolvedPath(Directory, newName, Client.AllowUnc);
    }
    return GuardResolvedPath(Directory, ResolveLocalPath(Directory, fileName, Client.AllowUnc),
                             Client.AllowUnc);
}

bool TFtpServer::ValidateFilePath(TFtpCtrlSocket& Client, const TFtpSrvValidateXferEvent& Hook,
                                  const std::string& Argument, std::string& Path) {
    TFtpString path = ResolveFilePath(Client, Client.CurrentDir, Argument);
    // With no hook the command is allowed. Path is set whether or not the hook refused, to the
    // hook's possibly changed path.
    bool allowed = true;
    if (Hook)
        Hook(*this, Client, path, allowed);
    Path = path.str();
    return allowed;
}

void TFtpServer::ReportOutcome(TFtpCtrlSocket& Client, TFtpCmdType Command, const std::string& Path,
                               bool Succeeded, const std::string& Reason) {
    if (!OnOutcome)
        return;
    try {
        OnOutcome(*this, Client, TFtpOutcome{Command, Path, Succeeded, Reason});
    } catch (const std::exception& e) {
        log(std::string("OnOutcome failed: ") + e.what());
    }
}

void TFtpServer::log(const std::string& message) {
    if (!OnLog)
        return;
    try {
        // Everything is swallowed because log runs inside catch blocks throughout this file, and a
        // throwing OnLog would escape them.
        OnLog(*this, message);
    } catch (...) {
    }
}

}  // namespace engine
