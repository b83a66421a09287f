/*
 * Decides each file and directory command for a logged-in session from its account's rights in the
 * users data and the groups data, and reports each decision as activity lines and host events.
 * install points the engine's hooks at the handlers. Most handlers go through validate, which
 * looks up the online row, asks permitted and reports as a Rule says. Commands whose rule defers
 * reporting are logged here only when refused, and ftpOutcome later reports what the engine made
 * of the allowed ones. Downloads add ban and credit checks, and directory changes and listings let
 * passages through.
 */
#include "policy/Validation.h"

#include "accounts/AccountFiles.h"
#include "accounts/AccountStore.h"
#include "accounts/PermissionCheck.h"
#include "engine/FtpSrv.h"
#include "logging/ActivityLog.h"
#include "notify/NotifyText.h"
#include "platform/DrivePath.h"
#include "policy/DownloadCredit.h"
#include "policy/OnlineTable.h"

namespace policy {

using engine::TFtpCtrlSocket;
using engine::TFtpServer;
namespace event = notify::event;
using engine::TFtpString;
namespace op = accounts::op;

namespace {
const std::string kPermissionDenied = " (permission denied)";
const char* const kDirectoryNotFound = "Directory not found";
}  // namespace

// groups_ reads the groups file found in the data directory; the users data comes through d_.
Validation::Validation(PolicyDeps deps, PolicyHost& host, DownloadCredit& credit)
    : d_(std::move(deps)),
      host_(host),
      credit_(credit),
      groups_(accounts::AccountFiles::inDirectory(d_.dataDirectory).groups) {}

void Validation::install(TFtpServer& server) {
    using Handler = void (Validation::*)(TFtpServer&, TFtpCtrlSocket&, TFtpString&, bool&);
    // Wraps a member handler in a lambda of the engine's hook signature that captures this, so the
    // policy must outlive the hooks it sets.
    auto bind = [this](Handler h) {
        return [this, h](TFtpServer& s, TFtpCtrlSocket& c, TFtpString& path, bool& allowed) {
            (this->*h)(s, c, path, allowed);
        };
    };
    server.OnChangeDirectory = bind(&Validation::ftpChangeDirectory);
    server.OnMakeDirectory = bind(&Validation::ftpMakeDirectory);
    server.OnValidateRmd = bind(&Validation::ftpValidateRmd);
    server.OnValidateDele = bind(&Validation::ftpValidateDele);
    server.OnValidatePut = bind(&Validation::ftpValidatePut);
    server.OnValidateRnFr = bind(&Validation::ftpValidateRnFr);
    server.OnValidateRnTo = bind(&Validation::ftpValidateRnTo);
    server.OnValidateSize = bind(&Validation::ftpValidateSize);
    server.OnValidateGet = bind(&Validation::ftpValidateGet);
    // File paths are built by the engine's own builder, not by this class.
    server.OnBuildFilePath = engine::ownerBuildFilePath;
    server.OnOutcome = [this](TFtpServer& s, TFtpCtrlSocket& c, const engine::TFtpOutcome& o) {
        ftpOutcome(s, c, o);
    };
    server.OnFilterDirectory = [this](TFtpServer& s, TFtpCtrlSocket& c, const TFtpString& dir,
                                      engine::TFtpListFilter& filter) {
        ftpFilterDirectory(s, c, dir, filter);
    };
}

// groups_ is handed over as a callback rather than read up front, so the groups data is fetched
// only at the point checkPermission calls it.
bool Validation::permitted(const std::string& account, const std::string& path,
                           const char* operation) {
    const platform::IniFile& users = d_.users.get();
    return accounts::checkPermission(
        users, [this]() -> const platform::IniFile& { return groups_.get(); }, account, path,
        operation);
}

void Validation::validate(TFtpCtrlSocket& client, const std::string& path, bool& allowed,
                          const Rule& rule) {
    touch(client, d_.clock);
    // Refused by default: a session with no online row is refused with no activity line and no
    // event.
    allowed = false;
    const OnlineRow* row = d_.online.findOnlineRow(client.SessionId);
    if (!row)
        return;
    const std::string account = row->account;
    allowed = permitted(account, path, rule.operation);
    // An allowed command whose outcome comes later reports nothing now; ftpOutcome logs it once
    // the engine says how it ended.
    if (allowed && rule.outcomeLater)
        return;
    if (allowed && rule.allowedEvent)
        host_.notifyEvent(rule.allowedEvent, rule.eventUserIsAccount ? account : client.UserName,
                          client.GetPeerAddr(), path);
    // Only refusals reach here with outcomeLater set, so the suffix marks them: a refused MKD of
    // /pub/new logs "tried to make a directory: /pub/new (permission denied)". A null text, as for
    // RNFR and RNTO, logs nothing.
    const char* text = allowed ? rule.allowedText : rule.refusedText;
    if (text)
        activity(client, text + path + (rule.outcomeLater ? kPermissionDenied : ""));
}

void Validation::ftpOutcome(TFtpServer&, TFtpCtrlSocket& client, const engine::TFtpOutcome& o) {
    struct Report {
        engine::TFtpCmdType command;
        const char* succeededEvent;
        const char* failedEvent;
        const char* succeededText;
        const char* failedText;
    };
    // One row per reported command. A command with no row, such as RNFR or SIZE, gets no outcome
    // report. Only RETR has a failure event.
    static constexpr Report kReports[] = {
        {engine::ftpcmdDELE, event::kDelete, nullptr, "has deleted: ", "tried to delete: "},
        {engine::ftpcmdMKD, nullptr, nullptr,
         "has made a directory: ", "tried to make a directory: "},
        {engine::ftpcmdRMD, nullptr, nullptr,
         "has deleted the directory: ", "tried to delete the directory: "},
        {engine::ftpcmdSTOR, event::kUpload, nullptr, "has uploaded: ", "tried to upload: "},
        {engine::ftpcmdAPPE, event::kUpload, nullptr, "has uploaded: ", "tried to upload: "},
        {engine::ftpcmdSTOU, event::kUpload, nullptr, "has uploaded: ", "tried to upload: "},
        {engine::ftpcmdRETR, event::kDownload, event::kDownloadFail,
         "has downloaded: ", "tried to download: "},
    };
    for (const Report& r : kReports) {
        if (r.command != o.Command)
            continue;
        if (const char* e = o.Succeeded ? r.succeededEvent : r.failedEvent)
            host_.notifyEvent(e, client.UserName, client.GetPeerAddr(), o.Path);
        // A failed STOR of /up/a.bin logs "tried to upload: /up/a.bin (" followed by the engine's
        // reason and ")".
        activity(client, o.Succeeded ? r.succeededText + o.Path
                                     : r.failedText + o.Path + " (" + o.Reason + ")");
        return;
    }
}

void Validation::activity(TFtpCtrlSocket& client, const std::string& text) const {
    // Lines carry the name the client typed and its peer address, not the account from the online
    // row.
    d_.logs.logSimpleEvent(client.UserName, client.GetPeerAddr(), text);
}

// Feeds passageNames: the ancestors of these directories are the passages a session may walk
// through.
std::vector<std::string> Validation::listed(const std::string& account) {
    return accounts::listedDirectories(
        d_.users.get(), [this]() -> const platform::IniFile& { return groups_.get(); }, account);
}

// Changing into a directory needs the list right there, or the directory must lie on the way to
// one that has it (a passage: clients walk a path one component at a time). Either way it must
// be a directory: a made-up current directory makes every later command fail.
void Validation::ftpChangeDirectory(TFtpServer&, TFtpCtrlSocket& client, TFtpString& directory,
                                    bool& allowed) {
    touch(client, d_.clock);
    allowed = false;
    const OnlineRow* row = d_.online.findOnlineRow(client.SessionId);
    if (!row)
        return;
    const std::string account = row->account;
    const std::string path = directory.str();
    // Either the change-directory right or a value from passageNames is enough.
    allowed = permitted(account, path, op::kChangeDir) ||
              accounts::passageNames(path, listed(account)).has_value();
    if (!allowed) {
        activity(client, "was denied permission to: " + path);
        return;
    }
    platform::FileInfo info;
    // Checked only after the rights, so a refused path is never looked up on disk. A file or a
    // missing path is refused with its own log line.
    if (platform::statPath(path, info) != 0 || info.kind != platform::EntryKind::Directory) {
        allowed = false;
        activity(client, "was denied permission to: " + path + " (directory not found)");
        // The exception carrying "Directory not found" goes to the engine after the refusal is
        // logged.
        throw engine::FtpServerException(kDirectoryNotFound);
    }
    // The event names the account, while the activity line names the typed user name.
    host_.notifyEvent(event::kChangeDir, account, client.GetPeerAddr(), path);
    activity(client, "has changed directory to: " + path);
}

// A passage directory's listing shows the subdirectories on the way and nothing else; a
// session without its online row is shown nothing.
void Validation::ftpFilterDirectory(TFtpServer&, TFtpCtrlSocket& client,
                                    const TFtpString& directory, engine::TFtpListFilter& filter) {
    const OnlineRow* row = d_.online.findOnlineRow(client.SessionId);
    if (!row) {
        filter = [](std::string_view, bool) { return false; };
        return;
    }
    const std::string account = row->account;
    // With the full right, the filter is left as the engine passed it.
    if (permitted(account, directory.str(), op::kChangeDir))
        return;
    auto names = accounts::passageNames(directory.str(), listed(account));
    // When the directory is not a passage either, the filter is left unchanged too.
    if (!names)
        return;
    // The names are moved into the filter. Only subdirectories on the way pass, so files in a
    // passage never show.
    filter = [names = std::move(*names)](std::string_view name, bool isDirectory) {
        return isDirectory && names.count(std::string(name)) > 0;
    };
}

void Validation::ftpMakeDirectory(TFtpServer&, TFtpCtrlSocket& client, TFtpString& directory,
                                  bool& allowed) {
    // Fields in order: operation, no allowed event, no allowed text, refused text, typed name in
    // events, outcome reported later by ftpOutcome.
    static constexpr Rule rule{
        op::kMakeDir, nullptr, nullptr, "tried to make a directory: ", false, true};
    validate(client, directory.str(), allowed, rule);
}

void Validation::ftpValidateRmd(TFtpServer&, TFtpCtrlSocket& client, TFtpString& path,
                                bool& allowed) {
    static constexpr Rule rule{
        op::kRmDir, nullptr, nullptr, "tried to delete the directory: ", false, true};
    validate(client, path.str(), allowed, rule);
}

void Validation::ftpValidateDele(TFtpServer&, TFtpCtrlSocket& client, TFtpString& path,
                                 bool& allowed) {
    static constexpr Rule rule{op::kDelete, nullptr, nullptr, "tried to delete: ", false, true};
    validate(client, path.str(), allowed, rule);
}

void Validation::ftpValidatePut(TFtpServer&, TFtpCtrlSocket& client, TFtpString& path,
                                bool& allowed) {
    static constexpr Rule rule{op::kPut, nullptr, nullptr, "tried to upload: ", false, true};
    validate(client, path.str(), allowed, rule);
}

void Validation::ftpValidateRnFr(TFtpServer&, TFtpCtrlSocket& client, TFtpString& path,
                                 bool& allowed) {
    // With no texts and no deferred outcome, RNFR is neither logged nor reported here, allowed or
    // not.
    static constexpr Rule rule{op::kRnfr, nullptr, nullptr, nullptr, false, false};
    validate(client, path.str(), allowed, rule);
    // A directory with an entry inside keeps its name: moving it would move the entry's files
    // out from under the rights the entry gives them.
    if (allowed) {
        const OnlineRow* row = d_.online.findOnlineRow(client.SessionId);
        // Looked up again because validate returns no row; without one the rename is refused.
        allowed = row && !accounts::entryBelow(
                             d_.users.get(),
                             [this]() -> const platform::IniFile& { return groups_.get(); },
                             row->account, path.str());
    }
}

// The target of a rename must be writable too, or a delete right on one file would let it be
// moved anywhere.
void Validation::ftpValidateRnTo(TFtpServer&, TFtpCtrlSocket& client, TFtpString& path,
                                 bool& allowed) {
    // RNTO needs the put right on the target path and, like RNFR, logs nothing either way.
    static constexpr Rule rule{op::kPut, nullptr, nullptr, nullptr, false, false};
    validate(client, path.str(), allowed, rule);
}

// A file's size and date are visible to whoever may fetch or replace it.
void Validation::ftpValidateSize(TFtpServer&, TFtpCtrlSocket& client, TFtpString& path,
                                 bool& allowed) {
    touch(client, d_.clock);
    allowed = false;
    const OnlineRow* row = d_.online.findOnlineRow(client.SessionId);
    if (!row)
        return;
    const std::string account = row->account;
    // Either right is enough: get is checked first, and put only when get is refused.
    allowed = permitted(account, path.str(), op::kGet) || permitted(account, path.str(), op::kPut);
}

bool Validation::fileBanned(const std::string& account, const std::string& path) {
    // True when path is named in the account's numbered banned-files list in the users data.
    return accounts::numberedListNamesFile(d_.users.get(), account, accounts::key::kBannedFiles,
                                           accounts::key::kBanned, path);
}

void Validation::ftpValidateGet(TFtpServer&, TFtpCtrlSocket& client, TFtpString& filePath,
                                bool& allowed) {
    touch(client, d_.clock);
    allowed = false;
    const OnlineRow* row = d_.online.findOnlineRow(client.SessionId);
    if (!row)
        return;
    const std::string account = row->account;
    const std::string path = filePath.str();
    const std::string address = client.GetPeerAddr();
    allowed = permitted(account, path, op::kGet);

    // A banned file is refused even with the get right, or when it was already refused. It raises
    // the download-fail event but writes no activity line.
    if (fileBanned(account, path)) {
        allowed = false;
        host_.notifyEvent(event::kDownloadFail, client.UserName, address, path);
        return;
    }
    // Credit is spent only on downloads that would otherwise go ahead.
    if (allowed && !credit_.ratioStep(client, account, path)) {
        allowed = false;
        host_.notifyEvent(event::kDownloadFail, client.UserName, address, path);
        return;
    }
    if (allowed) {
        // Sets DownloadCounted on the session before the engine goes ahead.
        client.DownloadCounted = true;
        return;  // ftpOutcome reports the download once it has ended
    }
    // A plain permission refusal is the only case here that also writes an activity line.
    host_.notifyEvent(event::kDownloadFail, client.UserName, address, path);
    activity(client, "tried to download: " + path + kPermissionDenied);
}

}  // namespace policy
