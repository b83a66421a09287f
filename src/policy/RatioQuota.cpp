#include "policy/RatioQuota.h"

#include <algorithm>
#include <limits>

#include "accounts/AccountFiles.h"
#include "engine/FtpSrv.h"
#include "logging/ActivityLog.h"
#include "platform/AsciiText.h"
#include "platform/Clock.h"
#include "platform/DrivePath.h"
#include "policy/OnlineTable.h"
#include "policy/ReplyLines.h"

namespace policy {

using accounts::Counter;
using engine::TFtpCtrlSocket;
using engine::TFtpServer;
namespace key = accounts::key;

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Counters saturate instead of wrapping: a hand-edited huge value must not turn into credit.
int64_t addSat(int64_t a, int64_t b) {
    int64_t r;
    return __builtin_add_overflow(a, b, &r) ? (b > 0 ? kMax : kMin) : r;
}

int64_t mulSat(int64_t a, int64_t b) {
    int64_t r;
    return __builtin_mul_overflow(a, b, &r) ? ((a < 0) != (b < 0) ? kMin : kMax) : r;
}

// bytes * dn / up without overflowing on large uploads.
int64_t scaled(int64_t bytes, int64_t dn, int64_t up) {
    const __int128 v = static_cast<__int128>(bytes) * dn / up;
    return v > kMax ? kMax : v < kMin ? kMin : static_cast<int64_t>(v);
}

int64_t columnValue(const std::string& text) {
    return accounts::quotaValue(text);
}

bool isFreeFile(const platform::IniFile& users, const std::string& account,
                const std::string& path) {
    return accounts::numberedListNamesFile(users, account, key::kFreeFiles, key::kFree, path);
}

// Per-upload credit in whole uploads is turned into download credit: every `up` uploads give
// `dn` downloads. Without a valid `up` nothing converts.
void convertUploads(int64_t& uploads, int64_t& credit, int64_t up, int64_t dn) {
    if (up < 1 || uploads < up)
        return;
    const int64_t times = uploads / up;
    credit = addSat(credit, mulSat(times, dn));
    uploads -= times * up;
}

bool quotaOverflows(int64_t current, int64_t add, int64_t max) {
    int64_t total;
    return __builtin_add_overflow(current, add, &total) || total > max;
}

}  // namespace

RatioQuota::RatioQuota(RatioQuotaDeps deps) : d_(std::move(deps)), users_(d_.users) {}

void RatioQuota::install(TFtpServer& server) {
    using platform::AsyncSocket;
    server.OnRetrSessionConnected = [this](TFtpServer& s, TFtpCtrlSocket& c, AsyncSocket& d,
                                           int e) { ftpRetrSessionConnected(s, c, d, e); };
    server.OnRetrSessionClosed = [this](TFtpServer& s, TFtpCtrlSocket& c, AsyncSocket& d, int e) {
        ftpRetrSessionClosed(s, c, d, e);
    };
    server.OnStorSessionConnected = [this](TFtpServer& s, TFtpCtrlSocket& c, AsyncSocket& d,
                                           int e) { ftpStorSessionConnected(s, c, d, e); };
    server.OnStorDataAvailable = [this](TFtpServer& s, TFtpCtrlSocket& c, AsyncSocket& d, char* buf,
                                        int len,
                                        int e) { ftpStorDataAvailable(s, c, d, buf, len, e); };
    server.OnStorSessionClosed = [this](TFtpServer& s, TFtpCtrlSocket& c, AsyncSocket& d, int e) {
        ftpStorSessionClosed(s, c, d, e);
    };
    server.OnDeleted = [this](TFtpServer& s, TFtpCtrlSocket& c, const engine::TFtpString& path,
                              int64_t size) { ftpDeleted(s, c, path, size); };
}

// ---- Ratio ----

bool RatioQuota::refuse(TFtpCtrlSocket& client) {
    d_.replies.add(client.SessionId, kNotEnoughCredits);
    return false;
}

