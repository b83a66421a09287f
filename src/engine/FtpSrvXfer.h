// Data-connection machinery shared by the transfer commands and the listings: the handler
// sets attached to a session's DataConn, the start of a download, and the end of a transfer.
// Loop thread only; every function works on one session of one server.
#pragma once

#include <string>

#include "engine/FtpSrv.h"

namespace engine::xfer {

constexpr const char* kTransferOk = "Transfer Ok";
constexpr const char* kOffsetBeyondEnd = "Restart offset beyond end of file";

bool isDownload(TFtpCmdType kind);  // RETR, LIST, NLST
bool isUpload(TFtpCmdType kind);    // STOR, APPE, STOU

// One transfer at a time: throws "Transfer in progress" while one is pending or running.
void checkIdle(const TFtpCtrlSocket& c);
// A transfer command that failed after recording itself leaves no trace.
void clearRecord(TFtpCtrlSocket& c);

// Starts the recorded download or listing: at once on an accepted passive connection, when
// the passive connection comes, or by connecting to the PORT address. Throws when it cannot
// begin at all (platform::ESocketException for a connect refused on the spot).
void startSend(TFtpServer& s, TFtpCtrlSocket& c);
// Same for an upload; bindLocal binds the control connection's address and port 20 first.
void startReceive(TFtpServer& s, TFtpCtrlSocket& c, bool bindLocal);

// Ends the recorded transfer with its aborted reply naming reason: closes its data connection
// when one is attached, otherwise answers for the transfer that never started.
void cancelTransfer(TFtpServer& s, TFtpCtrlSocket& c, const std::string& reason);

// Starts (again) the watch on the session's data connection: when no byte moves on it for the
// data time-out (the session's, at most the server's), what it holds is ended: a transfer with
// "426 Connection closed; Data connection timed out.", a passive listener or a connection no
// command came for silently. The watch stops by itself once the data connection is idle.
void watchData(TFtpServer& s, TFtpCtrlSocket& c);

// DataConn becomes the session's passive listener (Listen is the caller's).
void attachListener(TFtpServer& s, TFtpCtrlSocket& c);

// The deferred steps of a transfer; each does nothing once its transfer has ended.
void abortTransfer(TFtpCtrlSocket& c);
void closeData(TFtpCtrlSocket& c);
void sendNextChunk(TFtpServer& s, TFtpCtrlSocket& c);
void deferredStart(TFtpServer& s, TFtpCtrlSocket& c);
// The control connection has gone: the running transfer's closed step, its reply lost.
void sessionEnd(TFtpServer& s, TFtpCtrlSocket& c);

}  // namespace engine::xfer
