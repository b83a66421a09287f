/*
 * Carries out the account administration actions. Each action validates the typed values, asks the
 * owner through desktop_ where a choice is needed, and applies the change to the users file inside
 * users_.update or updateAccount. Only after a successful write does it mirror the change into the
 * account table and call tableChanged. The account editor works in three steps: openAccount
 * records a snapshot of the saved keys, writeAtOnce moves that snapshot along with the editor's
 * own immediate changes, and saveAccount compares it with the file before and again during the
 * write to detect other writers. Export writes one account or all of them to an export file, and
 * import copies accounts back in one write.
 */
#include "app/AccountAdmin.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include <ctime>

#include "accounts/AccountExport.h"
#include "config/Settings.h"
#include "platform/AsciiText.h"
#include "platform/DataFile.h"
#include "platform/DrivePath.h"
#include "platform/NormalPath.h"
#include "platform/TimeText.h"

namespace app {

namespace {

namespace fs = std::filesystem;

bool isDrivePath(const std::string& text) {
    // A letter followed by a colon, as in "C:" or "d:\pub", counts; nothing further is checked.
    return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

std::string withFinalBackslash(std::string path) {
    // An empty path becomes "\", "D:\pub" becomes "D:\pub\", and a path already ending in a
    // backslash is left alone.
    if (path.empty() || path.back() != '\\')
        path += '\\';
    return path;
}

bool directoryExists(const std::string& driveDir) {
    const auto posix = platform::posixFromDrive(driveDir);
    std::error_code ec;
    // A drive that maps to no POSIX path counts as missing.
    return posix && fs::is_directory(*posix, ec);
}

bool createDirectory(const std::string& driveDir) {
    const auto posix = platform::posixFromDrive(driveDir);
    std::error_code ec;
    // create_directories gives false for a directory that already exists, so the is_directory
    // check makes an existing one count as created.
    return posix && (fs::create_directories(*posix, ec) || fs::is_directory(*posix, ec));
}

}  // namespace

std::string homeDirFromTyped(const std::string& typed) {
    // Empty stays empty, so the caller's blank check refuses it.
    if (typed.empty())
        return typed;
    std::string posix = typed;
    if (isDrivePath(typed)) {
        const std::optional<std::string> mapped = platform::posixFromDrive(typed);
        if (!mapped)  // another drive: it does not exist, but is stored as typed
            return withFinalBackslash(platform::normalisePath(typed));
        posix = *mapped;
    }
    std::error_code ec;
    // A relative path is made absolute against the process's current directory; if that fails, the
    // path is used as typed.
    fs::path absolute = fs::absolute(posix, ec);
    if (ec)
        absolute = posix;
    posix = absolute.lexically_normal().string();
    // Trailing slashes are dropped except for a lone "/". For example, "/srv/ftp/../pub/"
    // normalises to "/srv/pub/" and ends as "/srv/pub" before it is converted to drive form and
    // given its final backslash.
    while (posix.size() > 1 && posix.back() == '/')
        posix.pop_back();
    return withFinalBackslash(platform::driveFromPosix(posix));
}

std::string createHomeQuestion(const std::string& homeDir) {
    return "Home directory: " + homeDir +
           " doesn't exist would you like to create it? (If no please choose a new directory)";
}

AccountAdmin::AccountAdmin(accounts::AccountTable& accounts, accounts::GroupTable& groups,
                           accounts::AdminTable& admins, accounts::AccountStore& users,
                           platform::DataFiles files, Desktop& desktop)
    : accounts_(accounts),
      groups_(groups),
      admins_(admins),
      users_(users),
      files_(std::move(files)),
      desktop_(desktop) {}

AdminOutcome AccountAdmin::failed(const platform::UpdateResult& result) const {
    // A write failure with no error text still gets a message.
    return refused(result.error.empty() ? "The file could not be written" : result.error);
}

std::optional<AdminOutcome> AccountAdmin::checkHomeDir(const std::string& homeDir, bool ask) {
    // The checks run in order: blank, existing, then, only when ask is set, the question and the
    // creation. nullopt means the directory is usable.
    if (homeDir.empty())
        return refused(kHomeDirBlank, Field::HomeDir);
    if (directoryExists(homeDir))
        return std::nullopt;
    if (!ask)
        return refused(kDirectoryMissing, Field::HomeDir);
    // A No gives a refusal with an empty text and the focus on the home directory field.
    if (!desktop_.confirm(createHomeQuestion(homeDir), false))
        return refused("", Field::HomeDir);
    if (!createDirectory(homeDir))
        return refused("Home directory: " + homeDir + " couldn't be created", Field::HomeDir);
    return std::nullopt;
}

std::optional<std::string> AccountAdmin::acceptablePassword(const std::string& typed,
                                                            bool blankAgreed,
                                                            AdminOutcome* refusal) {
    using Problem = accounts::NewPassword::Problem;
    const accounts::NewPassword checked = accounts::checkNewPassword(typed);
    // A control character or a too-long password is refused without a question. Only a blank
    // password is asked about, and blankAgreed skips that question.
    if (checked.problem == Problem::ControlByte) {
        *refusal = refused("The password contains a control character");
        return std::nullopt;
    }
    if (checked.problem == Problem::TooLong) {
        *refusal = refused("The password is too long");
        return std::nullopt;
    }
    if (checked.problem == Problem::Blank && !blankAgreed &&
        !desktop_.confirm("Are you sure you want to leave the password blank", false)) {
        *refusal = refused("");
        return std::nullopt;
    }
    // The stored password is the text checkNewPassword gives back, and refusal is written only
    // when nullopt is returned.
    return checked.password;
}

AdminOutcome AccountAdmin::newAccount(const NewAccount& a, Existing existing) {
    if (a.name.empty())
        return refused("Username can't be blank");
    if (const auto problem = accounts::checkAccountName(a.name);
        problem != accounts::NameProblem::None)
        return refused("Username refused: " + accounts::ruleText(problem));
    if (a.homeDir.empty())
        return refused("Home directory can't be blank");
    if (!a.group.empty() && groups_.indexOf(a.group) < 0)
        return refused("Group " + a.group + " doesn't exist");
    // The home directory question, and the creation, come before the password and existing-account
    // checks.
    if (!directoryExists(a.homeDir)) {
        if (!desktop_.confirm(createHomeQuestion(a.homeDir), false))
            return refused("", Field::HomeDir);
        if (!createDirectory(a.homeDir))
            return refused("Home directory: " + a.homeDir + " couldn't be created", Field::HomeDir);
    }
    AdminOutcome refusal;
    const std::optional<std::string> password =
        acceptablePassword(a.password, a.blankPasswordAgreed, &refusal);
    if (!password)
        return refusal;
    bool overwrite = false;
    // Existing::Refuse refuses at once; any other value asks before overwriting.
    if (users_.get().sectionExists(a.name)) {
        if (existing == Existing::Refuse)
            return refused(kUserExists);
        if (!desktop_.confirm("Are you sure you want to overwrite " + a.name, false))
            return refused("");
        overwrite = true;
    }
    const accounts::NewAccountRecord record{a.name,  *password,  a.homeDir, a.homeDirPerm,
                                            a.group, a.realName, a.email};
    bool taken = false, storable = true;
    // The name is checked again against the file as it is under the lock: another writer
    // may have made the account since the question.
    const platform::UpdateResult result = users_.update([&](platform::IniFile& users) {
        // The name is counted as taken only when it exists and no overwrite was agreed. The two
        // flags tell the cases of a false return apart afterwards.
        taken = users.sectionExists(a.name) && !overwrite;
        storable = !taken && accounts::writeNewAccount(users, record);
        return storable;
    });
    // taken and storable are checked before the write result, since each of them also makes the
    // write fail.
    if (taken)
        return refused(kUserExists);
    if (!storable)
        return refused("The account contains a line break or an invalid name");
    if (!result.written())
        return refused(result.error);
    // The table row mirrors what was written: enabled, with the new-account icon.
    accounts_.add({a.name, *password, a.group, a.homeDir, "Yes", accounts::kNewAccountIcon});
    desktop_.tableChanged(Table::Accounts);
    return {true, ""};
}

AdminOutcome AccountAdmin::deleteAccount(const std::string& name) {
    if (!accounts_.find(name))
        return refused("User " + name + " doesn't exist");
    const auto result = users_.updateAccount(name, [&](platform::IniFile& users) {
        users.eraseSection(name);
        return true;
    });
    // Only Failed stops here; a NoSuchAccount outcome still falls through and removes the row.
    if (result.outcome == accounts::AccountStore::AccountOutcome::Failed)
        return refused(result.error);
    // Gone from the file already (another writer): gone from the table too.
    accounts_.remove(name);
    desktop_.tableChanged(Table::Accounts);
    // The row was removed above either way; this refusal reports that the file had no account to
    // delete.
    if (!result.done())
        return refused("User " + name + " doesn't exist");
    return {true, kUserDeleted};
}

AdminOutcome AccountAdmin::setPassword(const std::string& name, const std::string& typed,
                                       bool blankPasswordAgreed) {
    if (!accounts_.find(name))
        return refused("User " + name + " doesn't exist");
    AdminOutcome refusal;
    const std::optional<std::string> password =
        acceptablePassword(typed, blankPasswordAgreed, &refusal);
    if (!password)
        return refusal;
    const auto result = users_.updateAccount(name, [&](platform::IniFile& users) {
        return users.writeString(name, accounts::key::kPassword, *password);
    });
    // NoSuchAccount is reported as a missing user; any other failure is reported with its error or
    // a default text.
    if (result.outcome == accounts::AccountStore::AccountOutcome::NoSuchAccount)
        return refused("User " + name + " doesn't exist");
    if (!result.done())
        return refused(result.error.empty() ? "The password cannot be stored" : result.error);
    // The row is looked up again rather than relying on the earlier find.
    if (accounts::AccountRow* row = accounts_.find(name))
        row->password = *password;
    desktop_.tableChanged(Table::Accounts);
    return {true, "Password changed"};
}

// --- The account editor ---

std::optional<AccountEdit> AccountAdmin::openAccount(const std::string& name,
                                                     const accounts::AccountForm& previous) {
    const platform::IniFile& users = users_.get();
    // nullopt when the account is not in the file.
    if (!users.sectionExists(name))
        return std::nullopt;
    AccountEdit edit;
    edit.opened = accounts::openAccountForm(users, name, groups_.names(), previous);
    edit.previousName = edit.opened.name;
    // This snapshot of the saved keys is what saveAccount and writeAtOnce compare the file against
    // to notice other writers.
    edit.snapshot = accounts::savedKeysSnapshot(users, name);
    return edit;
}

AdminOutcome AccountAdmin::saveAccount(AccountEdit& edit, const accounts::AccountForm& typed) {
    using accounts::NameProblem;
    accounts::AccountForm form = typed;
    // The validation order decides which field gets the focus: quota numbers first, then home
    // directory, name, password and group.
    if (!accounts::isQuotaNumber(form.quotaCurrent))
        return refused(form.quotaCurrent + " isn't a valid number", Field::QuotaCurrent);
    if (!accounts::isQuotaNumber(form.quotaMax))
        return refused(form.quotaMax + " isn't a valid number", Field::QuotaMax);
    // A stored directory stays as it is; a typed one is stored in drive form.
    if (form.homeDir != edit.opened.homeDir)
        form.homeDir = homeDirFromTyped(form.homeDir);
    // A missing directory is asked about, and may be created, before the name and password are
    // checked.
    if (auto refusal = checkHomeDir(form.homeDir, true))
        return *refusal;
    if (form.name.empty())
        return refused(kUsernameBlank, Field::Name);
    if (const auto problem = accounts::checkAccountName(form.name); problem != NameProblem::None)
        return refused("Username refused: " + accounts::ruleText(problem), Field::Name);
    // An unchanged password is kept without checks. A changed one must pass them, and a blank one
    // is always asked about.
    if (form.password != edit.opened.password) {
        AdminOutcome refusal;
        const std::optional<std::string> password =
            acceptablePassword(form.password, false, &refusal);
        if (!password) {
            refusal.focus = Field::Password;
            return refusal;
        }
        form.password = *password;
    }
    if (!form.group.empty() && groups_.indexOf(form.group) < 0)
        return refused("Group " + form.group + " doesn't exist", Field::Group);
    const std::string& previous = edit.previousName;
    const bool renamed = form.name != previous;
    // A change of case only, such as "bob" to "Bob", counts as renamed but never as taken by
    // another account.
    auto takenByAnother = [&](const platform::IniFile& users) {
        return renamed && !platform::equalsNoCase(form.name, previous) &&
               users.sectionExists(form.name);
    };
    // Checked now to refuse early, and checked again inside the write.
    if (takenByAnother(users_.get()))
        return refused(kUserExists, Field::Name);

    // Somebody else may have deleted, renamed or changed the account since the editor opened:
    // the owner decides whether this copy goes over that.
    const std::string seen = accounts::savedKeysSnapshot(users_.get(), previous);
    // An empty snapshot means the file has no such account; a different one means another writer
    // changed it.
    if (seen.empty()) {
        if (!desktop_.confirm("User " + previous +
                                  " was deleted or renamed while you edited it. Save it as a new "
                                  "account?",
                              false))
            return refused("");
    } else if (seen != edit.snapshot) {
        if (!desktop_.confirm("User " + previous +
                                  " was changed by another program while you edited it. Save "
                                  "your changes over them?",
                              false))
            return refused("");
    }

    const bool quotaChanged = form.quotaCurrent != edit.opened.quotaCurrent;
    enum class Stop { None, Taken, ChangedAgain, NotStorable } stop = Stop::None;
    const platform::UpdateResult result = users_.update([&](platform::IniFile& users) {
        // The file is compared with seen, the state the owner just agreed to overwrite, not with
        // the editor's snapshot. A change between the question and the write stops the save.
        if (accounts::savedKeysSnapshot(users, previous) != seen) {
            stop = Stop::ChangedAgain;
            return false;
        }
        if (takenByAnother(users)) {
            stop = Stop::Taken;
            return false;
        }
        // The section is renamed only if it still exists; after an agreed save of a deleted
        // account, the form is written as a new section.
        if (renamed && users.sectionExists(previous) &&
            !accounts::renameAccountSection(users, previous, form.name)) {
            stop = Stop::NotStorable;
            return false;
        }
        // quotaChanged tells the writer whether the current quota differs from the value the
        // editor opened with.
        if (!accounts::writeSavedAccount(users, form.name, form, quotaChanged)) {
            stop = Stop::NotStorable;
            return false;
        }
        return true;
    });
    switch (stop) {
        case Stop::None:
            break;
        case Stop::Taken:
            return refused(kUserExists, Field::Name);
        case Stop::ChangedAgain:
            return refused("User " + previous + " changed again meanwhile; save again");
        case Stop::NotStorable:
            return refused("The account contains a line break or an invalid name");
    }
    // Reached with stop at None; a write that still failed reports its error.
    if (!result.ok())
        return failed(result);

    // If the old name is not in the table, rename fails and the old row is removed; add then puts
    // in the row under the new name.
    if (renamed && !accounts_.rename(previous, form.name))
        accounts_.remove(previous);
    accounts::AccountRow row{form.name,
                             form.password,
                             form.group,
                             form.homeDir,
                             form.enabled ? "Yes" : "No",
                             accounts::kPictureIcons[static_cast<size_t>(std::clamp<int64_t>(
                                 form.iconSel, 0, accounts::kPictureIcons.size() - 1))]};
    accounts_.add(std::move(row));
    // The editor now treats the saved state as what it opened, so the next Save compares against
    // it.
    edit.previousName = form.name;
    edit.opened = form;
    edit.snapshot = accounts::savedKeysSnapshot(users_.get(), form.name);
    if (OnAccountSaved)
        OnAccountSaved(form.name);
    desktop_.tableChanged(Table::Accounts);
    return {true, ""};
}

AdminOutcome AccountAdmin::writeAtOnce(AccountEdit& edit, const platform::IniChange& change) {
    bool ownSnapshot = false;
    std::string after;
    const auto result = users_.updateAccount(edit.previousName, [&](platform::IniFile& users) {
        // This is checked before the change is applied: the result becomes the new snapshot only
        // when the file still matched the editor's snapshot.
        ownSnapshot = accounts::savedKeysSnapshot(users, edit.previousName) == edit.snapshot;
        const bool changed = change(users);
        after = accounts::savedKeysSnapshot(users, edit.previousName);
        return changed;
    });
    if (result.outcome == accounts::AccountStore::AccountOutcome::NoSuchAccount)
        return refused("User " + edit.previousName + " doesn't exist");
    if (!result.done())
        return refused(result.error.empty() ? "The change cannot be stored" : result.error);
    // Only the editor's own change is taken in: another writer's stays for Save to notice.
    if (ownSnapshot)
        edit.snapshot = after;
    return {true, ""};
}

AdminOutcome AccountAdmin::changeAccount(const std::string& name, const AccountChange& change) {
    if (!accounts_.find(name))
        return refused("User " + name + " doesn't exist");
    // An empty group means no group and is allowed.
    if (change.group && !change.group->empty() && groups_.indexOf(*change.group) < 0)
        return refused("Group " + *change.group + " doesn't exist", Field::Group);
    // No question is asked here, so a missing directory is refused rather than created.
    if (change.homeDir)
        if (auto refusal = checkHomeDir(*change.homeDir, false))
            return *refusal;
    const auto result = users_.updateAccount(name, [&](platform::IniFile& users) {
        using namespace accounts::key;
        // Only present fields are written. The && chain stops at the first write that fails, so
        // the later fields are not written.
        return (!change.homeDirPerm ||
                users.writeString(name, kHomeDirPerm, *change.homeDirPerm)) &&
               (!change.homeDir || users.writeString(name, kHomeDir, *change.homeDir)) &&
               (!change.group || users.writeString(name, kGroup, *change.group)) &&
               (!change.enabled ||
                users.writeString(name, kEnable, *change.enabled ? "Yes" : "No"));
    });
    if (result.outcome == accounts::AccountStore::AccountOutcome::NoSuchAccount)
        return refused("User " + name + " doesn't exist");
    if (!result.done())
        return refused(result.error.empty() ? "The change cannot be stored" : result.error);
    // AccountRow has no field for the directory permission, so only the home directory, group and
    // enabled state are mirrored.
    if (accounts::AccountRow* row = accounts_.find(name)) {
        if (change.homeDir)
            row->homeDir = *change.homeDir;
        if (change.group)
            row->group = *change.group;
        if (change.enabled)
            row->enable = *change.enabled ? "Yes" : "No";
    }
    if (OnAccountSaved)
        OnAccountSaved(name);
    desktop_.tableChanged(Table::Accounts);
    return {true, "User " + name + " changed"};
}

AdminOutcome AccountAdmin::wizardAccount(const std::string& name, const std::string& password,
                                         const std::string& homeDir,
                                         const accounts::PermissionString& homeDirPerm) {
    if (name.empty())
        return refused(kUsernameBlank, Field::Name);
    if (const auto problem = accounts::checkAccountName(name);
        problem != accounts::NameProblem::None)
        return refused("Username refused: " + accounts::ruleText(problem), Field::Name);
    if (users_.get().sectionExists(name))
        return refused(kUserExists, Field::Name);
    const accounts::NewPassword checked = accounts::checkNewPassword(password);
    // Unlike newAccount, a blank password is accepted without a question.
    if (checked.problem == accounts::NewPassword::Problem::ControlByte ||
        checked.problem == accounts::NewPassword::Problem::TooLong)
        return refused("Password refused: " + accounts::ruleText(checked.problem), Field::Password);
    bool taken = false;
    std::string error;
    const auto result = users_.update([&](platform::IniFile& users) {
        taken = users.sectionExists(name);
        // Group, real name and email are written empty.
        return !taken && accounts::writeNewAccount(
                             users, {name, checked.password, homeDir, homeDirPerm, "", "", ""});
    });
    if (taken)
        return refused(kUserExists, Field::Name);
    if (!result.written())
        return result.ok() ? refused("The account contains a line break") : failed(result);
    // The whole table is reloaded from the file rather than one row being added.
    accounts_.load(users_.get());
    desktop_.tableChanged(Table::Accounts);
    return {true, ""};
}

// --- Export and import ---

AdminOutcome AccountAdmin::exportUser(const std::string& name, const std::string& chosen) {
    const std::string file = accounts::withExportExtension(chosen);
    // Counters are flushed first so the exported values are current.
    users_.flushCounters(accounts::AccountStore::Flush::Now);
    const platform::IniFile& users = users_.get();
    if (!users.sectionExists(name))
        return refused("User " + name + " doesn't exist");
    // Written into: several accounts may go one after another into one file.
    platform::IniFile out(file);
    // The account keeps the section name stored in the users file.
    if (!accounts::writeExportHeader(out, config::dottedVersion()) ||
        !accounts::copyAccountSection(users, name, out, users.sectionName(name)))
        return refused("The account cannot be exported");
    std::string error;
    if (!out.save(&error, accounts::kUsersFileMode))
        return refused("Cannot write " + file + ": " + error);
    return {true, "User " + name + " exported to " + file};
}

AdminOutcome AccountAdmin::exportAllUsers(const std::string& chosen) {
    const std::string file = accounts::withExportExtension(chosen);
    users_.flushCounters(accounts::AccountStore::Flush::Now);
    platform::IniFile out(file, users_.get().text());
    if (!accounts::writeExportHeader(out, config::dottedVersion()))
        return refused("The accounts cannot be exported");
    std::string error;
    if (!out.save(&error, accounts::kUsersFileMode))
        return refused("Cannot write " + file + ": " + error);
    // The count leaves out one section, the header's; 4 sections report 3 users.
    const size_t count = out.sections().size() - 1;
    return {true,
            std::to_string(count) + (count == 1 ? " user" : " users") + " exported to " + file};
}

ImportOutcome AccountAdmin::importUsers(const std::string& chosen, Existing existing) {
    ImportOutcome out;
    const std::string file = accounts::withExportExtension(chosen);
    std::string text;
    platform::IniFile::readFile(file, text);  // unreadable reads as empty: refused below
    const platform::IniFile in(file, text);
    const accounts::ExportContents contents = accounts::readExportFile(in);
    // An empty or unreadable file is refused here too.
    if (!contents.valid) {
        out.outcome = refused(accounts::invalidExportFileText(chosen));
        return out;
    }
    // Questions first: the file is then written in one step, all of its accounts or none.
    std::vector<std::string> overwrite;
    for (const std::string& name : contents.accounts) {
        if (users_.get().sectionExists(name)) {
            // Only Existing::Ask can overwrite; with any other value, or a No, the existing
            // account is skipped.
            if (existing == Existing::Ask &&
                desktop_.confirm("Are you sure you want to overwrite " + name, false))
                overwrite.push_back(name);
            else
                out.skipped.push_back(name);
        }
    }
    auto agreed = [&](const std::string& name) {
        return std::find(overwrite.begin(), overwrite.end(), name) != overwrite.end();
    };
    std::vector<std::string> imported;
    bool broken = false;
    const auto result = users_.update([&](platform::IniFile& users) {
        // imported is emptied at the start of each call of this function, so it holds only that
        // call's accounts.
        imported.clear();
        for (const std::string& name : contents.accounts) {
            if (users.sectionExists(name)) {
                // Only accounts the owner agreed to are overwritten. An account made by another
                // writer after the questions is left alone and reported as skipped below.
                if (!agreed(name))
                    continue;  // made meanwhile, or the owner said No
                users.eraseSection(name);
            }
            // A section that cannot be copied stops the loop with false, and the file is then
            // reported as invalid.
            if (!accounts::copyAccountSection(in, name, users, name)) {
                broken = true;
                return false;
            }
            imported.push_back(name);
        }
        // When nothing was imported, the function returns false.
        return !imported.empty();
    });
    if (!result.ok()) {
        out.outcome = failed(result);
        return out;
    }
    if (broken) {
        out.outcome = refused(accounts::invalidExportFileText(chosen));
        return out;
    }
    // Accounts that were neither imported nor already skipped were made meanwhile; each is added
    // to skipped once.
    for (const std::string& name : contents.accounts)
        if (std::find(imported.begin(), imported.end(), name) == imported.end() &&
            std::find(out.skipped.begin(), out.skipped.end(), name) == out.skipped.end())
            out.skipped.push_back(name);
    out.imported = imported;
    // The table is reloaded from the file so the rows of overwritten accounts take their imported
    // values.
    accounts_.load(users_.get());
    desktop_.tableChanged(Table::Accounts);
    out.outcome = {true, ""};
    return out;
}

}  // namespace app