bool RatioQuota::ratioStep(TFtpCtrlSocket& client, const std::string& account,
                           const std::string& path) {
    platform::FileInfo file;
    if (!platform::statRegularFile(path, file))
        return true;  // nothing to spend credit on; the engine reports the missing file
    const platform::IniFile& users = users_.get();
    if (!users.readBool(account, key::kRatio, false) || isFreeFile(users, account, path))
        return true;
    const int64_t type = users.readInteger(account, key::kRatioType, accounts::kRatioNone);
    const int64_t up = users.readInteger(account, key::kRatioUpload, 0);
    const int64_t dn = users.readInteger(account, key::kRatioDownload, 0);
    const int64_t size = file.size;

    OnlineRow* row = d_.online.findOnlineRow(client.SessionId);
    if (!row &&
        (type == accounts::kRatioBytesPerSession || type == accounts::kRatioFilesPerSession))
        return refuse(client);  // per-session credit lives in the row
    switch (type) {
        case accounts::kRatioBytesPerSession: {
            const int64_t credit = columnValue(row->ratioCredit);
            if (size > credit)
                return refuse(client);
            row->ratioCredit = std::to_string(credit - size);
            d_.online.rowChanged(client.SessionId);
            return true;
        }
        case accounts::kRatioFilesPerSession: {
            int64_t uploads = columnValue(row->ratioUploads);
            int64_t credit = columnValue(row->ratioCredit);
            convertUploads(uploads, credit, up, dn);
            if (credit <= 0)
                return refuse(client);
            row->ratioUploads = std::to_string(uploads);
            row->ratioCredit = std::to_string(credit - 1);
            d_.online.rowChanged(client.SessionId);
            return true;
        }
        case accounts::kRatioBytesOverall: {
            const int64_t allowed = users_.counter(account, Counter::RatioBytesAllowed);
            if (size > allowed)
                return refuse(client);
            users_.addCounter(account, Counter::RatioBytesAllowed, -size);
            return true;
        }
        case accounts::kRatioFilesOverall: {
            const int64_t filesBefore = users_.counter(account, Counter::RatioFilesAllowed);
            const int64_t filesUpBefore = users_.counter(account, Counter::RatioFilesUp);
            int64_t files = filesBefore;
            int64_t filesUp = filesUpBefore;
            convertUploads(filesUp, files, up, dn);
            if (files <= 0)
                return refuse(client);
            // As changes, so that an edit of the stored values meanwhile is kept.
            users_.addCounter(account, Counter::RatioFilesAllowed, files - 1 - filesBefore);
            users_.addCounter(account, Counter::RatioFilesUp, filesUp - filesUpBefore);
            return true;
        }
        default:
            return true;
    }
}

// ---- Downloads ----

void RatioQuota::ftpRetrSessionConnected(TFtpServer&, TFtpCtrlSocket& client,
                                         platform::AsyncSocket&, int) {
    // Every download and listing is measured, so the speed cap holds for free files and
    // listings too; a resumed file counts from its offset.
    client.XferStartTick = d_.clock.monotonicMs();
    if (!client.XferPath.empty())
        client.XferBytes = client.RestOffset;
    downloadStart_[client.SessionId] = client.XferBytes;
}

void RatioQuota::ftpRetrSessionClosed(TFtpServer&, TFtpCtrlSocket& client, platform::AsyncSocket&,
                                      int) {
    int64_t start = 0;
    if (auto it = downloadStart_.find(client.SessionId); it != downloadStart_.end()) {
        start = it->second;
        downloadStart_.erase(it);
    }
    // A listing after a file transfer is not a download.
    if (!client.XferName.empty() && client.XferPath.empty())
        return;
    if (!client.XferName.empty()) {
        if (OnlineRow* row = d_.online.findOnlineRow(client.SessionId)) {
            row->downloads = std::to_string(addSat(columnValue(row->downloads), 1));
            d_.online.rowChanged(client.SessionId);
        }
    }
    const int64_t kilobytes = std::max<int64_t>(client.XferBytes - start, 0) / 1024;
    client.SessionDownKB = addSat(client.SessionDownKB, kilobytes);
    const std::string& account = client.UserName;
    if (kilobytes != 0)
        users_.addCounter(account, Counter::TotalDown, kilobytes);
    client.TotalDownKB = users_.counter(account, Counter::TotalDown);
    client.DownloadCounted = false;
}

// ---- Uploads ----

void RatioQuota::ftpStorSessionConnected(TFtpServer& server, TFtpCtrlSocket& client,
                                         platform::AsyncSocket&, int error) {
    if (auto it = uploads_.find(client.SessionId); it != uploads_.end()) {
        finishQuota(it->second);  // an upload whose end was never reported
        uploads_.erase(it);
    }
    if (error != 0)
        return;  // the engine ends the upload at once
    Upload upload;
    upload.account = client.UserName;
    upload.path = client.XferPath;
    if (platform::FileInfo file; platform::statRegularFile(upload.path, file))
        upload.oldSize = file.size;
    upload.start = client.RestOffset;
    const platform::IniFile& users = users_.get();
    if (users.readBool(upload.account, key::kQuota, false)) {
        Ledger& ledger = ledgers_[platform::asciiLowered(upload.account)];
        ledger.stored = users_.counter(upload.account, Counter::QuotaCurrent);
        ++ledger.uploads;
        upload.ledger = &ledger;
        upload.max = quotaValue(users.readString(upload.account, key::kQuotaMax, "0"));
        // Bytes that came before this point are checked block by block like the others, so
        // nothing is counted twice; here only a quota that is already passed stops the upload.
        upload.cut = quotaOverflows(ledger.stored, ledger.inFlight, upload.max);
    }
    Upload& stored = uploads_[client.SessionId] = std::move(upload);
    if (stored.cut)
        cutUpload(server, client, stored);
}

