// The FTP server component: listener, sessions, line dispatch through the command table, replies
// and the deferred per-session steps. Knows no policy: every decision is a hook of the owner.
// Owns its listener and its sessions; the EventLoop must outlive it. Loop thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/FtpSrvC.h"
#include "engine/FtpSrvT.h"
#include "platform/AsyncSocket.h"
#include "platform/EventLoop.h"

namespace engine {

class TFtpServer;

using TFtpSrvCommandProc = void (TFtpServer::*)(TFtpCtrlSocket& Client, TFtpString& Keyword,
                                                TFtpString& Params, TFtpString& Answer);

struct TFtpSrvCommandTableItem {
    std::string KeyWord;  // upper case
    TFtpSrvCommandProc Proc = nullptr;
};

class TFtpServer {
public:
    static constexpr size_t MaxCommands = 33;

    explicit TFtpServer(platform::EventLoop& loop);
    ~TFtpServer();  // closes the listener and frees every session without raising hooks
    TFtpServer(const TFtpServer&) = delete;
    TFtpServer& operator=(const TFtpServer&) = delete;

    platform::EventLoop& Loop() const { return loop_; }

    // ---- Properties ----
    std::string Addr = "0.0.0.0";
    std::string Port = "ftp";
    std::string Banner = "220";
    int32_t UserData = 0;
    int32_t MaxClients = 0;  // <= 0: no limit
    std::string PasvIpAddr;
    // A session whose reply buffer stays full, or whose close waits, this long is aborted.
    int64_t StallTimeoutMs = limits::StallTimeoutMs;
    // A data connection that moves no byte this long (a passive listener nobody connects to, a
    // connect that never completes, a transfer that stalls) is ended, a transfer with a 426
    // reply. A session's own DataTimeoutMs may shorten it, never lengthen it.
    int64_t DataTimeoutMs = limits::DataTimeoutMs;
    // Bytes per data-transfer block (read from the file or the data connection at once). The
    // control line buffer keeps its own size; an owner that does not pace blocks raises this.
    int XferBlockSize = static_cast<int>(limits::RcvSize);

    int PasvPortRangeStart() const { return pasvPortRangeStart_; }
    int PasvPortRangeSize() const { return static_cast<int>(PasvPortInUse.size()); }
    // Throw std::out_of_range for values outside 0..65535 and FtpServerException while a
    // port of the range is marked in use.
    void SetPasvPortRangeStart(int v);
    void SetPasvPortRangeSize(int v);
    // One flag per port of the passive range (entry i: PasvPortRangeStart + i).
    std::vector<uint8_t> PasvPortInUse;
    // Files being uploaded, by (device, inode): one writer per file. Outlives the sessions.
    std::set<std::pair<uint64_t, uint64_t>> FilesBeingWritten;

    // ---- Operations ----
    // Throws platform::ESocketException when the listener cannot listen. OnStart follows.
    void StartListening();
    void StopListening();  // OnStop follows; sessions are not touched
    bool IsListening() const;
    // The port the listener actually got (useful with Port "0"); 0 when not listening.
    int ListenPort() const;

    int SessionCount() const { return static_cast<int>(Clients.size()); }
    TFtpCtrlSocket* SessionAt(int index) const;
    TFtpCtrlSocket* FindSession(SessionIdType id) const;  // O(1); nullptr when gone

    // Raises OnAnswerToClient, then sends Answer + CR LF. Errors are swallowed.
    void SendReply(TFtpCtrlSocket& Client, const TFtpString& Answer);

    // Adds a command (keyword upper case). Throws FtpServerException "Too many command"
    // beyond 33 entries. A keyword already present is replaced.
    void RegisterCommand(const std::string& KeyWord, TFtpSrvCommandProc Proc);

    // ---- Deferred per-session steps (run after the current event; dropped when the session
    // has gone meanwhile) ----
    void PostCloseRequest(TFtpCtrlSocket& Client);
    void PostAbortTransfer(TFtpCtrlSocket& Client);
    void PostCloseData(TFtpCtrlSocket& Client);
    void PostStartSend(TFtpCtrlSocket& Client);
    void PostSendNextChunk(TFtpCtrlSocket& Client, platform::AsyncSocket& Data);

