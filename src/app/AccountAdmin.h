// The owner's account operations shared by the window and the command-line administration:
// creating an account with the new-account checks, deleting one, changing its password. Each
// writes users.dat at once, through the AccountStore's locked write (so the existence checks
// hold against the file as it is then), and keeps the AccountTable in step. Questions go to the
// Desktop (headless: the safe answer, No). Holds references to the owner's tables and desktop,
// which must outlive it. Loop thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "accounts/AccountEditing.h"
#include "accounts/AccountFiles.h"
#include "accounts/AccountStore.h"
#include "accounts/AccountTable.h"
#include "accounts/AdminTable.h"
#include "accounts/GroupTable.h"
#include "app/Desktop.h"
#include "platform/DataFiles.h"

namespace app {

inline constexpr const char* kUserExists =
    "User already exists please choose a different account name";
inline constexpr const char* kUserDeleted = "User deleted";
inline constexpr const char* kUsernameBlank = "Username can't be blank";
inline constexpr const char* kHomeDirBlank = "Home directory can't be blank";
inline constexpr const char* kDirectoryMissing = "Directory doesn't exist";
inline constexpr const char* kGroupNameExists = "Group name already exists";
inline constexpr const char* kGroupExists = "That group already exists";
inline constexpr const char* kAdminNameBlank = "Admin name can't be blank";
inline constexpr const char* kAdminPasswordBlank = "Password can't be blank";
inline constexpr const char* kAdminExists = "Admin already exists";

// "Home directory: X doesn't exist would you like to create it? (If no please choose a new
// directory)"
std::string createHomeQuestion(const std::string& homeDir);

struct NewAccount {
    std::string name;
    std::string password;
    std::string homeDir;  // drive form, as stored (see homeDirFromTyped)
    std::string group;    // empty: no group
    std::string realName;
    std::string email;
    // Written only when given: otherwise the account has no rights until it is edited.
    std::optional<accounts::PermissionString> homeDirPerm;
    // The owner already agreed to a blank password (the command line's flag): not asked again.
    bool blankPasswordAgreed = false;
};

// The field a refused Save puts the focus in.
enum class Field { None, Name, Password, HomeDir, QuotaCurrent, QuotaMax, Group };

struct AdminOutcome {
    bool done = false;
    // What the owner is shown: a refusal, or a confirmation such as "User deleted". Empty
    // when the owner answered No to a question (the question itself was the message).
    std::string message;
    Field focus = Field::None;
};

// An account editor's session: the account as it was when the editor opened, so that Save
// finds out whether somebody else (the command line, another window) deleted, renamed or
// changed it meanwhile.
struct AccountEdit {
    std::string previousName;  // the section the editor addresses
    accounts::AccountForm opened;
    std::string snapshot;  // accounts::savedKeysSnapshot when opened
};

// What `user edit` changes; unset fields stay.
struct AccountChange {
    std::optional<accounts::PermissionString> homeDirPerm;
    std::optional<std::string> homeDir;  // drive form
    std::optional<std::string> group;    // "" clears
    std::optional<bool> enabled;
};

struct ImportOutcome {
    AdminOutcome outcome;
    std::vector<std::string> imported, skipped;  // account names, file order
};

// A home directory as the owner typed it, in stored drive form with a final backslash: a POSIX
// path is made absolute ("/srv/ftp" -> "C:\srv\ftp\"), a drive path stays on its drive; both
// are normalised (one separator, no "." component, ".." resolved) as the engine's paths are.
std::string homeDirFromTyped(const std::string& typed);

class AccountAdmin {
public:
    // Whether an account that users.dat already holds may be overwritten after a question.
    enum class Existing { Ask, Refuse };

    AccountAdmin(accounts::AccountTable& accounts, accounts::GroupTable& groups,
                 accounts::AdminTable& admins, accounts::AccountStore& users,
                 platform::DataFiles files, Desktop& desktop);

    // Run after an account was saved, with its name: the owner forgets the account's idle
    // entries and resets its sessions' ratio columns.
    std::function<void(const std::string& name)> OnAccountSaved;

