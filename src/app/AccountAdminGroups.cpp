// The groups and administrators the window and the command line change: groups.dat and
// admins.dat through one locked read-change-write each.
#include <string>

#include "app/AccountAdmin.h"
#include "platform/AsciiText.h"
#include "platform/DataFile.h"
#include "platform/TimeText.h"

namespace app {

// --- Groups ---

namespace {

// Options for every groups.dat update in this file; only newFileMode is set, taken from the
// accounts layer's constant, so each write path here agrees on it.
platform::UpdateOptions groupsFileOptions() {
    platform::UpdateOptions o;
    o.newFileMode = accounts::kGroupsFileMode;
    return o;
}

// Same for admins.dat: each administrator update passes these, with the mode from
// accounts::kAdminsFileMode.
platform::UpdateOptions adminsFileOptions() {
    platform::UpdateOptions o;
    o.newFileMode = accounts::kAdminsFileMode;
    return o;
}

}  // namespace

// An empty name or a no-group name is refused with an empty message, so the window shows nothing
// and the command line prints nothing. A name that breaks the account-name rule, or matches a
// loaded group in any letter case, is refused before the file is touched.
AdminOutcome AccountAdmin::newGroup(const std::string& name) {
    if (name.empty() || accounts::isNoGroup(name))
        return refused("");
    if (const auto problem = accounts::checkAccountName(name);
        problem != accounts::NameProblem::None)
        return refused("Group name refused: " + accounts::ruleText(problem), Field::Name);
    if (groups_.indexOfNoCase(name) >= 0)
        return refused(kGroupNameExists, Field::Name);
    // Set inside the locked update, so a group another writer added after the table was loaded is
    // still caught.
    bool taken = false;
    const auto result = platform::updateIniFile(
        files_.groups,
        [&](platform::IniFile& groups) {
            taken = groups.sectionExists(name);
            // Returning false leaves groups.dat unwritten; the new section holds only its creation
            // date, today's, in dateText form.
            return !taken && groups.writeString(name, accounts::key::kDate,
                                                platform::dateText(std::time(nullptr)));
        },
        groupsFileOptions());
    // Checked before the result, because a taken name also leaves the file unwritten. The table is
    // reloaded so the window shows the group the other writer added.
    if (taken) {
        groups_.load(files_.groups);
        desktop_.tableChanged(Table::Groups);
        return refused(kGroupNameExists, Field::Name);
    }
    // The callback declined only when the name was taken, so anything short of an actual write is
    // reported through failed.
    if (!result.written())
        return failed(result);
    groups_.add(name);
    desktop_.tableChanged(Table::Groups);
    return {true, "Group " + name + " added"};
}

// An identical name is done with no message. A change of letter case alone ("Staff" to "staff")
// goes ahead: indexOfNoCase then finds the group itself, which the check on `other` allows.
AdminOutcome AccountAdmin::renameGroup(const std::string& previousName, const std::string& name) {
    if (name == previousName)
        return {true, ""};
    if (groups_.indexOf(previousName) < 0)
        return refused("Group " + previousName + " doesn't exist");
    // Unlike newGroup, a blank or no-group target gets a message, since the owner asked for a
    // rename that cannot be kept.
    if (name.empty() || accounts::isNoGroup(name))
        return refused("Group name refused: \"" + name + "\" means no group", Field::Name);
    if (const auto problem = accounts::checkAccountName(name);
        problem != accounts::NameProblem::None)
        return refused("Group name refused: " + accounts::ruleText(problem), Field::Name);
    const int other = groups_.indexOfNoCase(name);
    if (other >= 0 && other != groups_.indexOf(previousName))
        return refused(kGroupExists, Field::Name);
    bool taken = false;
    // Runs one rename under the groups.dat lock. A source section that is gone writes nothing. A
    // refused renameSection sets taken, which means the target already stands in the file.
    auto renameIn = [&](const std::string& from, const std::string& to) {
        return platform::updateIniFile(
            files_.groups,
            [&](platform::IniFile& groups) {
                if (!groups.sectionExists(from))
                    return false;
                taken = !groups.renameSection(from, to);
                return !taken;
            },
            groupsFileOptions());
    };
    const auto result = renameIn(previousName, name);
    if (taken)
        return refused(kGroupExists, Field::Name);
    if (!result.ok())
        return failed(result);
    // Returning false when no member moved leaves users.dat unwritten.
    const auto members = users_.update([&](platform::IniFile& users) {
        return !accounts::moveGroupMembers(users, previousName, name).empty();
    });
    if (!members.ok()) {
        renameIn(name, previousName);  // members still name the old group: keep it
        return failed(members);
    }
    // The in-memory tables follow only after both files are written. Rows are matched in any
    // letter case and reached through find, because rows() gives them read-only.
    groups_.rename(previousName, name);
    for (const accounts::AccountRow& row : accounts_.rows())
        if (platform::equalsNoCase(row.group, previousName))
            accounts_.find(row.name)->group = name;
    desktop_.tableChanged(Table::Groups);
    desktop_.tableChanged(Table::Accounts);
    return {true, "Group " + previousName + " renamed to " + name};
}

// Members are moved to no group before the section is erased, so a failure in users.dat leaves the
// group and its members as they were.
AdminOutcome AccountAdmin::deleteGroup(const std::string& name) {
    if (groups_.indexOf(name) < 0)
        return refused("Group " + name + " doesn't exist");
    const auto members = users_.update([&](platform::IniFile& users) {
        return !accounts::moveGroupMembers(users, name, "").empty();
    });
    if (!members.ok())
        return failed(members);
    const auto result = platform::updateIniFile(
        files_.groups,
        [&](platform::IniFile& groups) {
            // The section may have gone since the table was loaded; returning false then writes
            // nothing.
            if (!groups.sectionExists(name))
                return false;
            groups.eraseSection(name);
            return true;
        },
        groupsFileOptions());
    if (!result.ok())
        return failed(result);
    groups_.remove(name);
    for (const accounts::AccountRow& row : accounts_.rows())
        if (platform::equalsNoCase(row.group, name))
            accounts_.find(row.name)->group.clear();
    desktop_.tableChanged(Table::Groups);
    desktop_.tableChanged(Table::Accounts);
    return {true, "Group " + name + " deleted"};
}

// The group's entries are written under the lock only when its section is present at that moment.
AdminOutcome AccountAdmin::setGroupDirs(const std::string& name,
                                        const std::vector<accounts::DirEntry>& dirs) {
    bool missing = false;
    const auto result = platform::updateIniFile(
        files_.groups,
        [&](platform::IniFile& groups) {
            missing = !groups.sectionExists(name);
            return !missing && accounts::writeDirEntries(groups, name, dirs);
        },
        groupsFileOptions());
    if (missing)
        return refused("Group " + name + " doesn't exist");
    // For a present section, an unchanged file is taken as writeDirEntries declining the entries,
    // reported as a line break in an entry. Any other outcome short of ok goes to failed.
    if (!result.ok())
        return result.outcome == platform::UpdateResult::Outcome::Unchanged
                   ? refused("The entry contains a line break")
                   : failed(result);
    return {true, ""};
}

// --- Administrators ---

AdminOutcome AccountAdmin::saveAdmin(const std::string& previousName,
                                     const accounts::AdminRow& admin) {
    // Checks in order: blank name, blank password, the account-name rule, then the new-password
    // rule. A password that had to be trimmed is refused rather than stored trimmed.
    if (admin.name.empty())
        return refused(kAdminNameBlank, Field::Name);
    if (admin.password.empty())
        return refused(kAdminPasswordBlank, Field::Password);
    if (const auto problem = accounts::checkAccountName(admin.name);
        problem != accounts::NameProblem::None)
        return refused("Admin name refused: " + accounts::ruleText(problem), Field::Name);
    const auto checked = accounts::checkNewPassword(admin.password);
    if (checked.problem != accounts::NewPassword::Problem::None || checked.trimmed)
        return refused(
            "Password refused: " + (checked.trimmed ? std::string("it begins or ends with a blank")
                                                    : accounts::ruleText(checked.problem)),
            Field::Password);
    // An empty previousName means a new administrator; otherwise the named one must still be in
    // the table.
    const bool isNew = previousName.empty();
    if (!isNew && admins_.indexOf(previousName) < 0)
        return refused("Admin " + previousName + " doesn't exist");
    // A match in any letter case is refused unless it is the administrator being edited, so "Root"
    // may become "root".
    const int other = admins_.indexOfNoCase(admin.name);
    if (other >= 0 && (isNew || other != admins_.indexOf(previousName)))
        return refused(kAdminExists, Field::Name);
    bool taken = false;
    const auto result = platform::updateIniFile(
        files_.admins,
        [&](platform::IniFile& admins) {
            // The same test under the lock: a section with the new name counts as taken unless it
            // is the edited administrator's own, compared in any letter case.
            taken = admins.sectionExists(admin.name) &&
                    (isNew || !platform::equalsNoCase(admin.name, previousName));
            return !taken && accounts::writeAdmin(admins, admin, previousName);
        },
        adminsFileOptions());
    if (taken)
        return refused(kAdminExists, Field::Name);
    if (!result.ok())
        return failed(result);
    // The table row is added, or replaced under previousName, only after the file was written.
    accounts::AdminRow row = admin;
    if (isNew)
        admins_.add(std::move(row));
    else
        admins_.update(previousName, std::move(row));
    desktop_.tableChanged(Table::Admins);
    return {true, isNew ? "Admin " + admin.name + " added" : "Admin " + admin.name + " changed"};
}

// Checked against the table first; under the lock, a section already gone writes nothing.
AdminOutcome AccountAdmin::deleteAdmin(const std::string& name) {
    if (admins_.indexOf(name) < 0)
        return refused("Admin " + name + " doesn't exist");
    const auto result = platform::updateIniFile(
        files_.admins,
        [&](platform::IniFile& admins) {
            if (!admins.sectionExists(name))
                return false;
            admins.eraseSection(name);
            return true;
        },
        adminsFileOptions());
    if (!result.ok())
        return failed(result);
    admins_.remove(name);
    desktop_.tableChanged(Table::Admins);
    return {true, "Admin " + name + " deleted"};
}

}  // namespace app
