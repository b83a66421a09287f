/*
 * Keeps rows_ in file order with two indexes into it: exact_ by the name as written and folded_ by
 * its lower-cased form. Every mutator must leave both maps pointing at the right positions. add
 * and rename patch them in place, while remove, which shifts later rows, and load rebuild both
 * through reindex.
 */
#include "accounts/AccountTable.h"

#include "accounts/AccountFiles.h"
#include "platform/AsciiText.h"
#include "platform/IniFile.h"

namespace accounts {

void AccountTable::load(const std::string& usersPath) {
    load(platform::IniFile(usersPath));
}

void AccountTable::load(const platform::IniFile& users) {
    clear();
    std::vector<std::string> names = users.sections();
    rows_.reserve(names.size());
    for (std::string& name : names) {
        AccountRow row;
        row.password = users.readString(name, key::kPassword, "");
        row.group = users.readString(name, key::kGroup, "");
        row.homeDir = users.readString(name, key::kHomeDir, "");
        row.enable = users.readString(name, key::kEnable, "");
        row.icon = users.readInteger(name, key::kIcon, 0);
        // The name is moved only after the reads that use it as the section name.
        row.name = std::move(name);
        rows_.push_back(std::move(row));
    }
    reindex();
}

void AccountTable::clear() {
    rows_.clear();
    exact_.clear();
    folded_.clear();
}

const AccountRow* AccountTable::find(const std::string& name) const {
    auto it = exact_.find(name);
    return it == exact_.end() ? nullptr : &rows_[it->second];
}

AccountRow* AccountTable::find(const std::string& name) {
    auto it = exact_.find(name);
    return it == exact_.end() ? nullptr : &rows_[it->second];
}

const AccountRow* AccountTable::findNoCase(const std::string& name) const {
    int i = foldedIndex(name);
    return i < 0 ? nullptr : &rows_[static_cast<size_t>(i)];
}

int AccountTable::indexOf(const std::string& name) const {
    auto it = exact_.find(name);
    return it == exact_.end() ? -1 : static_cast<int>(it->second);
}

int AccountTable::foldedIndex(const std::string& name) const {
    auto it = folded_.find(platform::asciiLowered(name));
    return it == folded_.end() ? -1 : static_cast<int>(it->second);
}

void AccountTable::add(AccountRow row) {
    int i = foldedIndex(row.name);
    if (i >= 0) {
        // The lower-cased key and the position stay the same, but the exact name may differ in
        // letter case: adding "BOB" over "Bob" drops "Bob" from exact_ and maps "BOB" to the same
        // row.
        exact_.erase(rows_[static_cast<size_t>(i)].name);
        rows_[static_cast<size_t>(i)] = std::move(row);
        exact_[rows_[static_cast<size_t>(i)].name] = static_cast<size_t>(i);
        return;
    }
    rows_.push_back(std::move(row));
    exact_[rows_.back().name] = rows_.size() - 1;
    folded_[platform::asciiLowered(rows_.back().name)] = rows_.size() - 1;
}

bool AccountTable::remove(const std::string& name) {
    int i = indexOf(name);
    if (i < 0)
        return false;
    // Erasing shifts every later row down by one, so both maps are rebuilt.
    rows_.erase(rows_.begin() + i);
    reindex();
    return true;
}

bool AccountTable::rename(const std::string& from, const std::string& to) {
    int i = indexOf(from);
    if (i < 0)
        return false;
    int other = foldedIndex(to);
    // other == i allows a change of letter case alone, such as "bob" to "Bob".
    if (other >= 0 && other != i)
        return false;
    AccountRow& row = rows_[static_cast<size_t>(i)];
    exact_.erase(row.name);
    folded_.erase(platform::asciiLowered(row.name));
    row.name = to;
    exact_[row.name] = static_cast<size_t>(i);
    folded_[platform::asciiLowered(row.name)] = static_cast<size_t>(i);
    return true;
}

void AccountTable::reindex() {
    exact_.clear();
    folded_.clear();
    exact_.reserve(rows_.size());
    folded_.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
        // emplace keeps the first entry, so when two sections differ only in letter case, folded_
        // points to the earlier one, while exact_ has both.
        exact_.emplace(rows_[i].name, i);
        folded_.emplace(platform::asciiLowered(rows_[i].name), i);
    }
}

}  // namespace accounts
