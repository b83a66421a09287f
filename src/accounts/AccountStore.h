// users.dat's one owner in a process: the cached copy every check reads, the one locked
// read-change-write every change goes through (the window, SITE PSWD, the command line and the
// counters alike), and the counters that change with every transfer. Those are kept here as
// pending changes on top of the file and written at most once a second (and whenever the
// owner asks: session end, stop); every write applies them to the file as read under the lock,
// so an edit made meanwhile by another program is kept. Loop thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "accounts/PermissionString.h"
#include "platform/Clock.h"
#include "platform/DataFile.h"

namespace accounts {

// The per-account counters that transfers change.
enum class Counter {
    TotalDown,          // "totaldown", kilobytes
    TotalUpload,        // "totalupload", kilobytes
    RatioBytesAllowed,  // "ratio_bytesallowed"
    RatioFilesAllowed,  // "ratio_filesallowed"
    RatioFilesUp,       // "ratio_filesup"
    QuotaCurrent,       // "Quota_current": decimal text, never below 0
};

// A stored quota value: a decimal integer, anything else reads as 0.
int64_t quotaValue(const std::string& text);

struct AccountStoreOptions {
    // Passwords are stored in plain text: nobody but the owner may read the file.
    platform::UpdateOptions file{0600, platform::IniFile::Sync::Durable, 5000};
    // Counter changes are written at most this often; 0 writes each at once.
    int64_t counterIntervalMs = 1000;
    // Writing counters waits this long for the lock at most, and tries again later.
    int counterLockTimeoutMs = 250;
    // Times the counter writes; the system clock when unset. Must outlive the store.
    const platform::Clock* clock = nullptr;
};

class AccountStore {
public:
    explicit AccountStore(std::string usersPath, AccountStoreOptions options = {});
    AccountStore(const AccountStore&) = delete;
    AccountStore& operator=(const AccountStore&) = delete;

    const std::string& path() const { return file_.path(); }

    // users.dat as it is on disk now (without the counter changes still pending).
    const platform::IniFile& get() { return file_.get(); }
    // Changes whenever the content seen here changes.
    uint64_t generation() const { return file_.generation(); }

    // Locked read-change-write of the whole file; pending counters are written with it.
    platform::UpdateResult update(const platform::IniChange& change);

    enum class AccountOutcome { Done, NoSuchAccount, Refused, Failed };
    struct AccountResult {
        AccountOutcome outcome;
        std::string error;  // Failed: what the owner is told
        bool done() const { return outcome == AccountOutcome::Done; }
    };
    // The same for an existing account's section (any letter case): NoSuchAccount when it is
    // gone (nothing is written, no section is made), Refused when change returns false.
    AccountResult updateAccount(const std::string& name, const platform::IniChange& change);

    // A counter as the account has it now: the file's value with what is pending.
    int64_t counter(const std::string& account, Counter counter);
    // Adds to a counter (saturating; the quota never goes below 0). Written at once when the
    // last write is older than the interval, else by flushCounters.
    void addCounter(const std::string& account, Counter counter, int64_t delta);
    bool hasPendingCounters() const { return !pending_.empty(); }
    // Writes the pending counters: Due only once the interval since the last write has
    // passed (the owner's tick), Now at once (session end) unless the last try failed less
    // than an interval ago, Final at once whatever happened before (the owner's end).
    // Counters of an account whose section has gone are dropped. False when they could not
    // be written; they stay pending.
    enum class Flush { Due, Now, Final };
    bool flushCounters(Flush when);

    // Told once per run of failed counter writes.
    std::function<void(const std::string& message)> onError;

private:
    // x -> max(floor, x + add): a run of additions, each clamped at the floor, in one step.
    struct Change {
        int64_t add = 0;
        int64_t floor;
    };
    using AccountChanges = std::map<Counter, Change>;

    int64_t now() const;
    // False when no pending counter belongs to an account the file still has.
    bool applyPending(platform::IniFile& users) const;
    void written();
    void reportFailure(const std::string& error);

    platform::DataFile file_;
    AccountStoreOptions options_;
    // By lower-cased account name: sections match without letter case.
    std::unordered_map<std::string, AccountChanges> pending_;
    int64_t lastWriteMs_;
    // A failed try (the lock held elsewhere) is not repeated before this: every transfer's end
    // would otherwise wait for the lock again.
    int64_t retryAtMs_;
    bool failing_ = false;
};

// The "Create account record" of the set-up wizard and the new-account dialog: the keys of
// writeNewAccount, through the store's locked write. False with *error set when a text cannot
// be stored or the file cannot be written.
bool createAccountRecord(AccountStore& users, const std::string& name, const std::string& password,
                         const std::string& homeDir,
                         const std::optional<PermissionString>& homeDirPerm,
                         const std::string& group, const std::string& realName,
                         const std::string& email, std::string* error = nullptr);

}  // namespace accounts
