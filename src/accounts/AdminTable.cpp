/*
 * Keeps the administrator list as a vector of rows loaded from admins.dat, and writes single
 * administrators back to an INI file. Lookups are linear scans. indexOf and find compare names
 * exactly, while add and update use the scan that ignores letter case, so the list never holds two
 * names that would share one section. Callers change rows here and call writeAdmin to carry the
 * change to the file.
 */
#include "accounts/AdminTable.h"

#include <algorithm>

#include "accounts/AccountFiles.h"
#include "platform/AsciiText.h"

namespace accounts {

void AdminTable::load(const std::string& adminsPath) {
    rows_.clear();
    platform::IniFile admins(adminsPath);
    for (std::string& name : admins.sections()) {
        AdminRow row;
        row.password = admins.readString(name, key::kPass, "");
        row.irc = admins.readBool(name, key::kIrc, false);
        // The name is moved only after both reads above, which still need it as the section key.
        row.name = std::move(name);
        rows_.push_back(std::move(row));
    }
}

const AdminRow* AdminTable::find(const std::string& name) const {
    int i = indexOf(name);
    // The pointer points into rows_, so add, remove or a later load can leave it dangling.
    return i < 0 ? nullptr : &rows_[static_cast<size_t>(i)];
}

int AdminTable::indexOf(const std::string& name) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

int AdminTable::indexOfNoCase(const std::string& name) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (platform::equalsNoCase(rows_[i].name, name))
            return static_cast<int>(i);
    }
    return -1;
}

bool AdminTable::add(AdminRow row) {
    if (indexOfNoCase(row.name) >= 0)
        return false;
    rows_.push_back(std::move(row));
    return true;
}

bool AdminTable::remove(const std::string& name) {
    int i = indexOf(name);
    if (i < 0)
        return false;
    rows_.erase(rows_.begin() + i);
    return true;
}

bool AdminTable::update(const std::string& previousName, AdminRow row) {
    int i = indexOf(previousName);
    if (i < 0)
        return false;
    int other = indexOfNoCase(row.name);
    // Matching the row being replaced is allowed, so "bob" may become "Bob".
    if (other >= 0 && other != i)
        return false;
    rows_[static_cast<size_t>(i)] = std::move(row);
    return true;
}

bool writeAdmin(platform::IniFile& admins, const AdminRow& admin, const std::string& previousName) {
    // A CR, LF or NUL in the password would break the line it is stored on, so nothing is written.
    if (admin.password.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        return false;
    }
    if (!previousName.empty() && previousName != admin.name && admins.sectionExists(previousName)) {
        if (platform::equalsNoCase(previousName, admin.name)) {
            if (!admins.renameSection(previousName, admin.name))
                return false;
        } else if (!admins.sectionExists(admin.name)) {
            if (!admins.renameSection(previousName, admin.name))
                return false;
        } else {
            // The target section already exists, so the old section goes and the target's pass and
            // irc are overwritten below.
            admins.eraseSection(previousName);
        }
    }
    return admins.writeString(admin.name, key::kPass, admin.password) &&
           admins.writeBool(admin.name, key::kIrc, admin.irc);
}

}  // namespace accounts
