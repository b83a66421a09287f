// The data connection's handler sets: download (RETR, LIST, NLST), upload (STOR, APPE, STOU),
// the passive listener and an accepted passive connection that waits for its command; and the
// watch that ends a data connection on which no byte moves.
#include "engine/FtpSrvXfer.h"

#include <algorithm>

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

#include "engine/FtpSrvStream.h"

namespace engine::xfer {

using platform::AsyncSocket;

namespace {

const char* const kNoAddress = "No data connection: send PORT or PASV first";
const char* const kPassiveGone = "Passive data connection closed";
const char* const kTimedOut = "Data connection timed out";

void fail(TFtpServer& s, TFtpCtrlSocket& c, const std::string& message) {
    c.TransferAborted = true;
    c.XferError = message;
    s.PostAbortTransfer(c);
}

// True when the transfer's own handlers are on DataConn (connecting or connected).
bool attached(const TFtpCtrlSocket& c) {
    auto st = c.DataConn->State();
    return c.XferKind != ftpcmdNone && !c.SendPending &&
           (st == platform::wsConnecting || st == platform::wsConnected);
}

void detach(AsyncSocket& d) {
    d.OnSessionAvailable = nullptr;
    d.OnSessionConnected = nullptr;
    d.OnSessionClosed = nullptr;
    d.OnDataAvailable = nullptr;
    d.OnDataSent = nullptr;
}

// The ending common to both directions: flags back to idle, port and file let go.
void resetAfterTransfer(TFtpCtrlSocket& c) {
    c.DataConnOpen = c.PassiveWaiting = c.PassiveAccepted = false;
    c.RestOffset = 0;
    c.DataPortText = "ftp-data";
    c.PasvLease.reset();
    if (c.StreamOpenedByEngine) {
        c.XferStream.reset();
        c.StreamOpenedByEngine = false;
    }
    c.XferKind = ftpcmdNone;
    c.SendPending = false;
    c.XferTimedOut = false;
    detach(*c.DataConn);
    c.ReleaseXferBuffer();
}

// What the client has acknowledged of a download, from the kernel: a client that stops reading
// stops acknowledging, whatever we still hold for it.
struct SendProgress {
    uint64_t acked = 0;
    bool allAcked = false;  // nothing sent waits for the client
};

SendProgress sendProgress(const AsyncSocket& d) {
    SendProgress p;
    if (d.State() != platform::wsConnected)
        return p;
    tcp_info info{};
    socklen_t len = sizeof info;
    if (::getsockopt(d.Handle(), IPPROTO_TCP, TCP_INFO, &info, &len) != 0 ||
        len < offsetof(tcp_info, tcpi_notsent_bytes) + sizeof info.tcpi_notsent_bytes)
        return p;
    p.acked = info.tcpi_bytes_acked;
    p.allAcked = info.tcpi_unacked == 0 && info.tcpi_notsent_bytes == 0 && d.BufferedBytes() == 0;
    return p;
}

// Adds what the client has acknowledged since the last look; true when it has everything sent.
bool countAcked(TFtpCtrlSocket& c) {
    const SendProgress p = sendProgress(*c.DataConn);
    if (p.acked > c.DataAckedSeen) {
        c.DataBytesMoved += static_cast<int64_t>(p.acked - c.DataAckedSeen);
        c.DataAckedSeen = p.acked;
    }
    return p.allAcked;
}

size_t blockSize(const TFtpServer& s) {
    return static_cast<size_t>(std::clamp(s.XferBlockSize, 512, 1 << 20));
}

// ---- Download set ----

void sendBlock(TFtpServer& s, TFtpCtrlSocket& c) {
    const size_t size = blockSize(s);
    char* buf = c.XferBuffer(size);
    size_t n = c.XferStream ? c.XferStream->Read(buf, size) : 0;
    if (n > 0) {
        c.XferBytes += static_cast<int64_t>(n);
        c.ChunkSent = false;
        c.DataConn->Send(buf, n);
    } else if (!c.XferDone) {
        c.XferDone = true;
        s.PostCloseData(c);
    }
}

void downloadConnected(TFtpServer& s, TFtpCtrlSocket& c, int e) {
    c.DataConnOpen = e == 0;
    c.Passive = false;
    c.XferBytes = 0;
    try {
        if (s.OnRetrSessionConnected)
            s.OnRetrSessionConnected(s, c, *c.DataConn, e);
        if (e != 0)
            throw FtpServerException("Client data socket connection error: " + std::to_string(e));
        if (c.XferKind == ftpcmdNone)
            return;  // the hook ended the transfer
        if (!c.StreamOpenedByEngine && !c.XferPath.empty() && !c.XferStream) {
            auto f = std::make_unique<TFtpFileStream>(c.XferPath, TFtpFileStream::Reading);
            if (c.RestOffset > 0)
                f->Seek(c.RestOffset);
            c.XferStream = std::move(f);
            c.StreamOpenedByEngine = true;
        }
        sendBlock(s, c);
    } catch (const std::exception& ex) {
        fail(s, c, ex.what());
    }
}

void downloadDataSent(TFtpServer& s, TFtpCtrlSocket& c, int e) {
    countAcked(c);
    if (c.TransferAborted || c.ChunkSent)
        return;
    try {
        if (s.OnRetrDataSent)
            s.OnRetrDataSent(s, c, *c.DataConn, e);
        if (e != 0)
            throw FtpServerException("Send: error #" + std::to_string(e));
        c.ChunkSent = true;
    } catch (const std::exception& ex) {
        c.XferError = ex.what();
        c.TransferAborted = true;
        s.SendReply(c, "426 Connection closed; " + c.XferError + ".");
        s.PostAbortTransfer(c);
    }
}

// The client may hang up as soon as it has every byte, before we have read the end of the
// file: that is still a complete transfer.
bool sentEverything(TFtpCtrlSocket& c) {
    if (c.XferDone)
        return true;
    if (!c.ChunkSent || !c.XferStream)
        return false;
    try {
        char probe;
        return c.XferStream->Read(&probe, 1) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

void downloadClosed(TFtpServer& s, TFtpCtrlSocket& c, int e, bool reply) {
    bool complete = sentEverything(c);
    bool timedOut = c.XferTimedOut;
    resetAfterTransfer(c);
    if (!c.TransferAborted && e == 0 && !complete) {
        // The client hung up before the end: never report that as a success.
        c.TransferAborted = true;
        c.XferError = "Data connection closed before the end of the transfer";
    }
    std::string answer = timedOut            ? "426 Connection closed; " + c.XferError + "."
                         : c.TransferAborted ? "501 Cannot RETR. " + c.XferError
                         : e != 0            ? "501 Cannot RETR. Error #" + std::to_string(e)
                                             : std::string("226 File sent ok");
    if (reply)
        s.SendReply(c, answer);
    if (s.OnRetrSessionClosed)
        s.OnRetrSessionClosed(s, c, *c.DataConn, e);
}

void attachDownload(TFtpServer& s, TFtpCtrlSocket& c) {
    AsyncSocket& d = *c.DataConn;
    detach(d);
    d.OnSessionConnected = [&s, &c](int e) { downloadConnected(s, c, e); };
    d.OnSessionClosed = [&s, &c](int e) { downloadClosed(s, c, e, true); };
    d.OnDataSent = [&s, &c](int e) { downloadDataSent(s, c, e); };
    d.PauseReceive(false);  // input is dropped, and a hang-up noticed
    c.DataAckedSeen = 0;    // a new connection, or an accepted one nothing was sent on
}

// ---- Upload set ----

// The session whose upload hook is running: a data connection the owner closes from there
// ends the upload as aborted, never as a success.
const TFtpCtrlSocket* stoppingOwner = nullptr;

struct OwnerHookScope {
    explicit OwnerHookScope(const TFtpCtrlSocket& c) : saved(stoppingOwner) { stoppingOwner = &c; }
    ~OwnerHookScope() { stoppingOwner = saved; }
    const TFtpCtrlSocket* saved;
};

void uploadConnected(TFtpServer& s, TFtpCtrlSocket& c, int e) {
    c.DataConnOpen = e == 0;
    c.Passive = false;
    try {
        if (s.OnStorSessionConnected) {
            OwnerHookScope scope(c);
            s.OnStorSessionConnected(s, c, *c.DataConn, e);
        }
        if (e != 0)
            throw FtpServerException("Client data socket connection error: " + std::to_string(e));
    } catch (const std::exception& ex) {
        fail(s, c, ex.what());
    }
}

TFtpFileStream::Mode uploadMode(const TFtpCtrlSocket& c) {
    if (c.XferKind == ftpcmdSTOU)
        return TFtpFileStream::CreateNew;
    if (c.XferKind == ftpcmdAPPE) {
        platform::FileInfo info;
        if (platform::statPath(c.XferPath, info) == 0)
            return TFtpFileStream::Append;
    }
    return c.RestOffset < 1 ? TFtpFileStream::Create : TFtpFileStream::Overwrite;
}

void uploadData(TFtpServer& s, TFtpCtrlSocket& c, int e) {
    const size_t size = blockSize(s);
    char* buf = c.XferBuffer(size);
    int n = c.DataConn->Receive(buf, size);
    if (n > 0)
        c.DataBytesMoved += n;
    if (n <= 0 || c.TransferAborted)
        return;
    try {
        if (s.OnStorDataAvailable) {
            OwnerHookScope scope(c);
            s.OnStorDataAvailable(s, c, *c.DataConn, buf, n, e);
        }
        // The owner may have stopped the upload (quota): drop the block, reopen nothing.
        if (c.XferKind == ftpcmdNone || c.TransferAborted ||
            c.DataConn->State() != platform::wsConnected)
            return;
        if (!c.StreamOpenedByEngine && !c.XferPath.empty() && !c.XferStream) {
            auto f =
                std::make_unique<TFtpFileStream>(c.XferPath, uploadMode(c), &s.FilesBeingWritten);
            // The file may have shrunk since the command was accepted.
            if (c.RestOffset > f->Size())
                throw FtpServerException(kOffsetBeyondEnd);
            if (c.RestOffset > 0)
                f->Seek(c.RestOffset);
            c.XferStream = std::move(f);
            c.StreamOpenedByEngine = true;
        }
        if (c.XferStream)
            c.XferStream->Write(buf, static_cast<size_t>(n));
    } catch (const std::exception& ex) {
        fail(s, c, ex.what());
    }
}

void uploadClosed(TFtpServer& s, TFtpCtrlSocket& c, int e, bool reply) {
    TFtpCmdType kind = c.XferKind;
    if (auto* file = dynamic_cast<TFtpFileStream*>(c.XferStream.get());
        file && c.StreamOpenedByEngine) {
        try {
            file->Flush();
        } catch (const std::exception& ex) {
            if (!c.TransferAborted) {
                c.TransferAborted = true;
                c.XferError = ex.what();
            }
        }
    }
    resetAfterTransfer(c);
    if (stoppingOwner == &c && !c.TransferAborted) {
        c.TransferAborted = true;
        c.XferError = "Transfer aborted by the server";
    }
    if (s.OnStorSessionClosed)
        s.OnStorSessionClosed(s, c, *c.DataConn, e);
    std::string answer =
        c.TransferAborted ? "426 Connection closed; " + c.XferError + "."
        : e != 0          ? "426 Connection closed; transfer aborted. Error #" + std::to_string(e)
        : kind == ftpcmdSTOU ? "250 '" + c.XferName + "': file created."
                             : std::string("226 File received ok");
    if (reply)
        s.SendReply(c, answer);
}

void attachUpload(TFtpServer& s, TFtpCtrlSocket& c) {
    AsyncSocket& d = *c.DataConn;
    detach(d);
    d.OnSessionConnected = [&s, &c](int e) { uploadConnected(s, c, e); };
    d.OnSessionClosed = [&s, &c](int e) { uploadClosed(s, c, e, true); };
    d.OnDataAvailable = [&s, &c](int e) { uploadData(s, c, e); };
    d.PauseReceive(false);
}

// ---- Passive connection before its command ----

void attachIdle(TFtpCtrlSocket& c) {
    AsyncSocket& d = *c.DataConn;
    detach(d);
    d.OnSessionClosed = [&c](int) {
        c.PassiveAccepted = false;
        c.PasvLease.reset();
    };
    d.PauseReceive(true);  // upload bytes sent ahead of STOR wait in the socket
}

void configureActive(TFtpCtrlSocket& c, bool bindLocal) {
    if (c.DataHost.empty())
        throw FtpServerException(kNoAddress);
    AsyncSocket& d = *c.DataConn;
    detach(d);
    d.Close();
    c.PasvLease.reset();
    d.Proto = "tcp";
    d.Addr = c.DataHost;
    d.Port = c.DataPortText;
    d.BindAddr = bindLocal ? c.LocalAddress() : std::string();
    d.BindPort = bindLocal ? "ftp-data" : "";
    d.LingerOnOff = false;
    d.Options = platform::wsoNoReceiveLoop;
}

}  // namespace

bool isDownload(TFtpCmdType k) {
    return k == ftpcmdRETR || k == ftpcmdLIST || k == ftpcmdNLST;
}

bool isUpload(TFtpCmdType k) {
    return k == ftpcmdSTOR || k == ftpcmdAPPE || k == ftpcmdSTOU;
}

void checkIdle(const TFtpCtrlSocket& c) {
    if (c.XferKind != ftpcmdNone)
        throw FtpServerException("Transfer in progress");
}

void clearRecord(TFtpCtrlSocket& c) {
    c.XferKind = ftpcmdNone;
    c.SendPending = false;
    c.PassiveWaiting = false;
    c.XferTimedOut = false;
    if (c.StreamOpenedByEngine) {
        c.XferStream.reset();
        c.StreamOpenedByEngine = false;
    }
}

void startSend(TFtpServer& s, TFtpCtrlSocket& c) {
    c.TransferAborted = false;
    c.XferDone = false;
    c.ChunkSent = false;
    c.XferError = kTransferOk;
    watchData(s, c);
    if (c.Passive) {
        if (c.PassiveAccepted && c.DataConn->State() == platform::wsConnected) {
            attachDownload(s, c);
            downloadConnected(s, c, 0);
        } else if (c.DataConn->State() == platform::wsListening) {
            c.PassiveWaiting = true;
        } else {
            throw FtpServerException(kPassiveGone);
        }
        return;
    }
    configureActive(c, true);
    attachDownload(s, c);
    c.DataConn->Connect();
}

void startReceive(TFtpServer& s, TFtpCtrlSocket& c, bool bindLocal) {
    watchData(s, c);
    if (c.Passive) {
        if (c.PassiveAccepted && c.DataConn->State() == platform::wsConnected) {
            attachUpload(s, c);
            uploadConnected(s, c, 0);
        } else if (c.DataConn->State() == platform::wsListening) {
            c.PassiveWaiting = true;
        } else {
            throw FtpServerException(kPassiveGone);
        }
        return;
    }
    configureActive(c, bindLocal);
    attachUpload(s, c);
    c.DataConn->Connect();
}

void cancelTransfer(TFtpServer& s, TFtpCtrlSocket& c, const std::string& reason) {
    if (c.XferKind == ftpcmdNone)
        return;
    c.TransferAborted = true;
    c.XferError = reason;
    if (attached(c)) {
        c.DataConn->Close();  // its closed handler answers
        return;
    }
    TFtpCmdType kind = c.XferKind;
    c.PassiveWaiting = false;
    c.RestOffset = 0;
    clearRecord(c);
    s.SendReply(c, isDownload(kind) ? "501 Cannot RETR. " + reason
                                    : "426 Connection closed; " + reason + ".");
}

// ---- Passive listener ----

void passiveAccept(TFtpServer& s, TFtpCtrlSocket& c, int e) {
    if (e != 0)
        return;
    int fd = c.DataConn->Accept();
    if (fd < 0)
        return;
    platform::File accepted(fd);
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    char text[INET_ADDRSTRLEN] = "";
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0)
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    // Only the client itself may connect: anyone else is hung up on, the listener waits on.
    if (c.PeerAddress != text)
        return;
    c.DataConn->LingerOnOff = false;
    c.DataConn->TakeOver(accepted.release());  // drops the listening handle, port kept
    c.PassiveAccepted = true;
    watchData(s, c);  // the connection came: its time starts now
    bool started = c.XferKind != ftpcmdNone && !c.SendPending;
    if (started && isUpload(c.XferKind))
        attachUpload(s, c);
    else if (started && isDownload(c.XferKind))
        attachDownload(s, c);
    else
        attachIdle(c);
    if (!c.PassiveWaiting || !started)
        return;
    if (isUpload(c.XferKind))
        uploadConnected(s, c, 0);
    else
        downloadConnected(s, c, 0);
}

void attachListener(TFtpServer& s, TFtpCtrlSocket& c) {
    AsyncSocket& d = *c.DataConn;
    detach(d);
    d.OnSessionAvailable = [&s, &c](int e) { passiveAccept(s, c, e); };
    d.OnSessionClosed = [&c](int) { c.PasvLease.reset(); };
}

// ---- Deferred steps and the session end ----

void abortTransfer(TFtpCtrlSocket& c) {
    if (!c.TransferAborted || !attached(c))
        return;
    c.DataConn->Shutdown(2);
    c.DataConn->Close();
}

void closeData(TFtpCtrlSocket& c) {
    if (isDownload(c.XferKind) && c.XferDone && attached(c))
        c.DataConn->Close();
}

void sendNextChunk(TFtpServer& s, TFtpCtrlSocket& c) {
    if (!isDownload(c.XferKind) || !c.DataConnOpen || c.TransferAborted || c.XferDone ||
        !c.ChunkSent || !attached(c))
        return;
    try {
        sendBlock(s, c);
    } catch (const std::exception& ex) {
        fail(s, c, ex.what());
    }
}

void deferredStart(TFtpServer& s, TFtpCtrlSocket& c) {
    if (!c.SendPending || !isDownload(c.XferKind))
        return;
    c.SendPending = false;
    try {
        startSend(s, c);
    } catch (const platform::ESocketException& ex) {
        // Refused on the spot: reported like a connection that failed.
        downloadConnected(s, c, ex.code);
        downloadClosed(s, c, 0, true);
    } catch (const std::exception& ex) {
        cancelTransfer(s, c, ex.what());
    }
}

void sessionEnd(TFtpServer& s, TFtpCtrlSocket& c) {
    if (!attached(c))
        return;
    if (isUpload(c.XferKind))
        uploadClosed(s, c, platform::WSAENOTCONN, false);
    else
        downloadClosed(s, c, platform::WSAENOTCONN, false);
}

// ---- Data time-out ----

namespace {

int64_t dataTimeout(const TFtpServer& s, const TFtpCtrlSocket& c) {
    const int64_t server = s.DataTimeoutMs > 0 ? s.DataTimeoutMs : limits::DataTimeoutMs;
    return c.DataTimeoutMs > 0 ? std::min(c.DataTimeoutMs, server) : server;
}

bool dataInUse(const TFtpCtrlSocket& c) {
    return c.XferKind != ftpcmdNone || c.DataConn->State() != platform::wsClosed;
}

void stopWatch(TFtpCtrlSocket& c) {
    if (c.DataTimer)
        c.Loop().cancelTimer(c.DataTimer);
    c.DataTimer = 0;
}

// Ends whatever the data connection holds: the running transfer with its 426 reply, a transfer
// still waiting for its connection likewise, a listener or connection no command came for
// silently. The file, its one-writer lock and the passive port go with it.
void timeOut(TFtpServer& s, TFtpCtrlSocket& c) {
    if (c.XferKind == ftpcmdNone) {
        c.DataConn->Abort();
        c.PasvLease.reset();
        c.PassiveAccepted = c.PassiveWaiting = false;
        return;
    }
    c.TransferAborted = true;
    c.XferError = kTimedOut;
    c.XferTimedOut = true;
    if (attached(c)) {
        c.DataConn->Abort();  // no lingering over bytes nobody reads; the closed step answers
        return;
    }
    c.DataConn->Abort();
    c.PasvLease.reset();
    c.PassiveAccepted = c.PassiveWaiting = false;
    c.RestOffset = 0;
    clearRecord(c);
    s.SendReply(c, std::string("426 Connection closed; ") + kTimedOut + ".");
}

void checkData(TFtpServer& s, TFtpCtrlSocket& c) {
    if (!dataInUse(c)) {
        stopWatch(c);
        return;
    }
    const bool allAcked = isDownload(c.XferKind) && countAcked(c);
    const int64_t now = platform::EventLoop::nowMs();
    // A download the server holds back (the owner's pacing, a speed cap, a delayed start) while
    // the client has everything sent is not the client's stall.
    const bool serversWait = c.SendPending || (allAcked && c.ChunkSent && !c.XferDone);
    if (c.DataBytesMoved != c.DataMark || serversWait) {
        c.DataMark = c.DataBytesMoved;
        c.DataLastMoveMs = now;
        return;
    }
    if (now - c.DataLastMoveMs < dataTimeout(s, c))
        return;
    timeOut(s, c);
    if (!dataInUse(c))
        stopWatch(c);
}

}  // namespace

void watchData(TFtpServer& s, TFtpCtrlSocket& c) {
    c.DataMark = c.DataBytesMoved;
    c.DataLastMoveMs = platform::EventLoop::nowMs();
    stopWatch(c);
    // A few looks per time-out, at most one a second: a stall is noticed within a quarter of
    // the time-out, and a long transfer costs one timer event a second.
    const int64_t interval = std::clamp<int64_t>(dataTimeout(s, c) / 4, 10, 1000);
    const SessionIdType id = c.SessionId;
    // The session cancels the timer when it goes, and the server outlives its sessions.
    c.DataTimer = c.Loop().addTimer(
        interval,
        [&s, id] {
            if (TFtpCtrlSocket* session = s.FindSession(id))
                checkData(s, *session);
        },
        true);
}

}  // namespace engine::xfer
