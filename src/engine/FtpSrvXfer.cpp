// How a transfer runs on a session's data connection: its record, its start, the download and
// upload handler sets, and its end with one final reply.
//
// The transfer phase of a session (TFtpCtrlSocket::XferPhase), moved only by setPhase:
//
//   Idle --PASV--> Listening --connection--> Accepted
//     |                |                        |
//     +----------------+--- transfer command ---+
//                      v
//                  Starting            (a download waits here for its start step)
//        passive |     | active     | passive, its connection already accepted
//                v     v            |
//   PassiveWaiting   Connecting     |
//                |     |            |
//                v     v            v
//         download: Sending <--> BlockSent --last block read--> Closing
//         upload:   Receiving
//
// Every phase from Starting on is a transfer in progress. Its closed step (the end of the data,
// ABOR, an error, the data time-out, the session's end) gives the one final reply and goes back
// to Idle. A command that fails before its transfer uses the connection goes back to the phase
// of what the connection holds (Idle, Listening or Accepted); so does a cancelled transfer that
// was still waiting for its connection.
#include "engine/FtpSrvXfer.h"

#include <algorithm>
#include <cassert>

#include "engine/FtpSrvStream.h"

namespace engine {

using platform::AsyncSocket;

// ---- The phase ----

void TFtpCtrlSocket::setPhase(XferPhase next) {
    using P = XferPhase;
    constexpr auto bit = [](P p) { return 1u << static_cast<unsigned>(p); };
    constexpr unsigned kConnected = bit(P::Sending) | bit(P::Receiving);
    // The steps of the diagram, by the phase they leave.
    [[maybe_unused]] constexpr unsigned kNext[] = {
        /* Idle */ bit(P::Listening) | bit(P::Starting),
        /* Listening */ bit(P::Idle) | bit(P::Accepted) | bit(P::Starting),
        /* Accepted */ bit(P::Idle) | bit(P::Starting),
        /* Starting */ bit(P::Idle) | bit(P::Listening) | bit(P::Accepted) |
            bit(P::PassiveWaiting) | bit(P::Connecting) | kConnected,
        /* PassiveWaiting */ bit(P::Idle) | bit(P::Listening) | kConnected,
        /* Connecting */ bit(P::Idle) | kConnected,
        /* Sending */ bit(P::Idle) | bit(P::BlockSent) | bit(P::Closing),
        /* BlockSent */ bit(P::Idle) | bit(P::Sending) | bit(P::Closing),
        /* Receiving */ bit(P::Idle),
        /* Closing */ bit(P::Idle),
    };
    assert(next == phase_ || (kNext[static_cast<size_t>(phase_)] & bit(next)));
    phase_ = next;
}

bool TFtpCtrlSocket::TransferInProgress() const {
    return phase_ >= XferPhase::Starting;
}

bool TFtpCtrlSocket::PassiveAccepted() const {
    return phase_ == XferPhase::Accepted ||
           (phase_ == XferPhase::Starting && DataConn->State() == platform::wsConnected);
}

bool TFtpCtrlSocket::DataConnOpen() const {
    return phase_ >= XferPhase::Sending;
}

bool TFtpCtrlSocket::ChunkSent() const {
    return phase_ == XferPhase::BlockSent;
}

bool TFtpCtrlSocket::XferDone() const {
    return phase_ == XferPhase::Closing;
}

// ---- Record, start and cancel ----

namespace {

const char* const kNoAddress = "No data connection: send PORT or PASV first";
const char* const kPassiveGone = "Passive data connection closed";

size_t blockSize(const TFtpServer& s) {
    return static_cast<size_t>(std::clamp(s.XferBlockSize, 512, 1 << 20));
}

std::string closedReply(const std::string& reason) {
    return "426 Connection closed; " + reason + ".";
}

}  // namespace

bool TFtpTransfer::isDownload(TFtpCmdType k) {
    return k == ftpcmdRETR || k == ftpcmdLIST || k == ftpcmdNLST;
}

bool TFtpTransfer::isUpload(TFtpCmdType k) {
    return k == ftpcmdSTOR || k == ftpcmdAPPE || k == ftpcmdSTOU;
}

bool TFtpTransfer::refuseWhileBusy(const TFtpCtrlSocket& c, const char* command,
                                   TFtpString& answer) {
    if (!c.TransferInProgress())
        return false;
    answer = std::string("501 Cannot ") + command + ". Transfer in progress";
    return true;
}

void TFtpTransfer::detach(AsyncSocket& d) {
    d.OnSessionAvailable = nullptr;
    d.OnSessionConnected = nullptr;
    d.OnSessionClosed = nullptr;
    d.OnDataAvailable = nullptr;
    d.OnDataSent = nullptr;
}

bool TFtpTransfer::attached() const {
    const auto st = c_.DataConn->State();
    return c_.phase_ >= Phase::Connecting &&
           (st == platform::wsConnecting || st == platform::wsConnected);
}

void TFtpTransfer::settle() {
    switch (c_.DataConn->State()) {
        case platform::wsListening:
            attachListener();
            c_.setPhase(Phase::Listening);
            return;
        case platform::wsConnected:
            attachIdle();
            c_.setPhase(Phase::Accepted);
            return;
        default:
            detach(*c_.DataConn);
            c_.setPhase(Phase::Idle);
    }
}

void TFtpTransfer::record(TFtpCmdType kind, const std::string& path) {
    c_.XferPath = path;
    c_.xferKind_ = kind;
    c_.dataFailed_ = false;
    c_.setPhase(Phase::Starting);
}

void TFtpTransfer::clearRecord() {
    c_.xferKind_ = ftpcmdNone;
    c_.dataFailed_ = false;
    if (c_.StreamOpenedByEngine) {
        c_.XferStream.reset();
        c_.StreamOpenedByEngine = false;
    }
    settle();
}

void TFtpTransfer::startSend() {
    c_.TransferAborted = false;
    c_.XferError = kTransferOk;
    startTransfer(true);
}

void TFtpTransfer::startReceive(bool bindLocal) {
    startTransfer(bindLocal);
}

void TFtpTransfer::startTransfer(bool bindLocal) {
    watch();
    if (c_.passive_) {
        switch (c_.DataConn->State()) {
            case platform::wsConnected:
                attachTransfer();
                connected(0);
                return;
            case platform::wsListening:
                c_.setPhase(Phase::PassiveWaiting);
                return;
            default:
                throw FtpServerException(kPassiveGone);
        }
    }
    if (c_.DataHost.empty())
        throw FtpServerException(kNoAddress);
    configureActive(bindLocal);
    attachTransfer();
    c_.setPhase(Phase::Connecting);
    c_.DataConn->Connect();
}

void TFtpTransfer::cancel(const std::string& reason) {
    if (!c_.TransferInProgress())
        return;
    c_.TransferAborted = true;
    c_.XferError = reason;
    if (attached()) {
        c_.DataConn->Close();  // its closed step answers
        return;
    }
    const TFtpCmdType kind = c_.xferKind_;
    c_.RestOffset = 0;
    clearRecord();
    const std::string answer =
        isDownload(kind) ? "501 Cannot RETR. " + reason : closedReply(reason);
    s_.SendReply(c_, answer);
    report(kind, answer);
}

void TFtpTransfer::report(TFtpCmdType kind, const std::string& answer) {
    if (kind != ftpcmdRETR && !isUpload(kind))
        return;
    const bool ok = answer.starts_with('2');
    s_.ReportOutcome(c_, kind, c_.XferPath, ok, ok ? std::string() : answer.substr(4));
}

void TFtpTransfer::fail(const std::string& message) {
    c_.TransferAborted = true;
    c_.XferError = message;
    s_.PostAbortTransfer(c_);
}

void TFtpTransfer::endTransfer() {
    c_.RestOffset = 0;
    c_.DataPortText = "ftp-data";
    c_.pasvLease_.reset();
    if (c_.StreamOpenedByEngine) {
        c_.XferStream.reset();
        c_.StreamOpenedByEngine = false;
    }
    c_.xferKind_ = ftpcmdNone;
    c_.dataFailed_ = false;
    detach(*c_.DataConn);
    c_.setPhase(Phase::Idle);
}

void TFtpTransfer::attachTransfer() {
    if (isUpload(c_.xferKind_))
        attachUpload();
    else
        attachDownload();
}

void TFtpTransfer::connected(int e) {
    if (isUpload(c_.xferKind_))
        uploadConnected(e);
    else
        downloadConnected(e);
}

// ---- Download set ----

void TFtpTransfer::attachDownload() {
    AsyncSocket& d = *c_.DataConn;
    detach(d);
    d.OnSessionConnected = [&s = s_, &c = c_](int e) { TFtpTransfer(s, c).downloadConnected(e); };
    d.OnSessionClosed = [&s = s_, &c = c_](int e) { TFtpTransfer(s, c).downloadClosed(e, true); };
    d.OnDataSent = [&s = s_, &c = c_](int e) { TFtpTransfer(s, c).downloadDataSent(e); };
    d.PauseReceive(false);    // input is dropped, and a hang-up noticed
    c_.watch_.ackedSeen = 0;  // a new connection, or an accepted one nothing was sent on
}

void TFtpTransfer::downloadConnected(int e) {
    if (e == 0)
        c_.setPhase(Phase::Sending);
    c_.passive_ = false;
    c_.XferBytes = 0;
    try {
        if (s_.OnRetrSessionConnected)
            s_.OnRetrSessionConnected(s_, c_, *c_.DataConn, e);
        if (e != 0)
            throw FtpServerException("Client data socket connection error: " + std::to_string(e));
        if (!c_.TransferInProgress())
            return;  // the hook ended the transfer
        if (!c_.StreamOpenedByEngine && !c_.XferPath.empty() && !c_.XferStream) {
            auto f = std::make_unique<TFtpFileStream>(c_.XferPath, TFtpFileStream::Reading);
            if (c_.RestOffset > 0)
                f->Seek(c_.RestOffset);
            c_.XferStream = std::move(f);
            c_.StreamOpenedByEngine = true;
        }
        sendBlock();
    } catch (const std::exception& ex) {
        fail(ex.what());
    }
}

void TFtpTransfer::sendBlock() {
    const size_t size = blockSize(s_);
    // A file's blocks go from the page cache to the socket without passing through here.
    auto* file = dynamic_cast<TFtpFileStream*>(c_.XferStream.get());
    int64_t offset = 0;
    const size_t region = file && !file->ReadAhead() ? file->TakeRegion(size, offset) : 0;
    if (region > 0) {
        c_.XferBytes += static_cast<int64_t>(region);
        c_.setPhase(Phase::Sending);
        c_.DataConn->SendFile(file->Handle(), offset, region);
        return;
    }
    const bool copy = c_.XferStream && (!file || file->ReadAhead());
    char* buf = copy ? s_.BlockBuffer(size) : nullptr;
    const size_t n = copy ? c_.XferStream->Read(buf, size) : 0;
    if (n > 0) {
        c_.XferBytes += static_cast<int64_t>(n);
        c_.setPhase(Phase::Sending);
        c_.DataConn->Send(buf, n);
    } else {
        c_.setPhase(Phase::Closing);
        s_.PostCloseData(c_);
    }
}

void TFtpTransfer::downloadDataSent(int e) {
    countAcked();
    if (c_.TransferAborted || c_.phase_ != Phase::Sending)
        return;
    try {
        if (s_.OnRetrDataSent)
            s_.OnRetrDataSent(s_, c_, *c_.DataConn, e);
        if (e != 0)
            throw FtpServerException("Send: error #" + std::to_string(e));
        if (c_.phase_ == Phase::Sending)  // unless the hook ended the transfer
            c_.setPhase(Phase::BlockSent);
    } catch (const std::exception& ex) {
        // The connection failed under the download: the closed step gives its one final
        // reply, the 426 form.
        if (c_.TransferInProgress())
            c_.dataFailed_ = true;
        fail(ex.what());
    }
}

// The client may hang up as soon as it has every byte, before we have read the end of the
// file: that is still a complete transfer.
bool TFtpTransfer::sentEverything() {
    if (c_.phase_ == Phase::Closing)
        return true;
    if (c_.phase_ != Phase::BlockSent || !c_.XferStream)
        return false;
    try {
        char probe;
        return c_.XferStream->Read(&probe, 1) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

void TFtpTransfer::downloadClosed(int e, bool reply) {
    const TFtpCmdType kind = c_.xferKind_;
    const bool complete = sentEverything();
    const bool dataFailed = c_.dataFailed_;
    endTransfer();
    if (!c_.TransferAborted && e == 0 && !complete) {
        // The client hung up before the end: never report that as a success.
        c_.TransferAborted = true;
        c_.XferError = "Data connection closed before the end of the transfer";
    }
    const std::string answer = dataFailed           ? closedReply(c_.XferError)
                               : c_.TransferAborted ? "501 Cannot RETR. " + c_.XferError
                               : e != 0             ? "501 Cannot RETR. Error #" + std::to_string(e)
                                                    : std::string("226 File sent ok");
    if (reply)
        s_.SendReply(c_, answer);
    if (s_.OnRetrSessionClosed)
        s_.OnRetrSessionClosed(s_, c_, *c_.DataConn, e);
    report(kind, answer);
}

// ---- Upload set ----

void TFtpTransfer::attachUpload() {
    AsyncSocket& d = *c_.DataConn;
    detach(d);
    d.OnSessionConnected = [&s = s_, &c = c_](int e) { TFtpTransfer(s, c).uploadConnected(e); };
    d.OnSessionClosed = [&s = s_, &c = c_](int e) {
        TFtpTransfer(s, c).uploadClosed(e, true, false);
    };
    d.OnDataAvailable = [&s = s_, &c = c_](int e) { TFtpTransfer(s, c).uploadData(e); };
    d.PauseReceive(false);
}

// Runs an upload hook of the owner. A data connection the owner closes from inside it ends the
// upload as aborted, never as a success: the closed handler in force while it runs says so.
template <class Hook>
void TFtpTransfer::ownerUploadHook(const Hook& hook) {
    AsyncSocket& d = *c_.DataConn;
    d.OnSessionClosed = [&s = s_, &c = c_](int e) {
        TFtpTransfer(s, c).uploadClosed(e, true, true);
    };
    struct Restore {
        TFtpTransfer& t;
        ~Restore() {
            if (t.attached())
                t.c_.DataConn->OnSessionClosed = [&s = t.s_, &c = t.c_](int e) {
                    TFtpTransfer(s, c).uploadClosed(e, true, false);
                };
        }
    } restore{*this};
    hook();
}

void TFtpTransfer::uploadConnected(int e) {
    if (e == 0)
        c_.setPhase(Phase::Receiving);
    c_.passive_ = false;
    try {
        if (s_.OnStorSessionConnected)
            ownerUploadHook([this, e] { s_.OnStorSessionConnected(s_, c_, *c_.DataConn, e); });
        if (e != 0)
            throw FtpServerException("Client data socket connection error: " + std::to_string(e));
    } catch (const std::exception& ex) {
        fail(ex.what());
    }
}

namespace {

TFtpFileStream::Mode uploadMode(TFtpCmdType kind, const TFtpCtrlSocket& c) {
    if (kind == ftpcmdSTOU)
        return TFtpFileStream::CreateNew;
    if (kind == ftpcmdAPPE) {
        platform::FileInfo info;
        if (platform::statPath(c.XferPath, info) == 0)
            return TFtpFileStream::Append;
    }
    return c.RestOffset < 1 ? TFtpFileStream::Create : TFtpFileStream::Overwrite;
}

}  // namespace

void TFtpTransfer::uploadData(int e) {
    const size_t size = blockSize(s_);
    char* buf = s_.BlockBuffer(size);
    const int n = c_.DataConn->Receive(buf, size);
    if (n > 0)
        c_.DataBytesMoved += n;
    if (n <= 0 || c_.TransferAborted)
        return;
    try {
        if (s_.OnStorDataAvailable)
            ownerUploadHook(
                [this, buf, n, e] { s_.OnStorDataAvailable(s_, c_, *c_.DataConn, buf, n, e); });
        // The owner may have stopped the upload (quota): drop the block, reopen nothing.
        if (c_.phase_ != Phase::Receiving || c_.TransferAborted)
            return;
        if (!c_.StreamOpenedByEngine && !c_.XferPath.empty() && !c_.XferStream) {
            auto f = std::make_unique<TFtpFileStream>(c_.XferPath, uploadMode(c_.xferKind_, c_),
                                                      &s_.FilesBeingWritten);
            // The file may have shrunk since the command was accepted.
            if (c_.RestOffset > f->Size())
                throw FtpServerException(kOffsetBeyondEnd);
            if (c_.RestOffset > 0)
                f->Seek(c_.RestOffset);
            c_.XferStream = std::move(f);
            c_.StreamOpenedByEngine = true;
        }
        if (c_.XferStream)
            c_.XferStream->Write(buf, static_cast<size_t>(n));
    } catch (const std::exception& ex) {
        fail(ex.what());
    }
}

void TFtpTransfer::uploadClosed(int e, bool reply, bool stoppedByOwner) {
    const TFtpCmdType kind = c_.xferKind_;
    if (auto* file = dynamic_cast<TFtpFileStream*>(c_.XferStream.get());
        file && c_.StreamOpenedByEngine) {
        try {
            file->Flush();
        } catch (const std::exception& ex) {
            if (!c_.TransferAborted) {
                c_.TransferAborted = true;
                c_.XferError = ex.what();
            }
        }
    }
    endTransfer();
    if (stoppedByOwner && !c_.TransferAborted) {
        c_.TransferAborted = true;
        c_.XferError = "Transfer aborted by the server";
    }
    if (s_.OnStorSessionClosed)
        s_.OnStorSessionClosed(s_, c_, *c_.DataConn, e);
    const std::string answer =
        c_.TransferAborted ? closedReply(c_.XferError)
        : e != 0           ? "426 Connection closed; transfer aborted. Error #" + std::to_string(e)
        : kind == ftpcmdSTOU ? "250 '" + c_.XferName + "': file created."
                             : std::string("226 File received ok");
    if (reply)
        s_.SendReply(c_, answer);
    report(kind, answer);
}

// ---- Deferred steps and the session end ----

void TFtpTransfer::abortStep() {
    if (!c_.TransferAborted || !attached())
        return;
    c_.DataConn->Shutdown(2);
    c_.DataConn->Close();
}

void TFtpTransfer::closeStep() {
    if (c_.phase_ == Phase::Closing && attached())
        c_.DataConn->Close();
}

void TFtpTransfer::sendNextBlock() {
    if (c_.phase_ != Phase::BlockSent || c_.TransferAborted || !attached())
        return;
    try {
        sendBlock();
    } catch (const std::exception& ex) {
        fail(ex.what());
    }
}

void TFtpTransfer::deferredStart() {
    if (c_.phase_ != Phase::Starting || !isDownload(c_.xferKind_))
        return;
    try {
        startSend();
    } catch (const platform::ESocketException& ex) {
        // Refused on the spot: reported like a connection that failed.
        downloadConnected(ex.code);
        downloadClosed(0, true);
    } catch (const std::exception& ex) {
        cancel(ex.what());
    }
}

void TFtpTransfer::sessionEnd() {
    if (!attached())
        return;
    if (isUpload(c_.xferKind_))
        uploadClosed(platform::WSAENOTCONN, false, false);
    else
        downloadClosed(platform::WSAENOTCONN, false);
}

}  // namespace engine
