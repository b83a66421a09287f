// What the account, group and administrator editors show and write, without the questions they
// ask: the editor's form read from users.dat with its opening defaults, the keys Save writes,
// the snapshot that tells a stale editor, the rename of a section, the members of a group, the
// clipboard texts and the wizard's rights. The window, the command line and the tests use the
// same functions through app::AccountAdmin.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "accounts/AccountFiles.h"
#include "platform/IniFile.h"

namespace accounts {

// The eleven pictures an account may have: position (stored as "iconsel") -> image index
// (stored as "icon").
inline constexpr std::array<int64_t, 11> kPictureIcons = {3, 4, 5, 6, 7, 8, 9, 10, 11, 2, 1};
inline constexpr std::array<const char*, 11> kPictureNames = {
    "User icon", "Group icon",     "Admin icon", "Users icon",   "Users2 icon",    "Bridge icon",
    "Lock icon", "Favorites icon", "World icon", "Connect icon", "Disconnect icon"};

// The ratio types in the order the editor offers them; the position is stored.
inline constexpr std::array<const char*, 4> kRatioTypeNames = {
    "bytes per session", "files per session", "bytes overall", "files overall"};

// Account editor state. Values the file does not hold keep the value shown for the account
// opened before (the window defaults when none was): see openAccountForm.
struct AccountForm {
    std::string name;
    std::string password;
    std::string homeDir;
    std::string group;  // "" for no group
    std::string realName;
    std::string email;
    bool enabled = true;
    int64_t iconSel = 0;  // picture position 0..10
    bool spy = false;
    bool maxUsers = false;
    int64_t maxUsersNum = 1;  // 1..200
    bool fullSvr = false;
    bool pswd = false, who = false, kick = false;
    bool timeout = false;
    int64_t timeoutSecs = 600;  // 1..90000
    bool ratio = false;
    int64_t ratioType = 0;  // position in kRatioTypeNames
    int64_t ratioUpload = 1, ratioDownload = 1;
    bool quota = false;
    std::string quotaCurrent = "0", quotaMax = "0";  // as typed
    bool usersIp = false, allow = false, block = false;
    std::vector<std::string> freeFiles, bannedFiles;
    // Shown only: written at once by their own changes, not by Save.
    PermissionString homeDirPerm = "R-------";
    std::vector<DirEntry> dirs;

    bool operator==(const AccountForm&) const = default;
};

// The form for the account `name` (a users.dat section) with the values of `previous` for
// what the file leaves open: "enable" other than yes/no, "ratio_type", "Timeout",
// "Timeoutsecs", "homedirperm". `groups` are the group choices: a group not among them shows
// as no group.
AccountForm openAccountForm(const platform::IniFile& users, const std::string& name,
                            const std::vector<std::string>& groups,
                            const AccountForm& previous = {});

// Writes the keys Save writes into `section`: enable, homedir, password, group, email,
// realname, icon, iconsel, spy, maxusers, maxusersnum, fullsvr, PSWD, WHO, KICK, the free and
// banned files, Ratio, ratio_type, ratio_upload, ratio_download, Quota, Quota_current (only
// when writeQuotaCurrent), Quota_max, Timeout, Timeoutsecs, UsersIP, allow, block and
// maxuservalue. False (the section unchanged) when a text cannot be stored.
bool writeSavedAccount(platform::IniFile& users, const std::string& section,
                       const AccountForm& form, bool writeQuotaCurrent);

// The values of the keys Save writes, as the section holds them now; a changed snapshot means
// somebody else changed what Save would write over. Empty when the section does not exist.
std::string savedKeysSnapshot(const platform::IniFile& users, const std::string& section);

// A whole number of the 32-bit range, as the quota fields take.
bool isQuotaNumber(const std::string& text);

// Moves every key of `from` to the section `to` (a change of letter case renames in place).
// False when `from` is missing or `to` names another existing section.
bool renameAccountSection(platform::IniFile& users, const std::string& from, const std::string& to);

// Accounts whose "group" names `group` (letter case ignored) get `to` ("" clears it). Returns
// the accounts changed, in file order.
std::vector<std::string> moveGroupMembers(platform::IniFile& users, const std::string& group,
                                          const std::string& to);

// The new-user wizard's home rights: R, W, D from the first three boxes, no A, M from the
// fourth, always L, no S or K.
PermissionString wizardHomePermission(bool download, bool upload, bool del, bool makeDir);

// Clipboard texts.
std::string userInfoText(const std::string& name, const std::string& password);
// Two lines ended by CR LF; a port given as "ftp" shows as 21.
std::string userAndServerInfoText(const std::string& host, const std::string& port,
                                  const std::string& name, const std::string& password);
std::string adminInfoText(const std::string& name, const std::string& password);
std::string adminAndIrcInfoText(const std::string& name, const std::string& password,
                                const std::string& ircServer, const std::string& ircChannel,
                                const std::string& ircNick);

}  // namespace accounts
