/*
 * Reads and writes single group records in groups.dat and keeps the list of group names that the
 * groups page shows. readGroup and writeGroup work on an INI file the caller holds, while
 * GroupTable only tracks names, loaded from the file's section list. add and rename refuse names
 * that equal another apart from letter case. remove and indexOf are exact.
 */
#include "accounts/GroupTable.h"

#include <algorithm>

#include "accounts/AccountFiles.h"
#include "platform/AsciiText.h"

namespace accounts {

GroupRecord readGroup(const platform::IniFile& groups, const std::string& name) {
    GroupRecord g;
    // An existing section's name is taken through sectionName; a missing one keeps the argument as
    // given.
    g.name = groups.sectionExists(name) ? groups.sectionName(name) : name;
    g.date = groups.readString(name, key::kDate, "");
    g.dirs = readDirEntries(groups, name);
    return g;
}

bool writeGroup(platform::IniFile& groups, const GroupRecord& g) {
    if (isNoGroup(g.name))
        return false;
    // Every text is checked before any write, so a refused record leaves the file untouched.
    if (g.date.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        return false;
    for (const DirEntry& e : g.dirs) {
        for (const std::string* s : {&e.dir, &e.perm}) {
            if (s->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
                return false;
        }
    }
    return groups.writeString(g.name, key::kDate, g.date) &&
           writeDirEntries(groups, g.name, g.dirs);
}

void GroupTable::load(const std::string& groupsPath) {
    names_ = platform::IniFile(groupsPath).sections();
}

int GroupTable::indexOf(const std::string& name) const {
    auto it = std::find(names_.begin(), names_.end(), name);
    return it == names_.end() ? -1 : static_cast<int>(it - names_.begin());
}

int GroupTable::indexOfNoCase(const std::string& name) const {
    for (size_t i = 0; i < names_.size(); ++i) {
        if (platform::equalsNoCase(names_[i], name))
            return static_cast<int>(i);
    }
    return -1;
}

bool GroupTable::add(const std::string& name) {
    if (indexOfNoCase(name) >= 0)
        return false;
    names_.push_back(name);
    return true;
}

bool GroupTable::remove(const std::string& name) {
    int i = indexOf(name);
    if (i < 0)
        return false;
    names_.erase(names_.begin() + i);
    return true;
}

bool GroupTable::rename(const std::string& from, const std::string& to) {
    int i = indexOf(from);
    if (i < 0)
        return false;
    int other = indexOfNoCase(to);
    // other == i lets a row change only its letter case, e.g. "staff" to "Staff".
    if (other >= 0 && other != i)
        return false;
    names_[static_cast<size_t>(i)] = to;
    return true;
}

std::vector<std::string> GroupTable::choiceList() const {
    std::vector<std::string> out = names_;
    // The empty string is the no-group choice and is always last, after every loaded name.
    out.emplace_back();
    return out;
}

}  // namespace accounts
