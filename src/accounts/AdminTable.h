// admins.dat (one section per administrator: "pass" and "irc") and the in-memory list the
// administrators page shows and the IRC administration bot checks. Loop thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/IniFile.h"

namespace accounts {

struct AdminRow {
    std::string name;
    std::string password;
    bool irc = false;  // may use the IRC administration bot

    const char* ircText() const { return irc ? "Yes" : "No"; }
    bool operator==(const AdminRow&) const = default;
};

// Image index the administrator list shows.
inline constexpr int kAdminIcon = 5;

class AdminTable {
public:
    // Clears the table and adds one row per section of admins.dat, in file order.
    void load(const std::string& adminsPath);

    const std::vector<AdminRow>& rows() const { return rows_; }
    size_t size() const { return rows_.size(); }
    // Exact name, letter case included: the IRC login lookup.
    const AdminRow* find(const std::string& name) const;
    int indexOf(const std::string& name) const;        // exact; -1 when absent
    int indexOfNoCase(const std::string& name) const;  // duplicate checks

    // Names differing only in letter case name one section, so they count as duplicates.
    bool add(AdminRow row);                // false when the name exists in any letter case
    bool remove(const std::string& name);  // exact
    // Replaces the row named `previousName` (exact); false when absent or when `row.name`
    // belongs to another row in any letter case.
    bool update(const std::string& previousName, AdminRow row);

private:
    std::vector<AdminRow> rows_;
};

// Writes "pass" and "irc" of one administrator; when `previousName` names another section (not
// merely another letter case) that section is removed, a change of letter case renames in
// place. False when a text cannot be stored.
bool writeAdmin(platform::IniFile& admins, const AdminRow& admin,
                const std::string& previousName = {});

}  // namespace accounts
