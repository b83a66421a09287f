// File commands without a data connection (DELE, RNFR, RNTO, MKD, RMD, SIZE, MDTM) and the
// small ones (TYPE, MODE, STRU, SYST, FEAT). Each file command: hook, empty parameter, test,
// action.
#include <cerrno>
#include <cstring>

#include "engine/FtpSrv.h"
#include "engine/FtpSrvFormat.h"
#include "platform/AsciiText.h"
#include "platform/DrivePath.h"

namespace engine {

namespace {

// Exact look-ups (no wildcards); only regular files count as files.
bool IsExistingFile(const std::string& path) {
    // Uses the bool from statRegularFile, which is true only for a regular file. MKD relies on
    // this: an existing directory of the same name does not count here, so MKD goes on to
    // makeDirectory and fails there.
    platform::FileInfo info;
    return platform::statRegularFile(path, info);
}

// Any entry of any kind counts, because statPath returns 0 on success. RNTO uses this to refuse an
// occupied destination, and RMD uses it to check that something is there.
bool AnyEntryExists(const std::string& path) {
    platform::FileInfo info;
    return platform::statPath(path, info) == 0;
}

// What RNFR may rename: a regular file or a directory, links followed.
bool IsFileOrDirectory(const std::string& path) {
    // Kinds other than file or directory are refused, so RNFR answers 550 for them just as for a
    // missing path.
    platform::FileInfo info;
    return platform::statPath(path, info) == 0 && info.kind != platform::EntryKind::Other;
}

// Returns -1 for a missing path and for anything that is not a regular file. DELE uses this as its
// existence test, so DELE on a directory answers "no such file or directory".
int64_t SizeOfFile(const std::string& path) {
    platform::FileInfo info;
    if (!platform::statRegularFile(path, info))
        return -1;
    return info.size;
}

// Adds single quotes only; quotes inside the path are not escaped.
std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// A reply's text without its code, as the reason an allowed command failed.
std::string reasonOf(const std::string& answer) {
    // Drops the three-digit code and the space after it, so "501 Syntax error in parameter." gives
    // "Syntax error in parameter.". A reply of 4 characters or fewer is returned whole.
    return answer.size() > 4 ? answer.substr(4) : answer;
}

}  // namespace

// The steps run in this order: login check, validation hook, empty parameter, existence test,
// removal, then reporting. The hook therefore sees even an empty parameter. A refusal by the hook
// answers 550 and makes no ReportOutcome call here.
void TFtpServer::CommandDELE(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                             TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdDELE;
    std::string path;
    if (!ValidateFilePath(Client, OnValidateDele, Params.str(), path)) {
        Answer = "550 Cannot delete.";
    } else if (Params.empty()) {
        Answer = "501 Syntax error in parameter.";
        ReportOutcome(Client, ftpcmdDELE, path, false, reasonOf(Answer));
    } else if (const int64_t size = SizeOfFile(path); size < 0) {
        Answer = "550 " + quoted(path) + ": no such file or directory.";
        ReportOutcome(Client, ftpcmdDELE, path, false, "no such file");
    } else if (const int err = platform::removeFile(path); err != 0) {
        Answer = "450 File " + quoted(path) + " can't be deleted.";
        ReportOutcome(Client, ftpcmdDELE, path, false, std::strerror(err));
    } else {
        Answer = "250 File " + quoted(path) + " deleted.";
        // The file is gone whatever the owner makes of it: a failing hook leaves the reply.
        try {
            if (OnDeleted)
                OnDeleted(*this, Client, path, size);
        } catch (const std::exception& e) {
            log(std::string("OnDeleted failed: ") + e.what());
        }
        ReportOutcome(Client, ftpcmdDELE, path, true);
    }
}

// A refusal by the validation hook answers 500, not 550. Both paths leave RenameFrom empty.
void TFtpServer::CommandRNFR(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                             TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdRNFR;
    Client.RenameFrom.clear();  // a refused or failed RNFR leaves nothing to rename
    std::string path;
    if (!ValidateFilePath(Client, OnValidateRnFr, Params.str(), path)) {
        Answer = "500 Cannot RNFR.";
    } else if (Params.empty()) {
        Answer = "501 Syntax error is parameter.";
    } else if (IsFileOrDirectory(path)) {
        Client.RenameFrom = path;
        Answer = "350 File exists, ready for destination name.";
    } else {
        Answer = "550 " + quoted(path) + ": no such file or directory.";
    }
}

// RNTO without a successful RNFR first leaves from empty. That empty path then reaches the source
// test below, unless an earlier branch answers first.
void TFtpServer::CommandRNTO(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                             TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdRNTO;
    // Whatever happens, the next RNTO needs a new RNFR.
    std::string from = std::move(Client.RenameFrom);
    // After the move, the string's contents are unspecified, so the explicit clear is what
    // guarantees an empty RenameFrom.
    Client.RenameFrom.clear();
    std::string path;
    if (!ValidateFilePath(Client, OnValidateRnTo, Params.str(), path)) {
        Answer = "500 Cannot RNTO.";
    } else if (Params.empty()) {
        Answer = "501 Syntax error in parameter.";
    } else if (AnyEntryExists(path)) {
        Answer = "553 " + quoted(path) + ": file already exists.";
    } else if (!IsFileOrDirectory(from)) {
        Answer = "550 " + quoted(from) + ": no such file or directory.";
    } else if (int err = platform::renameNoReplace(from, path); err == 0) {
        // RenameTo is set only after a successful rename.
        Client.RenameTo = path;
        Answer = "250 File " + quoted(from) + " renamed to " + quoted(path) + ".";
    } else if (err == EEXIST) {
        Answer = "553 " + quoted(path) + ": file already exists.";
    } else {
        Answer = "450 File " + quoted(from) + " can't be renamed.";
    }
}

// MKD asks OnMakeDirectory for permission instead of calling ValidateFilePath. The hook receives a
// copy of the path, and only its allowed flag is read back afterwards.
void TFtpServer::CommandMKD(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                            TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdMKD;
    try {
        std::string path = ResolveFilePath(Client, Client.CurrentDir, Params.str());
        TFtpString dir = path;
        bool allowed = true;
        if (OnMakeDirectory)
            OnMakeDirectory(*this, Client, dir, allowed);
        if (!allowed) {
            Answer = "550 " + quoted(path) + ": can't create directory.";
        } else if (Params.empty()) {
            Answer = "501 Syntax error in parameter.";
            ReportOutcome(Client, ftpcmdMKD, path, false, reasonOf(Answer));
        } else if (IsExistingFile(path)) {
            Answer = "550 " + quoted(path) + ": file or directory already exists.";
            ReportOutcome(Client, ftpcmdMKD, path, false, "a file of that name exists");
        } else if (const int err = platform::makeDirectory(path); err == 0) {
            Answer = "257 " + quoted(path) + ": directory created.";
            ReportOutcome(Client, ftpcmdMKD, path, true);
        } else {
            Answer = "550 " + quoted(path) + ": can't create directory.";
            ReportOutcome(Client, ftpcmdMKD, path, false, std::strerror(err));
        }
    } catch (const std::exception& e) {
        // Exceptions from ResolveFilePath or the hook end here. The exception text stands where
        // the path would go, and no outcome is reported.
        Answer = "550 " + quoted(e.what()) + ": can't create directory.";
    }
}

// This is an alias. CmdCode stays ftpcmdMKD, because CommandMKD sets it and nothing changes it
// back.
void TFtpServer::CommandXMKD(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                             TFtpString& Answer) {
    CommandMKD(Client, Keyword, Params, Answer);
}

void TFtpServer::CommandRMD(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                            TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdRMD;
    std::string path;
    // A refusal returns before the single ReportOutcome call at the end, so refused requests are
    // not reported.
    if (!ValidateFilePath(Client, OnValidateRmd, Params.str(), path)) {
        Answer = "500 Cannot remove directory.";
        return;
    }
    std::string reason;
    if (Params.empty()) {
        Answer = "501 Syntax error in parameter.";
        reason = reasonOf(Answer);
    } else if (!AnyEntryExists(path)) {
        Answer = "550 " + quoted(path) + ": no such directory.";
        reason = "no such directory";
    } else if (const int err = platform::removeDirectory(path); err != 0) {
        Answer = "550 " + quoted(path) + ": can't remove directory.";
        reason = std::strerror(err);
    } else {
        Answer = "250 " + quoted(path) + ": directory removed.";
    }
    // An empty reason means success. Each path after validation reports exactly once.
    ReportOutcome(Client, ftpcmdRMD, path, reason.empty(), reason);
}

void TFtpServer::CommandXRMD(TFtpCtrlSocket& Client, TFtpString& Keyword, TFtpString& Params,
                             TFtpString& Answer) {
    // This is an alias. CmdCode stays ftpcmdRMD.
    CommandRMD(Client, Keyword, Params, Answer);
}

void TFtpServer::CommandSIZE(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                             TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdSIZE;
    std::string path;
    // A refusal answers 501 "Permission Denied", not 550. Neither refusal nor an empty parameter
    // is reported.
    if (!ValidateFilePath(Client, OnValidateSize, Params.str(), path)) {
        Answer = "501 Permission Denied";
        return;
    }
    if (Params.empty()) {
        Answer = "501 Syntax error in parameter.";
        return;
    }
    // SizeOfFile rejects directories, so SIZE on a directory answers 550 "File not found".
    int64_t size = SizeOfFile(path);
    Answer = size >= 0 ? "213 " + std::to_string(size)
                       : std::string("550 Command failed: File not found.");
}

// MDTM asks the same question as SIZE of the owner (may this path be looked at?), and a
// refusal looks like a missing file.
void TFtpServer::CommandMDTM(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                             TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdMDTM;
    std::string path;
    // The refusal is kept rather than answered at once. The empty-parameter check below still
    // comes first, and a refusal later gives the same 550 as a missing file.
    bool allowed = ValidateFilePath(Client, OnValidateSize, Params.str(), path);
    if (Params.empty()) {
        Answer = "501 Syntax error in MDTM parameter.";
        return;
    }
    // The "." belongs to reading the time; the reply names the path as resolved.
    std::string timePath = path;
    // A path ending in a separator, such as "C:\a\", becomes "C:\a\." for the lookups. That path
    // must still pass the regular-file test at the next step.
    if (!timePath.empty() && (timePath.back() == '\\' || timePath.back() == '/'))
        timePath += '.';
    platform::FileInfo info;
    if (!allowed || !IsExistingFile(timePath)) {
        Answer = "550 " + quoted(path) + ": no such file or directory.";
    } else if (int err = platform::statPath(timePath, info); err != 0) {
        Answer = "550 Command failed: " + platform::errorText(err) + ".";
    } else {
        Answer = "213 " + mdtmText(info.mtime);
    }
}

void TFtpServer::CommandTYPE(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                             TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdTYPE;
    // The argument is trimmed and uppercased, so "a n" matches "A N". "A  N" with two spaces does
    // not match, and neither do "E" or "L 8".
    const std::string t = platform::asciiUppered(Trim(Params.str()));
    if (t == "A" || t == "A N" || t == "I") {
        // Only "I" selects binary. Both forms of A select ASCII. The reply echoes the parameter as
        // the client sent it.
        Client.BinaryType = t == "I";
        Answer = "200 Type set to " + Params + ".";
    } else {
        Answer = "500 'TYPE " + Params + "': command not understood.";
    }
}

void TFtpServer::CommandMODE(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                             TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    // MODE sets no CmdCode and does no trimming, so " S" gets 502.
    if (Params.empty())
        Answer = "501 Missing argument for MODE";
    else if (Params == "S" || Params == "s")
        Answer = "200 MODE Ok";
    else
        Answer = "502 MODE other than S not supported";
}

void TFtpServer::CommandSTRU(TFtpCtrlSocket& Client, TFtpString&, TFtpString& Params,
                             TFtpString& Answer) {
    // STRU needs no login and accepts any parameter.
    Client.CmdCode = ftpcmdSTRU;
    Answer = "200 Ok. STRU parameter '" + Params + "' ignored.";
}

void TFtpServer::CommandSYST(TFtpCtrlSocket& Client, TFtpString&, TFtpString&, TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdSYST;
    Answer = "215 UNIX Type: L8 Internet Component Suite";
}

void TFtpServer::CommandFEAT(TFtpCtrlSocket& Client, TFtpString&, TFtpString&, TFtpString& Answer) {
    if (!CheckLogin(Client, Answer))
        return;
    Client.CmdCode = ftpcmdFEAT;
    // The "211-" lines continue the reply, and the final line starting "211 " ends it.
    Answer = "211-Extensions supported:\r\n  SIZE\r\n  MDTM\r\n211 END";
}

}  // namespace engine
