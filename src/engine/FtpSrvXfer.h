// A session's data connection and its transfer: the handler sets on DataConn (download, upload,
// the passive listener, an accepted connection that waits for its command), how a transfer
// starts and ends, and the data time-out's watch. The only code that moves the session's
// transfer phase. Made on the spot for one session of one server (it holds two references);
// loop thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/FtpSrv.h"

namespace engine {

class TFtpTransfer {
public:
    static constexpr const char* kTransferOk = "Transfer Ok";
    static constexpr const char* kOffsetBeyondEnd = "Restart offset beyond end of file";

    TFtpTransfer(TFtpServer& s, TFtpCtrlSocket& c) : s_(s), c_(c) {}

    static bool isDownload(TFtpCmdType kind);  // RETR, LIST, NLST
    static bool isUpload(TFtpCmdType kind);    // STOR, APPE, STOU
    // One transfer at a time: while one is pending or running, a transfer command is answered
    // "501 Cannot <command>. Transfer in progress" (and true returned).
    static bool refuseWhileBusy(const TFtpCtrlSocket& c, const char* command, TFtpString& answer);

    // ---- Making the data connection (FtpSrvDataConn.cpp) ----
    // PASV: a transfer in progress is cancelled, then DataConn listens on the lowest free port
    // of the passive range (any port when the range is off). Returns the port. Throws when no
    // listener can be made; dropPassive() then undoes what was done.
    uint16_t listenPassive();
    // The passive listener, or a passive connection no command came for, goes with its port;
    // the next transfer connects to the PORT address.
    void dropPassive();
    // Starts (again) the watch on DataConn: when no byte moves on it for the data time-out (the
    // session's, at most the server's), timeOut() runs. It stops by itself once DataConn is idle.
    void watch();
    // Ends what DataConn holds as the data time-out does: a transfer with "426 Connection
    // closed; Data connection timed out.", a listener or a connection no command came for
    // silently. The file, its one-writer lock and the passive port go with it.
    void timeOut();

    // ---- The transfer (FtpSrvXfer.cpp) ----
    // The transfer command is accepted: a transfer is in progress from now on. A download waits
    // for startSend (its deferred start step, or the command itself for a listing).
    void record(TFtpCmdType kind, const std::string& path);
    // A transfer command that failed after record() leaves no trace.
    void clearRecord();
    // Starts the recorded download or listing: at once on an accepted passive connection, when
    // the passive connection comes, or by connecting to the PORT address. Throws when it cannot
    // begin at all (platform::ESocketException for a connect refused on the spot).
    void startSend();
    // Same for an upload; bindLocal binds the control connection's address and port 20 first.
    void startReceive(bool bindLocal);
    // Ends the transfer in progress with its aborted reply naming reason: its closed step
    // answers when its data connection is in use, otherwise the reply is given here.
    void cancel(const std::string& reason);

    // The deferred steps; each does nothing once its transfer has ended.
    void abortStep();
    void closeStep();
    void sendNextBlock();
    void deferredStart();
    // The control connection has gone: the running transfer's closed step, its reply lost.
    void sessionEnd();

private:
    using Phase = TFtpCtrlSocket::XferPhase;

    static void detach(platform::AsyncSocket& d);  // no handler set on it any more
    bool attached() const;                         // the transfer's own handlers are on DataConn
    void settle();  // the phase of what DataConn holds without a transfer
    void startTransfer(bool bindLocal);
    void fail(const std::string& message);
    void endTransfer();  // the closed step's common part: back to Idle, file and port let go
    // The owner learns what a file transfer (not a listing) came to, from its final reply.
    void report(TFtpCmdType kind, const std::string& answer);

    void attachTransfer();
    void connected(int e);
    void attachDownload();
    void downloadConnected(int e);
    void sendBlock();
    void downloadDataSent(int e);
    bool sentEverything();
    void downloadClosed(int e, bool reply);
    void attachUpload();
    void uploadConnected(int e);
    template <class Hook>
    void ownerUploadHook(const Hook& hook);
    void uploadData(int e);
    void uploadClosed(int e, bool reply, bool stoppedByOwner);

    // FtpSrvDataConn.cpp
    void listenOnRange();
    void attachListener();
    void attachIdle();
    void passiveAccept(int e);
    void configureActive(bool bindLocal);
    bool countAcked();
    int64_t dataTimeout() const;
    bool dataInUse() const;
    void stopWatch();
    void checkData();

    TFtpServer& s_;
    TFtpCtrlSocket& c_;
};

}  // namespace engine