    // The new-account checks in order: blank name, a name no client could log in with, blank
    // home directory, missing home directory (created after Yes), blank password (after Yes),
    // existing name in any letter case (refused, or overwritten after Yes).
    AdminOutcome newAccount(const NewAccount& account, Existing existing);
    // Exact name. Sessions of the account stay connected.
    AdminOutcome deleteAccount(const std::string& name);
    // Exact name; a blank password is asked about first unless already agreed. The password
    // follows the one rule for new passwords (trimmed; no control bytes; not too long).
    AdminOutcome setPassword(const std::string& name, const std::string& password,
                             bool blankPasswordAgreed = false);

    // --- The account editor ---
    // Opens the editor on an existing account (exact name); nullopt when it is gone.
    std::optional<AccountEdit> openAccount(const std::string& name,
                                           const accounts::AccountForm& previous = {});
    // Save: the quota numbers (Current, then Max), the home directory (blank refused, a
    // missing one created after Yes), the name (blank, unusable, another account's), the
    // password; then, when the account was deleted, renamed or changed by somebody else since
    // the editor opened, a question; then the rename and the keys Save writes. A refusal
    // changes nothing and names the field to return to. "Quota_current" is written only when
    // the owner changed it (transfers keep counting it meanwhile).
    AdminOutcome saveAccount(AccountEdit& edit, const accounts::AccountForm& form);
    // A change the editor writes at once (rights, directory entries, notification flags, IP
    // rules) into the account's section: afterwards the edit's snapshot is taken again, so
    // Save sees only other writers' changes.
    AdminOutcome writeAtOnce(AccountEdit& edit, const platform::IniChange& change);

    // `user edit`: the given fields of an existing account (exact name).
    AdminOutcome changeAccount(const std::string& name, const AccountChange& change);

    // The wizard's Finish: refused when the name exists in any letter case; the home
    // directory is not created.
    AdminOutcome wizardAccount(const std::string& name, const std::string& password,
                               const std::string& homeDir,
                               const accounts::PermissionString& homeDirPerm);

    // --- Groups ---
    // An empty name or "none" (any letter case) does nothing (not done, no message).
    AdminOutcome newGroup(const std::string& name);
    // Renames the group; its members follow.
    AdminOutcome renameGroup(const std::string& previousName, const std::string& name);
    // Members' "group" is emptied.
    AdminOutcome deleteGroup(const std::string& name);
    // The group's directory entries, written at once.
    AdminOutcome setGroupDirs(const std::string& name, const std::vector<accounts::DirEntry>& dirs);

    // --- Administrators ---
    // previousName empty: a new administrator.
    AdminOutcome saveAdmin(const std::string& previousName, const accounts::AdminRow& admin);
    AdminOutcome deleteAdmin(const std::string& name);

    // --- Export and import (file names as chosen; ".tnbysvr" is appended when they have no
    // extension) ---
    AdminOutcome exportUser(const std::string& name, const std::string& file);
    AdminOutcome exportAllUsers(const std::string& file);
    // All the file's new accounts, or none. An account that exists (any letter case) is
    // overwritten only after Yes (Ask), else skipped (Refuse: skipped without a question).
    ImportOutcome importUsers(const std::string& file, Existing existing = Existing::Ask);

private:
    AdminOutcome refused(std::string message, Field focus = Field::None) const {
        return {false, std::move(message), focus};
    }
    AdminOutcome failed(const platform::UpdateResult& result) const;
    // Blank, unusable or missing home directory; created after Yes.
    std::optional<AdminOutcome> checkHomeDir(const std::string& homeDir, bool ask);

    // A blank password is asked about (unless agreed); one the rule refuses is refused. The
    // checked password, or nothing (with *refusal set) when it is not to be stored.
    std::optional<std::string> acceptablePassword(const std::string& typed, bool blankAgreed,
                                                  AdminOutcome* refusal);

    accounts::AccountTable& accounts_;
    accounts::GroupTable& groups_;
    accounts::AdminTable& admins_;
    accounts::AccountStore& users_;
    platform::DataFiles files_;
    Desktop& desktop_;
};

}  // namespace app