    // ---- Hooks (unset: nothing changes) ----
    TNotifyEvent OnStart;
    TNotifyEvent OnStop;
    TFtpSrvClientConnectEvent OnClientConnect;
    TFtpSrvClientCommandEvent OnClientCommand;
    TFtpSrvAnswerToClientEvent OnAnswerToClient;
    TFtpSrvAuthenticateEvent OnAuthenticate;
    TFtpSrvChangeDirectoryEvent OnChangeDirectory;
    TFtpSrvChangeDirectoryEvent OnMakeDirectory;
    TFtpSrvBuildDirectoryEvent OnBuildDirectory;
    TFtpSrvBuildDirectoryEvent OnAlterDirectory;
    // Raised once for each listing the engine makes of a directory, before its first entry; a
    // filter left set decides, entry by entry, what the listing shows (the listing still streams).
    TFtpSrvFilterDirectoryEvent OnFilterDirectory;
    TFtpSrvBuildFilePathEvent OnBuildFilePath;
    TFtpSrvValidateXferEvent OnValidateGet;
    TFtpSrvValidateXferEvent OnValidatePut;
    TFtpSrvValidateXferEvent OnValidateSize;
    TFtpSrvValidateXferEvent OnValidateDele;
    TFtpSrvValidateXferEvent OnValidateRmd;
    TFtpSrvValidateXferEvent OnValidateRnFr;
    TFtpSrvValidateXferEvent OnValidateRnTo;
    // After DELE removed a file: its path and the size it had. Not raised when nothing was removed.
    TFtpSrvDeletedEvent OnDeleted;
    // After an allowed file command ended, once, in success or failure (see TFtpOutcome).
    TFtpSrvOutcomeEvent OnOutcome;
    TFtpSrvGetProcessingEvent OnGetProcessing;
    TFtpSrvGetUniqueFileNameEvent OnGetUniqueFileName;
    TFtpSrvDataSessionConnectedEvent OnStorSessionConnected;
    TFtpSrvDataAvailableEvent OnStorDataAvailable;
    TFtpSrvDataSessionConnectedEvent OnStorSessionClosed;
    TFtpSrvDataSessionConnectedEvent OnRetrSessionConnected;
    TFtpSrvRetrDataSentEvent OnRetrDataSent;
    TFtpSrvDataSessionConnectedEvent OnRetrSessionClosed;
    TFtpSrvClientConnectEvent OnClientDisconnect;

    // Not a hook: problems the engine survives on its own (a failed accept). Optional.
    std::function<void(TFtpServer& Sender, const std::string& Message)> OnLog;

    // The local path of a file argument for Client, raising OnBuildFilePath (throws
    // FtpServerException with the client-facing message).
    std::string ResolveFilePath(TFtpCtrlSocket& Client, const std::string& Directory,
                                const std::string& Argument);
    // The path a file argument names in the current directory, then Hook raised on it (it may
    // change it): false when the hook refused. Path is what the command acts on.
    bool ValidateFilePath(TFtpCtrlSocket& Client, const TFtpSrvValidateXferEvent& Hook,
                          const std::string& Argument, std::string& Path);

    // Raises OnOutcome; a failing hook changes nothing the client sees.
    void ReportOutcome(TFtpCtrlSocket& Client, TFtpCmdType Command, const std::string& Path,
                       bool Succeeded, const std::string& Reason = {});

    // Runs one received line through parsing and dispatch (used by the line reader).
    void DispatchLine(TFtpCtrlSocket& Client, std::string_view Line);

