// Validation of file and directory commands against the session's account, with the activity
// lines and notification events each decision reports.
#include "accounts/AccountFiles.h"
#include "accounts/PermissionCheck.h"
#include "engine/FtpSrv.h"
#include "notify/NotifyText.h"
#include "policy/OnlineTable.h"
#include "policy/SessionPolicy.h"

namespace policy {

using engine::TFtpCtrlSocket;
using engine::TFtpServer;
namespace event = notify::event;
using engine::TFtpString;
namespace op = accounts::op;

bool SessionPolicy::permitted(const std::string& account, const std::string& path,
                              const char* operation) {
    const platform::IniFile& users = users_.get();
    return accounts::checkPermission(
        users, [this]() -> const platform::IniFile& { return groups_.get(); }, account, path,
        operation);
}

void SessionPolicy::validate(TFtpCtrlSocket& client, const std::string& path, bool& allowed,
                             const Rule& rule) {
    touch(client);
    allowed = false;
    const OnlineRow* row = d_.online.findOnlineRow(client.SessionId);
    if (!row)
        return;
    const std::string account = row->account;
    allowed = permitted(account, path, rule.operation);
    if (allowed && rule.allowedEvent)
        notify(rule.allowedEvent, rule.eventUserIsAccount ? account : client.UserName,
               client.GetPeerAddr(), path);
    const char* text = allowed ? rule.allowedText : rule.refusedText;
    if (text)
        activity(client, text + path);
}

void SessionPolicy::ftpChangeDirectory(TFtpServer&, TFtpCtrlSocket& client, TFtpString& directory,
                                       bool& allowed) {
    static constexpr Rule rule{op::kChangeDir, event::kChangeDir,
                               "has changed directory to: ", "was denied permission to: ", true};
    validate(client, directory.str(), allowed, rule);
}

void SessionPolicy::ftpMakeDirectory(TFtpServer&, TFtpCtrlSocket& client, TFtpString& directory,
                                     bool& allowed) {
    static constexpr Rule rule{op::kMakeDir, nullptr,
                               "has made a directory: ", "tried to make a directory: ", false};
    validate(client, directory.str(), allowed, rule);
}

void SessionPolicy::ftpValidateRmd(TFtpServer&, TFtpCtrlSocket& client, TFtpString& path,
                                   bool& allowed) {
    static constexpr Rule rule{op::kRmDir, nullptr, "has deleted the directory: ",
                               "tried to delete the directory: ", false};
    validate(client, path.str(), allowed, rule);
}

void SessionPolicy::ftpValidateDele(TFtpServer&, TFtpCtrlSocket& client, TFtpString& path,
                                    bool& allowed) {
    static constexpr Rule rule{op::kDelete, event::kDelete,
                               "has deleted: ", "tried to delete: ", false};
    validate(client, path.str(), allowed, rule);
}

void SessionPolicy::ftpValidatePut(TFtpServer&, TFtpCtrlSocket& client, TFtpString& path,
                                   bool& allowed) {
    static constexpr Rule rule{op::kPut, event::kUpload,
                               "has uploaded: ", "tried to upload: ", false};
    validate(client, path.str(), allowed, rule);
}

void SessionPolicy::ftpValidateRnFr(TFtpServer&, TFtpCtrlSocket& client, TFtpString& path,
                                    bool& allowed) {
    static constexpr Rule rule{op::kRnfr, nullptr, nullptr, nullptr, false};
    validate(client, path.str(), allowed, rule);
}

// The target of a rename must be writable too, or a delete right on one file would let it be
// moved anywhere.
void SessionPolicy::ftpValidateRnTo(TFtpServer&, TFtpCtrlSocket& client, TFtpString& path,
                                    bool& allowed) {
    static constexpr Rule rule{op::kPut, nullptr, nullptr, nullptr, false};
    validate(client, path.str(), allowed, rule);
}

// A file's size and date are visible to whoever may fetch or replace it.
void SessionPolicy::ftpValidateSize(TFtpServer&, TFtpCtrlSocket& client, TFtpString& path,
                                    bool& allowed) {
    touch(client);
    allowed = false;
    const OnlineRow* row = d_.online.findOnlineRow(client.SessionId);
    if (!row)
        return;
    const std::string account = row->account;
    allowed = permitted(account, path.str(), op::kGet) || permitted(account, path.str(), op::kPut);
}

bool SessionPolicy::fileBanned(const std::string& account, const std::string& path) {
    return accounts::numberedListNamesFile(users_.get(), account, accounts::key::kBannedFiles,
                                           accounts::key::kBanned, path);
}

void SessionPolicy::ftpValidateGet(TFtpServer&, TFtpCtrlSocket& client, TFtpString& filePath,
                                   bool& allowed) {
    touch(client);
    allowed = false;
    const OnlineRow* row = d_.online.findOnlineRow(client.SessionId);
    if (!row)
        return;
    const std::string account = row->account;
    const std::string path = filePath.str();
    const std::string address = client.GetPeerAddr();
    allowed = permitted(account, path, op::kGet);

    if (fileBanned(account, path)) {
        allowed = false;
        notify(event::kDownloadFail, client.UserName, address, path);
        return;
    }
    // Credit is spent only on downloads that would otherwise go ahead.
    if (allowed && ratioStep && !ratioStep(client, account, path)) {
        allowed = false;
        notify(event::kDownloadFail, client.UserName, address, path);
        return;
    }
    if (allowed)
        client.DownloadCounted = true;
    notify(allowed ? event::kDownload : event::kDownloadFail, client.UserName, address, path);
    activity(client, (allowed ? "has downloaded: " : "tried to download: ") + path);
}

}  // namespace policy
