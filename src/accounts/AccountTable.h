// The in-memory account list the accounts page shows and login authenticates against: one row
// per users.dat section in file order. Owned by the owner; loop thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/IniFile.h"

namespace accounts {

struct AccountRow {
    std::string name;  // the section name, letter case kept
    std::string password;
    std::string group;
    std::string homeDir;
    std::string enable;  // the raw "enable" value
    int64_t icon = 0;    // image index; 0 when the key is missing
    bool operator==(const AccountRow&) const = default;
};

class AccountTable {
public:
    // Clears the table and adds one row per section of users.dat.
    void load(const std::string& usersPath);
    void load(const platform::IniFile& users);
    void clear();

    const std::vector<AccountRow>& rows() const { return rows_; }
    size_t size() const { return rows_.size(); }

    // Exact name, letter case included: the login lookup.
    const AccountRow* find(const std::string& name) const;
    // For in-place updates of the other columns; change the name only through rename().
    AccountRow* find(const std::string& name);
    // Letter case ignored: duplicate checks.
    const AccountRow* findNoCase(const std::string& name) const;
    int indexOf(const std::string& name) const;  // exact; -1 when absent

    // Appends a row; a row whose name exists (any letter case) is replaced in place instead,
    // as the file holds one section for both.
    void add(AccountRow row);
    // Exact name; false when absent.
    bool remove(const std::string& name);
    // Renames the row (exact `from`); false when absent or when another row has `to` in any
    // letter case.
    bool rename(const std::string& from, const std::string& to);

private:
    std::vector<AccountRow> rows_;
    std::unordered_map<std::string, size_t> exact_;   // name -> row
    std::unordered_map<std::string, size_t> folded_;  // lower-cased name -> row

    void reindex();
    int foldedIndex(const std::string& name) const;
};

}  // namespace accounts
