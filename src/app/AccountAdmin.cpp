#include "app/AccountAdmin.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/DrivePath.h"
#include "platform/IniFile.h"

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
    if (isDrivePath(typed))
        return withFinalBackslash(typed);
    std::error_code ec;
    fs::path absolute = fs::absolute(typed, ec);
    if (ec)
        absolute = typed;
    std::string posix = absolute.lexically_normal().string();
    while (posix.size() > 1 && posix.back() == '/')
        posix.pop_back();
    return withFinalBackslash(platform::driveFromPosix(posix));
}

AccountAdmin::AccountAdmin(accounts::AccountTable& accounts, accounts::GroupTable& groups,
                           std::string usersPath, Desktop& desktop)
    : accounts_(accounts), groups_(groups), usersPath_(std::move(usersPath)), desktop_(desktop) {}

AdminOutcome AccountAdmin::newAccount(const NewAccount& a, Existing existing) {
    if (a.name.empty())
        return refused("Username can't be blank");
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
    if (a.password.empty() &&
        !desktop_.confirm("Are you sure you want to leave the password blank", false))
        return refused("");
    if (accounts::userExist(usersPath_, a.name)) {
        if (existing == Existing::Refuse)
            return refused(kUserExists);
        if (!desktop_.confirm("Are you sure you want to overwrite " + a.name, false))
            return refused("");
    }
    std::string error;
    if (!accounts::createAccountRecord(usersPath_, a.name, a.password, a.homeDir, a.homeDirPerm,
                                       a.group, a.realName, a.email, &error))
        return refused(error);
    accounts_.add({a.name, a.password, a.group, a.homeDir, "Yes", accounts::kNewAccountIcon});
    desktop_.tableChanged(Table::Accounts);
    return {true, ""};
}

AdminOutcome AccountAdmin::deleteAccount(const std::string& name) {
    if (!accounts_.find(name))
        return refused("User " + name + " doesn't exist");
    platform::IniFile users(usersPath_);
    users.eraseSection(name);
    std::string error;
    if (!users.save(&error, accounts::kUsersFileMode))
        return refused(error);
    accounts_.remove(name);
    desktop_.tableChanged(Table::Accounts);
    return {true, kUserDeleted};
}

AdminOutcome AccountAdmin::setPassword(const std::string& name, const std::string& password) {
    accounts::AccountRow* row = accounts_.find(name);
    if (!row)
        return refused("User " + name + " doesn't exist");
    if (password.empty() &&
        !desktop_.confirm("Are you sure you want to leave the password blank", false))
        return refused("");
    platform::IniFile users(usersPath_);
    std::string error;
    if (!users.writeString(name, accounts::key::kPassword, password))
        return refused("The password contains a line break");
    if (!users.save(&error, accounts::kUsersFileMode))
        return refused(error);
    row->password = password;
    desktop_.tableChanged(Table::Accounts);
    return {true, "Password changed"};
}

}  // namespace app
