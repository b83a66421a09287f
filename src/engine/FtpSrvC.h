// One FTP session: the control connection (an AsyncSocket) plus the session record the command
// handlers and the owner's hooks work on. Created and destroyed only by TFtpServer (destroyed in
// its deferred session-closed step, never inside one of the session's own events). Loop thread
// only. Owns its data connection and, while a transfer needs it, its transfer buffer.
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

    // The transfer block buffer (RcvSize bytes), separate from LineBuf so file bytes never
    // mix with command lines. Allocated on first use; released when no transfer needs it.
    char* XferBuffer(size_t size);
    void ReleaseXferBuffer() {
        xferBuf_.reset();
        xferBufSize_ = 0;
    }

    // ---- Session record ----
    SessionIdType SessionId = 0;
    std::string PeerAddress;
    std::string Banner;
    std::unique_ptr<platform::AsyncSocket> DataConn;  // reused for every transfer and PASV
    std::vector<char> LineBuf;                        // control line bytes only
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
    bool Passive = false;
    bool PassiveWaiting = false;
    bool PassiveAccepted = false;
    std::string XferName;
    std::string XferPath;
    std::unique_ptr<TFtpStream> XferStream;
    bool StreamOpenedByEngine = false;
    bool DataConnOpen = false;
    bool TransferAborted = false;
    std::string XferError;
    int64_t XferBytes = 0;
    bool XferDone = false;
    bool ChunkSent = false;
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

    // ---- Engine bookkeeping (not for the owner) ----
    int RefusedPass = 0;        // refused PASS on this session
    bool InputStopped = false;  // no further command lines are read (OVER, too many PASS)
    bool ReadPaused = false;    // waiting for the reply buffer to drain
    platform::EventLoop::TimerId StallTimer = 0;  // 0: none

    // ---- Transfer bookkeeping (transfer code) ----
    TFtpCmdType XferKind = ftpcmdNone;  // the accepted transfer command; none while idle
    bool SendPending = false;           // a download waits for its start step
    std::shared_ptr<void> PasvLease;    // gives DataConn's passive range port back when dropped
    bool XferTimedOut = false;          // the transfer ends for its data time-out (426)
    platform::EventLoop::TimerId DataTimer = 0;  // watches DataConn while it is in use; 0: none
    int64_t DataMark = 0;                        // DataBytesMoved at the last look
    int64_t DataLastMoveMs = 0;                  // monotonic time of the last movement seen
    uint64_t DataAckedSeen = 0;                  // DataConn's acknowledged bytes counted so far

private:
    int rcvSize_ = static_cast<int>(limits::RcvSize);
    std::unique_ptr<char[]> xferBuf_;
    size_t xferBufSize_ = 0;
};

}  // namespace engine
