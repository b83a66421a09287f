// Data connection and transfer commands: PORT, PASV, REST, ABOR, RETR, STOR, APPE, STOU, and
// the deferred transfer steps the server runs for them.
#include <cerrno>

#include "engine/FtpSrv.h"
#include "engine/FtpSrvFormat.h"
#include "engine/FtpSrvXfer.h"
#include "platform/DrivePath.h"

namespace engine {

namespace {

const char* const kInProgress = "Transfer in progress";

// A passive range port, marked in use until the returned lease is dropped.
std::shared_ptr<void> leasePort(TFtpServer& s, int port) {
    return std::shared_ptr<void>(new int(port), [&s, port](void* p) {
        delete static_cast<int*>(p);
        int i = port - s.PasvPortRangeStart();
        if (i >= 0 && i < s.PasvPortRangeSize())
            s.PasvPortInUse[static_cast<size_t>(i)] = 0;
    });
}

// Listens on the lowest free port of the range (any port when the range is off). A port
// another program holds is skipped, and stays free for later.
void listenPassive(TFtpServer& s, TFtpCtrlSocket& c) {
    platform::AsyncSocket& d = *c.DataConn;
    d.Addr = "0.0.0.0";
    d.Proto = "tcp";
    d.Options = platform::wsoNoReceiveLoop;
    d.LingerOnOff = false;
    xfer::attachListener(s, c);
    if (s.PasvPortRangeStart() == 0 || s.PasvPortRangeSize() == 0) {
        d.Port = "0";
        d.Listen();
        return;
    }
    std::string lastError;
    for (int i = 0; i < s.PasvPortRangeSize(); ++i) {
        int port = s.PasvPortRangeStart() + i;
        if (s.PasvPortInUse[static_cast<size_t>(i)] || port > 65535)
            continue;
        s.PasvPortInUse[static_cast<size_t>(i)] = 1;
        auto lease = leasePort(s, port);
        d.Port = std::to_string(port);
        try {
            d.Listen();
            c.PasvLease = std::move(lease);
            return;
        } catch (const platform::ESocketException& e) {
            if (e.code != platform::WSAEADDRINUSE)
                throw;
            lastError = e.what();
        }
    }
    throw FtpServerException(lastError.empty() ? "No available PASV Ports" : lastError);
}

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
    if (c.RestOffset <= 0 || kind == ftpcmdAPPE)
        return;
    platform::FileInfo info;
    const bool exists = platform::statRegularFile(path, info);
    if (kind == ftpcmdSTOU || (exists && c.RestOffset > info.size))
        throw FtpServerException(xfer::kOffsetBeyondEnd);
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
    xfer::cancelTransfer(*this, Client, "Transfer cancelled by PORT");
    if (Client.Passive || Client.PassiveAccepted) {
        Client.DataConn->Close();
        Client.PasvLease.reset();
        Client.Passive = Client.PassiveWaiting = Client.PassiveAccepted = false;
    }
    Client.DataHost = args->host;
    Client.DataPortText = std::to_string(args->port);
    Answer = "200 Port command successful.";
}

void TFtpServer::CommandPASV(TFtpCtrlSocket& Client, TFtpString&, TFtpString&, TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    // The old listener's port is held until the new one listens, so that a late connection
    // for the previous reply never lands on the new listener.
    std::shared_ptr<void> previous;
    try {
        uint32_t local;
        uint16_t localPort;
        if (!Client.LocalSockAddr(local, localPort))
            throw FtpServerException("Cannot read the local address");
        xfer::cancelTransfer(*this, Client, "Transfer cancelled by PASV");
        previous = std::move(Client.PasvLease);
        Client.DataConn->Close();
        try {
            listenPassive(*this, Client);
        } catch (const FtpServerException&) {
            if (!previous)
                throw;
            previous.reset();  // a full range: the old listener's port is free again
            listenPassive(*this, Client);
        }
        uint32_t addr;
        uint16_t port;
        if (!Client.DataConn->LocalSockAddr(addr, port))
            throw FtpServerException("Cannot read the passive port");
        Answer = pasvReply(pasvAddress(*this, Client, local), port);
        Client.Passive = true;
        Client.PassiveWaiting = false;
        Client.PassiveAccepted = false;
        xfer::watchData(*this, Client);
    } catch (const std::exception& e) {
        Client.DataConn->OnSessionClosed = nullptr;
        Client.DataConn->Close();
        Client.PasvLease.reset();
        Client.Passive = Client.PassiveWaiting = Client.PassiveAccepted = false;
        Answer = std::string("500 PASV exception: '") + e.what() + "'.";
    }
}

void TFtpServer::CommandREST(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                             TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdREST;
    int64_t v = 0;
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
    if (Client.XferKind != ftpcmdNone)
        xfer::cancelTransfer(*this, Client, "ABORT requested by client");
    else if (Client.DataConn->State() == platform::wsConnected)
        Client.DataConn->Close();  // an accepted passive connection nobody used
    Answer = "225 ABOR command successful.";
}

void TFtpServer::CommandRETR(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                             TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdRETR;
    if (Client.XferKind != ftpcmdNone) {
        Answer = std::string("501 Cannot RETR. ") + kInProgress;
        return;
    }
    try {
        Client.StreamOpenedByEngine = false;
        Client.XferName = SlashesToBackslashes(Params.str());
        TFtpString path = ResolveFilePath(Client, Client.CurrentDir, Client.XferName);
        bool allowed = true;
        if (OnValidateGet)
            OnValidateGet(*this, Client, path, allowed);
        if (!allowed) {
            Answer = "500 Cannot RETR.";
            return;
        }
        Client.XferPath = path.str();
        Client.XferKind = ftpcmdRETR;
        Client.SendPending = true;
        Answer = "150 Opening data connection for " + Params + ".";
        bool delayed = false;
        if (OnGetProcessing)
            OnGetProcessing(*this, Client, delayed);
        if (!delayed)
            PostStartSend(Client);
    } catch (const std::exception& e) {
        xfer::clearRecord(Client);
        Answer = std::string("501 Cannot RETR. ") + e.what();
    }
}

namespace {

// What STOR, APPE and STOU share once the name is known: validation, record, connection.
// False when OnValidatePut refused.
bool acceptUpload(TFtpServer& s, TFtpCtrlSocket& c, TFtpCmdType kind, bool bindLocal) {
    c.StreamOpenedByEngine = false;
    c.TransferAborted = false;
    c.XferError = xfer::kTransferOk;
    TFtpString path = s.ResolveFilePath(c, c.CurrentDir, c.XferName);
    bool allowed = true;
    if (s.OnValidatePut)
        s.OnValidatePut(s, c, path, allowed);
    if (!allowed)
        return false;
    try {
        checkUploadOffset(c, kind, path.str());
    } catch (...) {
        c.RestOffset = 0;
        throw;
    }
    c.XferPath = path.str();
    c.XferKind = kind;
    try {
        xfer::startReceive(s, c, bindLocal);
    } catch (...) {
        xfer::clearRecord(c);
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
    try {
        xfer::checkIdle(Client);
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
    if (Client.XferKind != ftpcmdNone) {
        Answer = std::string("501 Cannot APPE. ") + kInProgress;
        return;
    }
    try {
        Client.XferName = SlashesToBackslashes(Params.str());
        if (!acceptUpload(*this, Client, ftpcmdAPPE, false)) {
            Answer = "500 Cannot APPE.";
            return;
        }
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
    try {
        xfer::checkIdle(Client);
        TFtpString name;
        if (OnGetUniqueFileName)
            OnGetUniqueFileName(*this, Client, name);
        std::string chosen = name.str();
        if (chosen.empty() || isExistingFile(ResolveFilePath(Client, Client.CurrentDir, chosen))) {
            // The name is only a candidate: the upload creates it exclusively.
            chosen.clear();
            for (int tries = 0; tries < 100 && chosen.empty(); ++tries) {
                std::string n = uniqueFileName();
                if (!anyEntryExists(ResolveFilePath(Client, Client.CurrentDir, n)))
                    chosen = n;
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

void TFtpServer::DoAbortTransfer(TFtpCtrlSocket& Client) {
    xfer::abortTransfer(Client);
}

void TFtpServer::DoCloseData(TFtpCtrlSocket& Client) {
    xfer::closeData(Client);
}

void TFtpServer::DoStartSend(TFtpCtrlSocket& Client) {
    xfer::deferredStart(*this, Client);
}

void TFtpServer::DoSendNextChunk(TFtpCtrlSocket& Client, platform::AsyncSocket&) {
    xfer::sendNextChunk(*this, Client);
}

void TFtpServer::CloseTransferOnSessionEnd(TFtpCtrlSocket& Client) {
    xfer::sessionEnd(*this, Client);
}

}  // namespace engine
