// Data connection and transfer commands: PORT, PASV, REST, ABOR, RETR, STOR, APPE, STOU, and
// the deferred transfer steps the server runs for them.
#include <cerrno>

#include "engine/FtpSrv.h"
#include "engine/FtpSrvFormat.h"
#include "engine/FtpSrvXfer.h"
#include "platform/DrivePath.h"

namespace engine {

namespace {

// Picks the address the PASV reply advertises: loopback for a loopback client, otherwise
// PasvIpAddr when set, otherwise the control connection's local address. A PasvIpAddr that does
// not parse throws, and CommandPASV turns that into a 500 reply.
uint32_t pasvAddress(TFtpServer& s, TFtpCtrlSocket& c, uint32_t local) {
    if (c.PeerAddress == "127.0.0.1")
        return 0x7F000001;
    if (s.PasvIpAddr.empty())
        return local;
    auto a = parseDecimalIPv4(Trim(s.PasvIpAddr));
    if (!a)
        throw FtpServerException("Invalid PASV IP Address");
    return *a;
}

// Only a regular file counts here, whereas anyEntryExists accepts any entry, so generated STOU
// names also avoid directories.
bool isExistingFile(const std::string& path) {
    platform::FileInfo info;
    return platform::statRegularFile(path, info);
}

bool anyEntryExists(const std::string& path) {
    platform::FileInfo info;
    return platform::statPath(path, info) == 0;
}

// An upload may resume inside its file or at its end, never past it: the gap would be a hole
// that costs no disk but counts as file size. A missing file is left to the open, which fails.
void checkUploadOffset(const TFtpCtrlSocket& c, TFtpCmdType kind, const std::string& path) {
    // APPE always writes at the file's end, so its offset needs no check, and with no offset there
    // is nothing to check.
    if (c.RestOffset <= 0 || kind == ftpcmdAPPE)
        return;
    platform::FileInfo info;
    const bool exists = platform::statRegularFile(path, info);
    // STOU makes a new file, so any positive offset lies past its end. Example: for a 100-byte
    // file, REST 150 throws while REST 100 passes.
    if (kind == ftpcmdSTOU || (exists && c.RestOffset > info.size))
        throw FtpServerException(TFtpTransfer::kOffsetBeyondEnd);
}

}  // namespace

void TFtpServer::CommandPORT(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                             TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdPORT;
    auto args = parsePortArgs(Params.str());
    // Data goes to the client itself, never to a third host.
    if (!args || args->host != Client.PeerAddress) {
        Answer = "501 Invalid PORT command.";
        return;
    }
    // Any running transfer is cancelled and passive mode dropped before the address is stored, so
    // the next transfer connects actively to this client address.
    TFtpTransfer t(*this, Client);
    t.cancel("Transfer cancelled by PORT");
    t.dropPassive();
    Client.DataHost = args->host;
    Client.DataPortText = std::to_string(args->port);
    Answer = "200 Port command successful.";
}

void TFtpServer::CommandPASV(TFtpCtrlSocket& Client, TFtpString&, TFtpString&, TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    TFtpTransfer t(*this, Client);
    try {
        uint32_t local;
        uint16_t localPort;
        // The local address read here is what pasvAddress falls back to when no PasvIpAddr is set.
        if (!Client.LocalSockAddr(local, localPort))
            throw FtpServerException("Cannot read the local address");
        const uint16_t port = t.listenPassive();
        Answer = pasvReply(pasvAddress(*this, Client, local), port);
    } catch (const std::exception& e) {
        // Dropping here releases a half-made listener and its range port, leaving the session
        // without passive mode.
        t.dropPassive();
        Answer = std::string("500 PASV exception: '") + e.what() + "'.";
    }
}

void TFtpServer::CommandREST(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                             TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdREST;
    int64_t v = 0;
    // Example: "REST 200" stores 200, while "REST abc" or "REST -5" resets the offset to 0, so a
    // later transfer starts at the beginning.
    if (!parseRestOffset(Params.str(), v)) {
        Client.RestOffset = 0;
        Answer = "501 Syntax error in parameter: '" + Params + "' is not a valid integer value.";
    } else if (v < 0) {
        Client.RestOffset = 0;
        Answer = "501 Required byte offset parameter bad or missing.";
    } else {
        Client.RestOffset = v;
        Answer = "350 REST supported. Ready to resume at byte offset " + std::to_string(v) + ".";
    }
}

void TFtpServer::CommandABOR(TFtpCtrlSocket& Client, TFtpString&, TFtpString&, TFtpString& Answer) {
    if (Client.TransferInProgress())
        TFtpTransfer(*this, Client).cancel("ABORT requested by client");
    else if (Client.PassiveAccepted())
        Client.DataConn->Close();  // an accepted passive connection nobody used
    // ABOR needs no login and answers 225 whether or not anything was running.
    Answer = "225 ABOR command successful.";
}

void TFtpServer::CommandRETR(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                             TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdRETR;
    if (TFtpTransfer::refuseWhileBusy(Client, "RETR", Answer))
        return;
    TFtpTransfer t(*this, Client);
    std::string path;
    bool allowed = false;
    try {
        Client.StreamOpenedByEngine = false;
        Client.XferName = SlashesToBackslashes(Params.str());
        // A refusal by OnValidateGet records nothing and reports nothing, since allowed is still
        // false.
        if (!ValidateFilePath(Client, OnValidateGet, Client.XferName, path)) {
            Answer = "500 Cannot RETR.";
            return;
        }
        allowed = true;
        t.record(ftpcmdRETR, path);
        Answer = "150 Opening data connection for " + Params + ".";
        // OnGetProcessing may set delayed, and then no start step is posted here; while the phase
        // stays Starting the data watch does not count the wait as a stall.
        bool delayed = false;
        if (OnGetProcessing)
            OnGetProcessing(*this, Client, delayed);
        if (!delayed)
            PostStartSend(Client);
    } catch (const std::exception& e) {
        // An exception after record undoes it, and only a name that passed validation is reported
        // as failed.
        t.clearRecord();
        Answer = std::string("501 Cannot RETR. ") + e.what();
        if (allowed)
            ReportOutcome(Client, ftpcmdRETR, path, false, e.what());
    }
}

namespace {

// What STOR, APPE and STOU share once the name is known: validation, record, connection.
// False when OnValidatePut refused.
bool acceptUpload(TFtpServer& s, TFtpCtrlSocket& c, TFtpCmdType kind, bool bindLocal) {
    // These are reset for each upload because an owner hook may have set them during an earlier
    // transfer on this session.
    c.StreamOpenedByEngine = false;
    c.TransferAborted = false;
    c.XferError = TFtpTransfer::kTransferOk;
    std::string path;
    if (!s.ValidateFilePath(c, s.OnValidatePut, c.XferName, path))
        return false;
    try {
        // A bad offset is reset so that it does not carry over to the next transfer, then rethrown
        // for the caller's reply.
        checkUploadOffset(c, kind, path);
    } catch (const std::exception& e) {
        c.RestOffset = 0;
        s.ReportOutcome(c, kind, path, false, e.what());
        throw;
    }
    TFtpTransfer t(s, c);
    t.record(kind, path);
    try {
        // bindLocal is true for STOR and STOU and false for APPE; when it is true, configureActive
        // binds an active connection to the local address and the ftp-data port.
        t.startReceive(bindLocal);
    } catch (const std::exception& e) {
        // Clearing the record keeps a failed start from leaving the session with a transfer in
        // progress.
        t.clearRecord();
        s.ReportOutcome(c, kind, path, false, e.what());
        throw;
    }
    return true;
}

}  // namespace

void TFtpServer::CommandSTOR(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                             TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdSTOR;
    if (TFtpTransfer::refuseWhileBusy(Client, "STOR", Answer))
        return;
    try {
        Client.XferName = SlashesToBackslashes(Params.str());
        if (!acceptUpload(*this, Client, ftpcmdSTOR, true)) {
            Answer = "501 Permission Denied";
            return;
        }
        Answer = "150 Opening data connection for " + Params + ".";
    } catch (const std::exception& e) {
        Answer = std::string("501 Cannot STOR. ") + e.what();
    }
}

void TFtpServer::CommandAPPE(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                             TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdAPPE;
    if (TFtpTransfer::refuseWhileBusy(Client, "APPE", Answer))
        return;
    try {
        Client.XferName = SlashesToBackslashes(Params.str());
        if (!acceptUpload(*this, Client, ftpcmdAPPE, false)) {
            Answer = "500 Cannot APPE.";
            return;
        }
        // This replaces any earlier REST with the file's current size, read after acceptUpload.
        // Example: a 4096-byte file gives offset 4096, and a missing one gives 0.
        platform::FileInfo info;
        const bool exists = platform::statRegularFile(Client.XferPath, info);
        Client.RestOffset = exists ? info.size : 0;
        Answer = "150 APPE supported.  Ready to append file \"" + Params + "\" at offset " +
                 std::to_string(Client.RestOffset) + ".";
    } catch (const std::exception&) {
        Answer = "550 APPE failed.";
    }
}

void TFtpServer::CommandSTOU(TFtpCtrlSocket& Client, TFtpString&, TFtpString&, TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdSTOU;
    if (TFtpTransfer::refuseWhileBusy(Client, "STOU", Answer))
        return;
    try {
        TFtpString name;
        if (OnGetUniqueFileName)
            OnGetUniqueFileName(*this, Client, name);
        std::string chosen = name.str();
        if (chosen.empty() || isExistingFile(ResolveFilePath(Client, Client.CurrentDir, chosen))) {
            // The name is only a candidate: the upload creates it exclusively.
            chosen.clear();
            // The name is the new file's full path, as the replies show it.
            for (int tries = 0; tries < 100 && chosen.empty(); ++tries) {
                // Up to 100 generated names are tried against CurrentDir, skipping any name held
                // by an entry of any kind. After 100 misses the command fails with a 501.
                std::string full = ResolveFilePath(Client, Client.CurrentDir, uniqueFileName());
                if (!anyEntryExists(full))
                    chosen = full;
            }
            if (chosen.empty())
                throw FtpServerException("No unique file name available");
        }
        Client.XferName = SlashesToBackslashes(chosen);
        if (!acceptUpload(*this, Client, ftpcmdSTOU, true)) {
            Answer = "501 Permission Denied";
            return;
        }
        Answer = "150 Opening data connection for " + chosen + ".";
    } catch (const std::exception& e) {
        Answer = std::string("501 Cannot STOU. ") + e.what();
    }
}

// Each deferred step builds a fresh TFtpTransfer over the session, so all transfer state lives in
// the session's fields between steps.
void TFtpServer::DoAbortTransfer(TFtpCtrlSocket& Client) {
    TFtpTransfer(*this, Client).abortStep();
}

void TFtpServer::DoCloseData(TFtpCtrlSocket& Client) {
    TFtpTransfer(*this, Client).closeStep();
}

void TFtpServer::DoStartSend(TFtpCtrlSocket& Client) {
    TFtpTransfer(*this, Client).deferredStart();
}

// The socket argument is unused, because the step always works on the session's DataConn.
void TFtpServer::DoSendNextChunk(TFtpCtrlSocket& Client, platform::AsyncSocket&) {
    TFtpTransfer(*this, Client).sendNextBlock();
}

void TFtpServer::CloseTransferOnSessionEnd(TFtpCtrlSocket& Client) {
    TFtpTransfer(*this, Client).sessionEnd();
}

void TFtpServer::TimeOutData(TFtpCtrlSocket& Client) {
    TFtpTransfer(*this, Client).timeOut();
}

}  // namespace engine
