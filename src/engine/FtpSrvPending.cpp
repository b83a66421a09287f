// Commands whose data-connection and file-system work is not built yet: each answers after its
// login check. Replaced as a whole by the transfer and file command code.
#include "engine/FtpSrv.h"

namespace engine {

namespace {
// The reply every command defined below gives once its login check has passed, or at once for a
// command that needs none.
const char* const kNotImplemented = "502 Command not implemented.";
}

// Defines TFtpServer::Command##NAME and ignores its keyword and parameters. When NEEDS_LOGIN is
// true and CheckLogin fails, the Answer that CheckLogin left stands. Since NEEDS_LOGIN is a
// literal, the false cases never call CheckLogin at all.
#define TARNBY_PENDING(NAME, NEEDS_LOGIN)                                            \
    void TFtpServer::Command##NAME(TFtpCtrlSocket& Client, TFtpString&, TFtpString&, \
                                   TFtpString& Answer) {                             \
        if (NEEDS_LOGIN && !CheckLogin(Client, Answer))                              \
            return;                                                                  \
        Answer = kNotImplemented;                                                    \
    }

// ABOR, STRU and MDTM pass false, so they answer 502 even before login. Every other command here
// must get through CheckLogin first.
TARNBY_PENDING(PORT, true)
TARNBY_PENDING(STOR, true)
TARNBY_PENDING(RETR, true)
TARNBY_PENDING(LIST, true)
TARNBY_PENDING(NLST, true)
TARNBY_PENDING(TYPE, true)
TARNBY_PENDING(SYST, true)
TARNBY_PENDING(DELE, true)
TARNBY_PENDING(SIZE, true)
TARNBY_PENDING(REST, true)
TARNBY_PENDING(RNFR, true)
TARNBY_PENDING(RNTO, true)
TARNBY_PENDING(MKD, true)
TARNBY_PENDING(RMD, true)
TARNBY_PENDING(ABOR, false)
TARNBY_PENDING(PASV, true)
TARNBY_PENDING(APPE, true)
TARNBY_PENDING(STRU, false)
TARNBY_PENDING(XMKD, true)
TARNBY_PENDING(XRMD, true)
TARNBY_PENDING(MDTM, false)
TARNBY_PENDING(MODE, true)
TARNBY_PENDING(STOU, true)
TARNBY_PENDING(FEAT, true)

#undef TARNBY_PENDING

void TFtpServer::DoAbortTransfer(TFtpCtrlSocket&) {}
// These bodies are empty: a call in any session state changes nothing.
void TFtpServer::DoCloseData(TFtpCtrlSocket&) {}
void TFtpServer::DoStartSend(TFtpCtrlSocket&) {}
void TFtpServer::DoSendNextChunk(TFtpCtrlSocket&, platform::AsyncSocket&) {}
void TFtpServer::CloseTransferOnSessionEnd(TFtpCtrlSocket&) {}

}  // namespace engine
