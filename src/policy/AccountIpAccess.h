// Each account's own IP access rules in users.dat: the check the login policy makes, and the
// account editor's list of them (AccountIpList), written through the AccountStore. Owns no file.
// Loop thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "accounts/AccountStore.h"
#include "platform/IniFile.h"
#include "policy/BanTable.h"
#include "policy/IpAccessTable.h"

namespace policy {

// "UsersIP" turns the rules on, "block" picks the block-all mode (only the listed addresses,
// blockip0..., are admitted), otherwise the listed addresses of allowip0... are refused. Both
// lists stay in the file; only the current mode's is consulted and shown.
// Decides on the keys of `users` as they are now; the caller hands in a file read afresh (or a
// copy known to match the disk).
bool accountIpRefused(const platform::IniFile& users, const std::string& address,
                      const std::string& account);
// Reads users.dat at this call.
bool accountIpRefused(const std::string& usersPath, const std::string& address,
                      const std::string& account);

// The account editor's IP list: the rows of the account's current mode, and the entry dialog's
// add, edit and remove, each written to users.dat at once. An account without a section in the
// file yet gets no writes (they would create an account without a password); its rows are then
// the editor's to save.
class AccountIpList {
public:
    // The store must outlive the list.
    AccountIpList(accounts::AccountStore& users, std::string account, bool blockMode);

    const std::string& account() const { return account_; }
    bool blockMode() const { return blockMode_; }
    // The editor switched mode: the rows come from the newly chosen mode's keys.
    void setMode(bool blockMode);
    void reload();

    const std::vector<IpAccessRow>& rows() const { return rows_; }
    size_t size() const { return rows_.size(); }

    // Entry dialog Okay from "Add": a valid address not already in the list, appended as
    // entry n where n is the stored count, and the count set to n + 1.
    Refusal add(const std::string& ip, const std::string& comment);
    // Entry dialog Okay from "Edit": a valid address; the whole list is rewritten from the rows.
    Refusal edit(size_t index, const std::string& ip, const std::string& comment);
    // Deletes the row and rewrites the list from the rows.
    void remove(size_t index);

    // Block mode shows each address as the edited list is written.
    std::function<void(const std::string& text)> ShowMessage;
    std::function<void(const std::string& message)> OnWriteError;
    std::function<void()> OnChanged;

private:
    accounts::AccountStore& users_;
    std::string account_;
    bool blockMode_;
    std::vector<IpAccessRow> rows_;

    const char* countKey() const;
    const char* ipKey() const;
    const char* descKey() const;
    bool rewrite(bool showAddresses);
    // Applies change to the account's section under the file's lock; a missing section is
    // left alone. Failures go to OnWriteError; true when written.
    bool write(const platform::IniChange& change, const std::string& unstorable);
    void changed();
};

}  // namespace policy
