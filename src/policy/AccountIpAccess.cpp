/*
 * Decides per account whether a client address is refused, and keeps an editable copy of that
 * account's allow or block list in step with the users file. The file holds each list as a count
 * key plus numbered address and description keys; readers trust at most as many entries as the
 * section has keys. accountIpRefused reads a file once; AccountIpList loads rows from the
 * AccountStore, changes them in memory, then writes through updateAccount and tells its owner
 * through OnChanged and OnWriteError.
 */
#include "policy/AccountIpAccess.h"

#include <algorithm>

#include "accounts/AccountFiles.h"
#include "policy/IpAddress.h"

namespace policy {

namespace {

namespace key = accounts::key;

// The stored count, bounded by the section's size so a damaged count cannot run away.
int64_t storedCount(const platform::IniFile& ini, const std::string& section, const char* name) {
    // A missing count reads as the default 0; a count above the section's key count is cut down to
    // it, and a negative one to 0.
    const int64_t count = ini.readInteger(section, name, 0);
    return std::clamp<int64_t>(count, 0, static_cast<int64_t>(ini.keyCount(section)));
}

bool listHolds(const platform::IniFile& ini, const std::string& section, const char* countKey,
               const char* ipKey, const std::string& address) {
    const int64_t count = storedCount(ini, section, countKey);
    for (int64_t i = 0; i < count; ++i) {
        // A numbered key that is absent is skipped rather than ending the search.
        const std::string* ip = ini.findValue(section, ipKey + std::to_string(i));
        if (ip && sameAddress(*ip, address))
            return true;
    }
    return false;
}

}  // namespace

bool accountIpRefused(const platform::IniFile& users, const std::string& address,
                      const std::string& account) {
    // Checking is off unless the account turns it on, so no list is read then.
    if (!users.readBool(account, key::kUsersIp, false))
        return false;
    if (users.readBool(account, key::kBlock, false))
        return !listHolds(users, account, key::kUsersIpBlock, key::kBlockIp, address);
    return listHolds(users, account, key::kUsersIpAllow, key::kAllowIp, address);
}

bool accountIpRefused(const std::string& usersPath, const std::string& address,
                      const std::string& account) {
    // Reads the file afresh for a single check; nothing is cached between calls.
    return accountIpRefused(platform::IniFile(usersPath), address, account);
}

AccountIpList::AccountIpList(accounts::AccountStore& users, std::string account, bool blockMode)
    : users_(users), account_(std::move(account)), blockMode_(blockMode) {
    reload();
}

void AccountIpList::setMode(bool blockMode) {
    blockMode_ = blockMode;
    // The two lists use different keys, so switching mode reloads from the other set.
    reload();
}

void AccountIpList::reload() {
    const platform::IniFile& ini = users_.get();
    rows_.clear();
    const int64_t count = storedCount(ini, account_, countKey());
    const char* mark = blockMode_ ? "Allow" : "Block";
    for (int64_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        rows_.push_back({ini.readString(account_, ipKey() + n, ""), mark,
                         ini.readString(account_, descKey() + n, "")});
    }
    changed();
}

Refusal AccountIpList::add(const std::string& ip, const std::string& comment) {
    // The address is checked before anything changes, so a refusal leaves rows and file alone.
    if (!isValidIpAddress(ip))
        return ip + " is not a valid IP address";
    for (const auto& row : rows_) {
        if (sameAddress(row.ip, ip))
            return "IP address already exists";
    }
    rows_.push_back({ip, blockMode_ ? "Allow" : "Block", comment});
    // Appended after what the file holds now, which another writer may have changed.
    write(
        [&](platform::IniFile& ini) {
            const int64_t n = storedCount(ini, account_, countKey());
            const std::string i = std::to_string(n);
            return ini.writeString(account_, ipKey() + i, ip) &&
                   ini.writeString(account_, descKey() + i, comment) &&
                   ini.writeInteger(account_, countKey(), n + 1);
        },
        "the comment cannot be stored");
    changed();
    return std::nullopt;
}

Refusal AccountIpList::edit(size_t index, const std::string& ip, const std::string& comment) {
    if (!isValidIpAddress(ip))
        return ip + " is not a valid IP address";
    if (index >= rows_.size())
        return std::nullopt;
    rows_[index].ip = ip;
    rows_[index].notes = comment;
    rewrite(blockMode_);
    changed();
    return std::nullopt;
}

void AccountIpList::remove(size_t index) {
    if (index >= rows_.size())
        return;
    // Later rows move down one place; rewrite then renumbers them all in the file.
    rows_.erase(rows_.begin() + static_cast<ptrdiff_t>(index));
    rewrite(false);
    changed();
}

const char* AccountIpList::countKey() const {
    return blockMode_ ? key::kUsersIpBlock : key::kUsersIpAllow;
}

const char* AccountIpList::ipKey() const {
    return blockMode_ ? key::kBlockIp : key::kAllowIp;
}

const char* AccountIpList::descKey() const {
    return blockMode_ ? key::kBlockIpDesc : key::kAllowIpDesc;
}

// Rewrites the whole list from rows_: the count first, then every numbered pair, then deletes
// leftover numbers up to the old count; the first failed write stops the rest.
bool AccountIpList::rewrite(bool showAddresses) {
    bool stored = true;
    const bool done = write(
        [&](platform::IniFile& ini) {
            // The old count is read before the new one is stored, so the keys to delete are known.
            const int64_t old = storedCount(ini, account_, countKey());
            stored = ini.writeInteger(account_, countKey(), static_cast<int64_t>(rows_.size()));
            for (size_t i = 0; i < rows_.size() && stored; ++i) {
                const std::string n = std::to_string(i);
                stored = ini.writeString(account_, ipKey() + n, rows_[i].ip) &&
                         ini.writeString(account_, descKey() + n, rows_[i].notes);
            }
            // Entries beyond the new count are ignored on reading; drop them so the file says
            // the same.
            for (int64_t i = static_cast<int64_t>(rows_.size()); stored && i < old; ++i) {
                ini.deleteKey(account_, ipKey() + std::to_string(i));
                ini.deleteKey(account_, descKey() + std::to_string(i));
            }
            return stored;
        },
        "a comment cannot be stored");
    // Shown once the file is written: a message must not keep the file locked.
    if (done && showAddresses && ShowMessage) {
        for (const auto& row : rows_)
            ShowMessage(row.ip);
    }
    return stored;
}

// Passes change to updateAccount; a Refused outcome is reported with the caller's own wording, a
// Failed one with the store's error, and the result is whether the store reports it done.
bool AccountIpList::write(const platform::IniChange& change, const std::string& unstorable) {
    const auto result = users_.updateAccount(account_, change);
    std::string problem;
    if (result.outcome == accounts::AccountStore::AccountOutcome::Refused)
        problem = unstorable;
    else if (result.outcome == accounts::AccountStore::AccountOutcome::Failed)
        problem = result.error;
    if (!problem.empty() && OnWriteError)
        OnWriteError("Couldn't write " + users_.path() + ": " + problem);
    return result.done();
}

void AccountIpList::changed() {
    // OnChanged is optional; an unset handler makes this a no-op.
    if (OnChanged)
        OnChanged();
}

}  // namespace policy
