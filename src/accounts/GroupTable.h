// groups.dat (one section per group: creation date and directory entries) and the in-memory
// group list the groups page shows. Owned by the owner; loop thread only.
#pragma once

#include <string>
#include <vector>

#include "accounts/AccountFiles.h"
#include "platform/IniFile.h"

namespace accounts {

struct GroupRecord {
    std::string name;
    std::string date;  // creation date text
    std::vector<DirEntry> dirs;
    bool operator==(const GroupRecord&) const = default;
};

GroupRecord readGroup(const platform::IniFile& groups, const std::string& name);
// Writes "date" and the directory entries; false when a text cannot be stored or the name is
// reserved ("none").
bool writeGroup(platform::IniFile& groups, const GroupRecord& group);

class GroupTable {
public:
    // Clears the table and adds one row per section of groups.dat, in file order.
    void load(const std::string& groupsPath);

    const std::vector<std::string>& names() const { return names_; }
    size_t size() const { return names_.size(); }
    // Exact name; -1 when absent.
    int indexOf(const std::string& name) const;
    // Letter case ignored; -1 when absent.
    int indexOfNoCase(const std::string& name) const;

    // Names differing only in letter case name one section, so they count as duplicates.
    // Appends unless the name exists in any letter case; false then.
    bool add(const std::string& name);
    bool remove(const std::string& name);  // exact
    // Exact `from`; false when absent or when another row has `to` in any letter case (a
    // change of letter case alone is allowed).
    bool rename(const std::string& from, const std::string& to);

    // The account editor's group choices: every group, then one empty entry for no group.
    std::vector<std::string> choiceList() const;

private:
    std::vector<std::string> names_;
};

}  // namespace accounts
