// One FTP session: the control connection (an AsyncSocket) plus the session record the command
// handlers and the owner's hooks work on. Created and destroyed only by TFtpServer (destroyed in
// its deferred session-closed step, never inside one of the session's own events). Loop thread
// only. Owns its data connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/FtpSrvT.h"
#include "platform/AsyncSocket.h"
#include "platform/EventLoop.h"

namespace engine {

class TFtpCtrlSocket : public platform::AsyncSocket {
public:
    using Clock = std::chrono::system_clock;
    using DateTime = Clock::time_point;  // epoch value = "0" (never)

    explicit TFtpCtrlSocket(platform::EventLoop& loop);
    ~TFtpCtrlSocket() override;

    std::string GetPeerAddr() const override { return PeerAddress; }

    // Fails with EFtpCtrlSocketException while line bytes are held.
    void SetRcvSize(int size);
    int RcvSize() const { return rcvSize_; }

    // Applies a directory argument to CurrentDir (throws FtpServerException, CurrentDir kept).
    void SetCurrentDir(const std::string& value);

    // ---- Session record ----
    SessionIdType SessionId = 0;
    std::string PeerAddress;
    std::string Banner;
    std::unique_ptr<platform::AsyncSocket> DataConn;  // reused for every transfer and PASV
    // Control line bytes only; RcvSize bytes while a read is under way or a line is held,
    // empty otherwise (most sessions are idle, and an idle one holds no buffer).
    std::vector<char> LineBuf;
    int LineLen = 0;
    DateTime ConnectTime{};
    DateTime LastCommandTime{};
    int64_t LinesReceived = 0;
    DateTime LastActivityTime{};  // maintained by the owner
    bool CloseAfterSend = false;
    TFtpCtrlState FtpState = ftpcInvalid;
    std::string UserName;
    std::string PassWord;
    std::string HomeDirectory = "C:\\TEMP\\";
    std::string CurrentDir = "C:\\TEMP\\";
    bool AllowUnc = false;
    TFtpCmdType CmdCode = ftpcmdNone;
    int32_t UserData = 0;
    bool BinaryType = false;
    std::string DataHost;
    std::string DataPortText;
    std::string XferName;
    std::string XferPath;
    std::unique_ptr<TFtpStream> XferStream;
    bool StreamOpenedByEngine = false;
    // The owner may set both to stop a transfer from one of its hooks (quota).
    bool TransferAborted = false;
    std::string XferError;
    int64_t XferBytes = 0;
    int64_t RestOffset = 0;
    std::string RenameFrom;
    std::string RenameTo;
    bool DownloadCounted = false;  // owner
    int64_t XferStartTick = 0;     // owner
    int64_t SessionUpKB = 0;       // owner
    int64_t SessionDownKB = 0;     // owner
    int64_t TotalUpKB = 0;         // owner
    int64_t TotalDownKB = 0;       // owner
    int64_t DataTimeoutMs = 0;     // owner: the account's idle limit; 0: the server's
    // Bytes received from the client or acknowledged by it on this session's data connections,
    // ever growing: a transfer whose count stands still is not moving.
    int64_t DataBytesMoved = 0;

    // ---- Transfer state, read-only: what the transfer's phase says ----
    TFtpCmdType XferKind() const { return xferKind_; }  // the accepted transfer command, or none
    bool TransferInProgress() const;           // a transfer command is accepted and has not ended
    bool Passive() const { return passive_; }  // the next transfer uses the passive listener
    // An accepted passive connection waits for its transfer to start.
    bool PassiveAccepted() const;
    bool DataConnOpen() const;  // the transfer's data connection is established
    bool ChunkSent() const;     // the last download block has left; the next may be released
    bool XferDone() const;      // the download has been read to its end

    // ---- Engine bookkeeping (not for the owner) ----
    int RefusedPass = 0;        // refused PASS on this session
    bool InputStopped = false;  // no further command lines are read (OVER, too many PASS)
    bool ReadPaused = false;    // waiting for the reply buffer to drain
    platform::EventLoop::TimerId StallTimer = 0;  // 0: none

private:
    friend class TFtpTransfer;  // the only code that moves the transfer on

    // Where the data connection and its transfer stand; the diagram is in FtpSrvXfer.cpp. The
    // order counts: from Starting on a transfer is in progress, from Sending on it is connected.
    enum class XferPhase : uint8_t {
        Idle,            // nothing recorded, DataConn closed
        Listening,       // DataConn is the passive listener
        Accepted,        // DataConn holds an accepted passive connection, no command yet
        Starting,        // a transfer command is accepted; a download waits for its start step
        PassiveWaiting,  // the transfer waits for its passive connection
        Connecting,      // the transfer's active connection is under way
        Sending,         // a download block is in DataConn's send buffer
        BlockSent,       // the block has left; the next waits for the owner's release
        Receiving,       // an upload is connected
        Closing,         // the download has been read to its end; its close step is queued
    };
    // The one way the phase changes (a step the diagram lacks is a program error).
    void setPhase(XferPhase next);

    XferPhase phase_ = XferPhase::Idle;
    TFtpCmdType xferKind_ = ftpcmdNone;
    bool passive_ = false;
    // The data connection itself failed (time-out, send error): a download ends with the 426
    // form an upload uses.
    bool dataFailed_ = false;
    std::shared_ptr<void> pasvLease_;  // gives DataConn's passive range port back when dropped
    // The data time-out's watch over DataConn; see FtpSrvDataConn.cpp.
    struct DataWatch {
        platform::EventLoop::TimerId timer = 0;  // 0: none
        int64_t mark = 0;                        // DataBytesMoved at the last look
        int64_t lastMoveMs = 0;                  // monotonic time of the last movement seen
        uint64_t ackedSeen = 0;                  // DataConn's acknowledged bytes counted so far
    } watch_;

    int rcvSize_ = static_cast<int>(limits::RcvSize);
};

}  // namespace engine
