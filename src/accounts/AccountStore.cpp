/*
 * Every change to users.dat goes through file_.update, whose callback first replays the pending
 * counter changes onto the file as just read and then runs the caller's change, so any write
 * carries the counters with it. addCounter folds each delta into one (add, floor) pair per
 * lower-cased account and counter. flushCounters decides when that pending map is written, using
 * the time since lastWriteMs_ and the earliest retry time retryAtMs_. A successful write empties
 * pending_ and clears the failure flag through written(); a failed counter write postpones the
 * next try and is reported once.
 */
#include "accounts/AccountStore.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "accounts/AccountFiles.h"
#include "platform/AsciiText.h"

namespace accounts {

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
// A floor of kMin never clamps, since no value lies below it, so it marks a change without a
// floor.
constexpr int64_t kNoFloor = kMin;

// Counters saturate instead of wrapping: a hand-edited huge value must not turn into credit.
int64_t addSat(int64_t a, int64_t b) {
    int64_t r;
    // On overflow the sign of b gives the direction: kMax - 5 plus 10 gives kMax, and kMin + 5
    // minus 10 gives kMin.
    return __builtin_add_overflow(a, b, &r) ? (b > 0 ? kMax : kMin) : r;
}

const char* keyOf(Counter c) {
    switch (c) {
        case Counter::TotalDown:
            return key::kTotalDown;
        case Counter::TotalUpload:
            return key::kTotalUpload;
        case Counter::RatioBytesAllowed:
            return key::kRatioBytesAllowed;
        case Counter::RatioFilesAllowed:
            return key::kRatioFilesAllowed;
        case Counter::RatioFilesUp:
            return key::kRatioFilesUp;
        case Counter::QuotaCurrent:
            return key::kQuotaCurrent;
    }
    // Reached only for a value outside the enumerators.
    return "";
}

int64_t readCounter(const platform::IniFile& users, const std::string& account, Counter c) {
    // Quota_current is stored as text, so it is read as a string and parsed; text that is not a
    // whole integer reads as 0.
    if (c == Counter::QuotaCurrent)
        return quotaValue(users.readString(account, key::kQuotaCurrent, "0"));
    return users.readInteger(account, keyOf(c), 0);
}

// Adds with saturation, then clamps at the floor: value 5, add -8, floor 0 gives -3, clamped to 0.
int64_t applied(int64_t value, int64_t add, int64_t floor) {
    const int64_t v = addSat(value, add);
    return v < floor ? floor : v;
}

}  // namespace

int64_t quotaValue(const std::string& text) {
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must parse: "12kb", " 12" and "" all give 0, as does a number out of range;
    // "-5" gives -5.
    return ec == std::errc() && end == text.data() + text.size() ? v : 0;
}

// Both times start at kMin / 2, so the first counter write is due at once and is not held back by
// a retry time; halving keeps now() minus them from overflowing.
AccountStore::AccountStore(std::string usersPath, AccountStoreOptions options)
    : file_(std::move(usersPath), options.file),
      options_(std::move(options)),
      lastWriteMs_(kMin / 2),
      retryAtMs_(kMin / 2) {}

int64_t AccountStore::now() const {
    return (options_.clock ? *options_.clock : platform::systemClock()).monotonicMs();
}

platform::UpdateResult AccountStore::update(const platform::IniChange& change) {
    // A change that writes nothing leaves the counters pending too.
    const platform::UpdateResult result = file_.update([&](platform::IniFile& users) {
        // This runs under the lock before the change, so the change sees the counters too; when
        // change returns false nothing is written and written() is not called, so they stay
        // pending.
        applyPending(users);
        return change(users);
    });
    if (result.written())
        written();
    return result;
}

AccountStore::AccountResult AccountStore::updateAccount(const std::string& name,
                                                        const platform::IniChange& change) {
    AccountOutcome outcome = AccountOutcome::Done;
    // outcome is set inside the callback; a false return there is not a file error, so ok() still
    // holds and the captured outcome is what gets reported.
    const platform::UpdateResult result = update([&](platform::IniFile& users) {
        if (!users.sectionExists(name)) {
            outcome = AccountOutcome::NoSuchAccount;
            return false;
        }
        if (!change(users)) {
            outcome = AccountOutcome::Refused;
            return false;
        }
        return true;
    });
    // Only a failure to read or write the file gives Failed.
    if (!result.ok())
        return {AccountOutcome::Failed, result.error};
    return {outcome, {}};
}

