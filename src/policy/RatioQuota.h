// Download ratios and the upload quota: the credit downloads spend and uploads earn, the transfer
// counters, the quota on every upload block and its refund after a deletion. Owns the running
// transfers' bookkeeping. SessionPolicy installs it; Validation asks it for credit. Loop thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "accounts/AccountStore.h"
#include "engine/FtpSrvT.h"
#include "policy/DownloadCredit.h"

namespace logging {
class ActivityLogs;
}

namespace platform {
class Clock;
}

namespace policy {

class OnlineTable;
class ReplyLines;

// The lines sent before the engine's refusal of a download or of an upload that was cut.
inline constexpr const char* kNotEnoughCredits =
    "Not enough credits, please upload more. Transfer aborted";
inline constexpr const char* kQuotaExceeded = "Maxium quota exceeded. Transfer aborted";

using accounts::quotaValue;

// What it reads and updates; all of it outlives it.
struct RatioQuotaDeps {
    OnlineTable& online;
    const platform::Clock& clock;
    logging::ActivityLogs& logs;
    accounts::AccountStore& users;
    ReplyLines& replies;  // the refusal and the cut say why in the reply they lead
};

// Reads users.dat at each check. The per-account counters change through the AccountStore, which
// writes them coalesced; a running upload's quota bytes are counted here until it ends.
class RatioQuota final : public DownloadCredit {
public:
    explicit RatioQuota(RatioQuotaDeps deps);
    RatioQuota(const RatioQuota&) = delete;
    RatioQuota& operator=(const RatioQuota&) = delete;

    // Sets the engine's download, upload and deletion hooks to the handlers below.
    void install(engine::TFtpServer& server);

    // The ratio step of a download that permission and the banned files allowed. False
    // refuses it, after queueing the "Not enough credits" line. Only an existing regular file
    // spends credit; free files and accounts without "Ratio" are not checked.
    bool ratioStep(engine::TFtpCtrlSocket& client, const std::string& account,
                   const std::string& path) override;

    // ---- Hook handlers ----
    void ftpRetrSessionConnected(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                                 platform::AsyncSocket& data, int error);
    void ftpRetrSessionClosed(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                              platform::AsyncSocket& data, int error);
    void ftpStorSessionConnected(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                                 platform::AsyncSocket& data, int error);
    void ftpStorDataAvailable(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                              platform::AsyncSocket& data, char* buf, int len, int error);
    void ftpStorSessionClosed(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                              platform::AsyncSocket& data, int error);
    // A file was deleted: an account with a quota gets the file's size back, which is what its
    // upload was charged.
    void ftpDeleted(engine::TFtpServer& server, engine::TFtpCtrlSocket& client,
                    const engine::TFtpString& path, int64_t size);

private:
    // Quota bytes of an account's running uploads that are not counted yet, over the last
    // "Quota_current" read: every upload of the account checks against the same figure.
    struct Ledger {
        int64_t stored = 0;
        int64_t inFlight = 0;
        int uploads = 0;
    };
    // The quota charges what an upload adds to its file's size, so that what is charged is
    // what is stored (a rewrite that shrinks a file gives the difference back).
    struct Upload {
        std::string account;       // the name typed at login
        Ledger* ledger = nullptr;  // quota enabled when set
        int64_t max = 0;
        std::string path;
        int64_t oldSize = 0;  // the file's size when the upload began (0: no file)
        int64_t start = 0;    // the offset written from; 0 rewrites the file
        int64_t bytes = 0;    // received and passed on to the file
        int64_t charge = 0;   // what the file has grown by so far, in the ledger's in-flight sum
        bool cut = false;

        int64_t growthAfter(int64_t received) const;
    };

    bool refuse(engine::TFtpCtrlSocket& client);
    void cutUpload(engine::TFtpServer& server, engine::TFtpCtrlSocket& client, Upload& upload);
    void finishQuota(Upload& upload);
    void earnCredit(engine::TFtpCtrlSocket& client, const Upload& upload);

    RatioQuotaDeps d_;
    accounts::AccountStore& users_;
    std::unordered_map<engine::SessionIdType, int64_t> downloadStart_;  // XferBytes at start
    std::unordered_map<engine::SessionIdType, Upload> uploads_;
    std::unordered_map<std::string, Ledger> ledgers_;  // by lower-cased account name
};

}  // namespace policy