    // ---- Command handlers: one per keyword of the command table ----
    void CommandUSER(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandPASS(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandCWD(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                    TFtpString& Answer);
    void CommandCDUP(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandPWD(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                    TFtpString& Answer);
    void CommandXPWD(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandNOOP(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandQUIT(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandOVER(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);

    void CommandPORT(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandSTOR(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandRETR(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandLIST(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandNLST(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandTYPE(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandSYST(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandDELE(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandSIZE(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandREST(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandRNFR(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandRNTO(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandMKD(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                    TFtpString& Answer);
    void CommandRMD(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                    TFtpString& Answer);
    void CommandABOR(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandPASV(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandAPPE(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandSTRU(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandXMKD(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandXRMD(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandMDTM(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandMODE(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandSTOU(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);
    void CommandFEAT(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                     TFtpString& Answer);

    // Transfer steps run by the deferred queue and the session end (transfer code).
    void DoAbortTransfer(TFtpCtrlSocket& Client);
    void DoCloseData(TFtpCtrlSocket& Client);
    void DoStartSend(TFtpCtrlSocket& Client);
    void DoSendNextChunk(TFtpCtrlSocket& Client, platform::AsyncSocket& Data);
    // Session end while a transfer's data connection is open: its closed step with 10057.
    void CloseTransferOnSessionEnd(TFtpCtrlSocket& Client);
    // Ends at once what the session's data connection holds, as the data time-out does: a
    // transfer with "426 Connection closed; Data connection timed out.", a listener or a
    // connection no command came for silently. For an owner that ends a session for idling,
    // so that the transfer's reply goes out before the owner's own last line.
    void TimeOutData(TFtpCtrlSocket& Client);

    // The login check of the command table: false after answering 530.
    bool CheckLogin(TFtpCtrlSocket& Client, TFtpString& Answer);

    // The ordered list of live sessions, in accept order (read-only for the owner).
    std::vector<std::unique_ptr<TFtpCtrlSocket>> Clients;
    SessionIdType LastSessionId = 0;
    std::vector<TFtpSrvCommandTableItem> CommandTable;

private:
    using Step = void (TFtpServer::*)(TFtpCtrlSocket&);
    void defer(TFtpCtrlSocket& Client, Step step);

    void sessionAvailable(int error);
    bool acceptOne(bool first);  // false when nothing more is to be taken now

    // The one transfer block buffer of all sessions, at least size bytes. A block lives in it
    // only while one handler runs: what the socket does not take at once it copies, and an
    // upload's block goes to its file (or the file's own buffer) before the handler returns.
    char* BlockBuffer(size_t size);
    // Passive listeners kept listening between transfers, by port. Listening anew on a port
    // whose earlier data connections wait out TIME_WAIT makes the kernel walk every one of
    // them; PASV names the lowest free port, so a busy session would pay that at every file.
    // Only the lowest ports of the range are kept; a kept one accepts no more than one
    // connection ahead while it waits, and those are dropped when the port is handed out.
    static constexpr int kParkedListeners = 32;
    void parkListener(int port, int fd);
    int takeParkedListener(int port);  // -1 when none is kept for the port
    void closeParkedListeners();
    friend class TFtpTransfer;
    void greet(TFtpCtrlSocket& Client);
    void readLines(TFtpCtrlSocket& Client);
    void processHeldLines(TFtpCtrlSocket& Client);
    void borrowLineBuf(TFtpCtrlSocket& Client);
    void returnLineBuf(TFtpCtrlSocket& Client);
    bool throttle(TFtpCtrlSocket& Client);
    void resumeReading(TFtpCtrlSocket& Client);
    void armStallTimer(TFtpCtrlSocket& Client);
    void cancelStallTimer(TFtpCtrlSocket& Client);
    void doCloseRequest(TFtpCtrlSocket& Client);
    void doSendNextChunk(TFtpCtrlSocket& Client);
    void doSessionClosed(TFtpCtrlSocket& Client);
    void controlDataSent(TFtpCtrlSocket& Client);
    void changeDir(TFtpCtrlSocket& Client, TFtpString& Params, TFtpString& Answer);
    void log(const std::string& message);

    platform::EventLoop& loop_;
    std::unique_ptr<platform::AsyncSocket> listener_;
    std::unordered_map<SessionIdType, TFtpCtrlSocket*> byId_;
    std::vector<char> spareLineBuf_;  // lent to the session being read, if it holds no line
    std::unique_ptr<char[]> blockBuf_;
    size_t blockBufSize_ = 0;
    int pasvPortRangeStart_ = 0;
    std::unordered_map<int, int> parked_;  // port -> listening fd
    platform::EventLoop::TimerId acceptPauseTimer_ = 0;
    std::shared_ptr<bool> alive_;  // deferred steps and timers check it: the server may be gone
};

}  // namespace engine