// pending_ keys are lower-cased, and sections are matched without letter case; the result tells
// flushCounters' update whether there is anything to write.
bool AccountStore::applyPending(platform::IniFile& users) const {
    bool any = false;
    for (const auto& [account, changes] : pending_) {
        // A counter must not bring back an account that was deleted meanwhile.
        if (!users.sectionExists(account))
            continue;
        any = true;
        for (const auto& [counter, change] : changes) {
            const int64_t value =
                applied(readCounter(users, account, counter), change.add, change.floor);
            // Quota_current keeps its stored form as text; the other counters are written as
            // integers.
            if (counter == Counter::QuotaCurrent)
                users.writeString(account, keyOf(counter), std::to_string(value));
            else
                users.writeInteger(account, keyOf(counter), value);
        }
    }
    return any;
}

void AccountStore::written() {
    pending_.clear();
    lastWriteMs_ = now();
    // Resetting failing_ lets the next run of failures be reported again.
    failing_ = false;
}

int64_t AccountStore::counter(const std::string& account, Counter counter) {
    const int64_t stored = readCounter(get(), account, counter);
    const auto it = pending_.find(platform::asciiLowered(account));
    if (it == pending_.end())
        return stored;
    const auto change = it->second.find(counter);
    // Same arithmetic the write will do: stored 100 with pending add 20 and no floor reads as 120.
    return change == it->second.end() ? stored
                                      : applied(stored, change->second.add, change->second.floor);
}

void AccountStore::addCounter(const std::string& account, Counter counter, int64_t delta) {
    const int64_t floor = counter == Counter::QuotaCurrent ? 0 : kNoFloor;
    // A new entry starts as the identity (add 0, no floor).
    Change& c = pending_[platform::asciiLowered(account)]
                    .try_emplace(counter, Change{0, kNoFloor})
                    .first->second;
    // (add, floor) then (delta, floor2) is one step of (add + delta, max(floor + delta, floor2)).
    const int64_t carried = c.floor == kNoFloor ? kNoFloor : addSat(c.floor, delta);
    c.add = addSat(c.add, delta);
    c.floor = std::max(floor, carried);
    flushCounters(Flush::Due);
}

bool AccountStore::flushCounters(Flush when) {
    if (pending_.empty())
        return true;
    const int64_t at = now();
    // Due returns true when too early, since waiting for the next tick is not a failure.
    if (when == Flush::Due && at - lastWriteMs_ < options_.counterIntervalMs)
        return true;  // the next tick writes them
    // Due and Now both respect the retry time; Final ignores it and the interval.
    if (when != Flush::Final && at < retryAtMs_)
        return false;
    const platform::UpdateResult result =
        file_.update([&](platform::IniFile& users) { return applyPending(users); },
                     when == Flush::Final ? -1 : options_.counterLockTimeoutMs);
    if (result.ok()) {
        written();
        return true;
    }
    // Retries wait at least a second even when the interval is 0.
    retryAtMs_ = at + std::max<int64_t>(options_.counterIntervalMs, 1000);
    reportFailure(result.error);
    return false;
}

void AccountStore::reportFailure(const std::string& error) {
    if (failing_)
        return;
    failing_ = true;
    if (onError)
        onError("Could not save " + path() + ": " + error);
}

bool createAccountRecord(AccountStore& users, const std::string& name, const std::string& password,
                         const std::string& homeDir,
                         const std::optional<PermissionString>& homeDirPerm,
                         const std::string& group, const std::string& realName,
                         const std::string& email, std::string* error) {
    const NewAccountRecord record{name, password, homeDir, homeDirPerm, group, realName, email};
    bool storable = true;
    const platform::UpdateResult r = users.update([&](platform::IniFile& ini) {
        // storable records whether the text could be stored, so the error below can tell that case
        // from a file failure.
        storable = writeNewAccount(ini, record);
        return storable;
    });
    if (r.written())
        return true;
    if (error)
        *error = storable ? r.error : "The account contains a line break or an invalid name";
    return false;
}

}  // namespace accounts