void RatioQuota::ftpStorDataAvailable(TFtpServer& server, TFtpCtrlSocket& client,
                                      platform::AsyncSocket&, char*, int len, int) {
    auto it = uploads_.find(client.SessionId);
    if (it == uploads_.end() || it->second.cut || len <= 0)
        return;
    Upload& upload = it->second;
    const int64_t received = addSat(upload.bytes, len);
    if (Ledger* ledger = upload.ledger) {
        const int64_t charge = upload.growthAfter(received);
        // Only a block that makes the file bigger can pass the maximum.
        const int64_t others = ledger->inFlight - upload.charge;
        if (charge > upload.charge &&
            quotaOverflows(addSat(ledger->stored, others), charge, upload.max)) {
            cutUpload(server, client, upload);
            return;
        }
        ledger->inFlight = others + charge;
        upload.charge = charge;
    }
    upload.bytes = received;
}

int64_t RatioQuota::Upload::growthAfter(int64_t received) const {
    if (received == 0)
        return 0;  // nothing reaches the file: it is not even opened
    const int64_t size = start > 0 ? std::max(oldSize, addSat(start, received)) : received;
    return size - oldSize;
}

// The engine drops the block, and the deferred abort closes the data connection after the
// current command has been answered (a cut at connect may happen inside STOR, before its 150).
void RatioQuota::cutUpload(TFtpServer& server, TFtpCtrlSocket& client, Upload& upload) {
    upload.cut = true;
    client.TransferAborted = true;
    client.XferError = kQuotaExceeded;
    server.PostAbortTransfer(client);
}

void RatioQuota::ftpStorSessionClosed(TFtpServer&, TFtpCtrlSocket& client, platform::AsyncSocket&,
                                      int error) {
    auto it = uploads_.find(client.SessionId);
    if (it == uploads_.end())
        return;
    Upload upload = std::move(it->second);
    uploads_.erase(it);
    // Raised just before the engine's end reply: the line leads that reply.
    if (upload.cut)
        d_.replies.add(client.SessionId, kQuotaExceeded);
    finishQuota(upload);
    if (!client.TransferAborted && error == 0)
        earnCredit(client, upload);
}

void RatioQuota::finishQuota(Upload& upload) {
    Ledger* ledger = upload.ledger;
    if (!ledger)
        return;
    // What the file really grew by, now that it is closed; a file already gone (deleted by
    // another session, which gave back its size then) keeps the count of what was written.
    int64_t charge = upload.charge;
    if (platform::FileInfo file; upload.bytes > 0 && platform::statRegularFile(upload.path, file))
        charge = file.size - upload.oldSize;
    ledger->inFlight -= upload.charge;
    if (charge != 0)
        users_.addCounter(upload.account, Counter::QuotaCurrent, charge);
    ledger->stored = users_.counter(upload.account, Counter::QuotaCurrent);
    if (--ledger->uploads <= 0)
        ledgers_.erase(platform::asciiLowered(upload.account));
}

void RatioQuota::earnCredit(TFtpCtrlSocket& client, const Upload& upload) {
    const std::string& account = upload.account;
    const int64_t kilobytes = upload.bytes / 1024;
    client.SessionUpKB = addSat(client.SessionUpKB, kilobytes);

    const platform::IniFile& users = users_.get();
    const bool ratio = users.readBool(account, key::kRatio, false);
    const int64_t type = users.readInteger(account, key::kRatioType, accounts::kRatioNone);
    const int64_t up = users.readInteger(account, key::kRatioUpload, 0);
    const int64_t dn = users.readInteger(account, key::kRatioDownload, 0);
    const int64_t byteCredit = up >= 1 ? scaled(upload.bytes, dn, up) : 0;
    // An upload that brought no data wrote no file: it earns no file credit.
    const bool wroteFile = upload.bytes > 0;

    if (OnlineRow* row = d_.online.findOnlineRow(client.SessionId)) {
        row->uploads = std::to_string(addSat(columnValue(row->uploads), 1));
        if (ratio && type == accounts::kRatioBytesPerSession)
            row->ratioCredit = std::to_string(addSat(columnValue(row->ratioCredit), byteCredit));
        if (ratio && type == accounts::kRatioFilesPerSession && wroteFile)
            row->ratioUploads = std::to_string(addSat(columnValue(row->ratioUploads), 1));
        d_.online.rowChanged(client.SessionId);
    }

    if (ratio && type == accounts::kRatioBytesOverall && byteCredit != 0)
        users_.addCounter(account, Counter::RatioBytesAllowed, byteCredit);
    if (ratio && type == accounts::kRatioFilesOverall && wroteFile)
        users_.addCounter(account, Counter::RatioFilesUp, 1);
    if (kilobytes != 0)
        users_.addCounter(account, Counter::TotalUpload, kilobytes);
    client.TotalUpKB = users_.counter(account, Counter::TotalUpload);
}

// ---- Quota refund ----

void RatioQuota::ftpDeleted(TFtpServer&, TFtpCtrlSocket& client, const engine::TFtpString&,
                            int64_t size) {
    const std::string& account = client.UserName;
    if (users_.get().readBool(account, key::kQuota, false))
        users_.addCounter(account, Counter::QuotaCurrent, -size);
}

}  // namespace policy
