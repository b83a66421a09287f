#include "app/AccountAdmin.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/DataFile.h"
#include "platform/DrivePath.h"
#include "platform/NormalPath.h"

namespace app {

namespace {

namespace fs = std::filesystem;

bool isDrivePath(const std::string& text) {
    return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

std::string withFinalBackslash(std::string path) {
    if (path.empty() || path.back() != '\\')
        path += '\\';
    return path;
}

bool directoryExists(const std::string& driveDir) {
    const auto posix = platform::posixFromDrive(driveDir);
    std::error_code ec;
    return posix && fs::is_directory(*posix, ec);
}

bool createDirectory(const std::string& driveDir) {
    const auto posix = platform::posixFromDrive(driveDir);
    std::error_code ec;
    return posix && (fs::create_directories(*posix, ec) || fs::is_directory(*posix, ec));
}

}  // namespace

std::string homeDirFromTyped(const std::string& typed) {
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
    fs::path absolute = fs::absolute(posix, ec);
    if (ec)
        absolute = posix;
    posix = absolute.lexically_normal().string();
    while (posix.size() > 1 && posix.back() == '/')
        posix.pop_back();
    return withFinalBackslash(platform::driveFromPosix(posix));
}

AccountAdmin::AccountAdmin(accounts::AccountTable& accounts, accounts::GroupTable& groups,
                           accounts::AccountStore& users, Desktop& desktop)
    : accounts_(accounts), groups_(groups), users_(users), desktop_(desktop) {}

std::optional<std::string> AccountAdmin::acceptablePassword(const std::string& typed,
                                                            bool blankAgreed,
                                                            AdminOutcome* refusal) {
    using Problem = accounts::NewPassword::Problem;
    const accounts::NewPassword checked = accounts::checkNewPassword(typed);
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
    if (!directoryExists(a.homeDir)) {
        if (!desktop_.confirm("Home directory: " + a.homeDir +
                                  " doesn't exist would you like to create it? (If no please "
                                  "choose a new directory)",
                              false))
            return refused("");
        if (!createDirectory(a.homeDir))
            return refused("Home directory: " + a.homeDir + " couldn't be created");
    }
    AdminOutcome refusal;
    const std::optional<std::string> password =
        acceptablePassword(a.password, a.blankPasswordAgreed, &refusal);
    if (!password)
        return refusal;
    bool overwrite = false;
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
        taken = users.sectionExists(a.name) && !overwrite;
        storable = !taken && accounts::writeNewAccount(users, record);
        return storable;
    });
    if (taken)
        return refused(kUserExists);
    if (!storable)
        return refused("The account contains a line break or an invalid name");
    if (!result.written())
        return refused(result.error);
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
    if (result.outcome == accounts::AccountStore::AccountOutcome::Failed)
        return refused(result.error);
    // Gone from the file already (another writer): gone from the table too.
    accounts_.remove(name);
    desktop_.tableChanged(Table::Accounts);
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
    if (result.outcome == accounts::AccountStore::AccountOutcome::NoSuchAccount)
        return refused("User " + name + " doesn't exist");
    if (!result.done())
        return refused(result.error.empty() ? "The password cannot be stored" : result.error);
    if (accounts::AccountRow* row = accounts_.find(name))
        row->password = *password;
    desktop_.tableChanged(Table::Accounts);
    return {true, "Password changed"};
}

}  // namespace app
