// The owner's account operations shared by the window and the command-line administration:
// creating an account with the new-account checks, deleting one, changing its password. Each
// writes users.dat at once, through the AccountStore's locked write (so the existence checks
// hold against the file as it is then), and keeps the AccountTable in step. Questions go to the
// Desktop (headless: the safe answer, No). Holds references to the owner's tables and desktop,
// which must outlive it. Loop thread only.
#pragma once

#include <optional>
#include <string>

#include "accounts/AccountFiles.h"
#include "accounts/AccountStore.h"
#include "accounts/AccountTable.h"
#include "accounts/GroupTable.h"
#include "app/Desktop.h"

namespace app {

inline constexpr const char* kUserExists =
    "User already exists please choose a different account name";
inline constexpr const char* kUserDeleted = "User deleted";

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

struct AdminOutcome {
    bool done = false;
    // What the owner is shown: a refusal, or a confirmation such as "User deleted". Empty
    // when the owner answered No to a question (the question itself was the message).
    std::string message;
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
                 accounts::AccountStore& users, Desktop& desktop);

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

private:
    AdminOutcome refused(std::string message) const { return {false, std::move(message)}; }

    // A blank password is asked about (unless agreed); one the rule refuses is refused. The
    // checked password, or nothing (with *refusal set) when it is not to be stored.
    std::optional<std::string> acceptablePassword(const std::string& typed, bool blankAgreed,
                                                  AdminOutcome* refusal);

    accounts::AccountTable& accounts_;
    accounts::GroupTable& groups_;
    accounts::AccountStore& users_;
    Desktop& desktop_;
};

}  // namespace app
