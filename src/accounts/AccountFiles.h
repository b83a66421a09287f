// users.dat: one section per account, every key with its stored form and the value a missing
// key reads as. The policy reads single keys through these names at each check; the editors,
// export and import use the whole record. Only called on the loop's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "accounts/PermissionString.h"
#include "platform/DataFiles.h"
#include "platform/IniFile.h"

namespace accounts {

// The account files of one data directory (users, groups, admins and the others).
using AccountFiles = platform::DataFiles;

// Passwords are stored in plain text: nobody but the owner may read these.
inline constexpr unsigned kUsersFileMode = platform::kPrivateFileMode;
inline constexpr unsigned kAdminsFileMode = platform::kPrivateFileMode;
inline constexpr unsigned kGroupsFileMode = platform::kSharedFileMode;

// Key names as the program writes them (reads match any letter case).
namespace key {
inline constexpr const char* kPassword = "password";
inline constexpr const char* kEnable = "enable";
inline constexpr const char* kHomeDir = "homedir";
inline constexpr const char* kHomeDirPerm = "homedirperm";
inline constexpr const char* kGroup = "group";
inline constexpr const char* kRealName = "realname";
inline constexpr const char* kEmail = "email";
inline constexpr const char* kIcon = "icon";
inline constexpr const char* kIconSel = "iconsel";
inline constexpr const char* kSpy = "spy";
inline constexpr const char* kFullSvr = "fullsvr";
inline constexpr const char* kMaxUsers = "maxusers";
inline constexpr const char* kMaxUserValue = "maxuservalue";
inline constexpr const char* kMaxUsersNum = "maxusersnum";
inline constexpr const char* kPswd = "PSWD";
inline constexpr const char* kWho = "WHO";
inline constexpr const char* kKick = "KICK";
inline constexpr const char* kTimeout = "Timeout";
inline constexpr const char* kTimeoutSecs = "Timeoutsecs";
inline constexpr const char* kDirNum = "dirnum";
inline constexpr const char* kDir = "dir";    // + index
inline constexpr const char* kPerm = "perm";  // + index
inline constexpr const char* kFreeFiles = "freefiles";
inline constexpr const char* kFree = "free";  // + index
inline constexpr const char* kBannedFiles = "bannedfiles";
inline constexpr const char* kBanned = "banned";  // + index
inline constexpr const char* kRatio = "Ratio";
inline constexpr const char* kRatioType = "ratio_type";
inline constexpr const char* kRatioUpload = "ratio_upload";
inline constexpr const char* kRatioDownload = "ratio_download";
inline constexpr const char* kRatioBytesAllowed = "ratio_bytesallowed";
inline constexpr const char* kRatioFilesAllowed = "ratio_filesallowed";
inline constexpr const char* kRatioFilesUp = "ratio_filesup";
inline constexpr const char* kRatioBytesUp = "ratio_bytesup";
inline constexpr const char* kQuota = "Quota";
inline constexpr const char* kQuotaCurrent = "Quota_current";
inline constexpr const char* kQuotaMax = "Quota_max";
inline constexpr const char* kTotalDown = "totaldown";
inline constexpr const char* kTotalUpload = "totalupload";
inline constexpr const char* kUsersIp = "UsersIP";
inline constexpr const char* kAllow = "allow";
inline constexpr const char* kBlock = "block";
inline constexpr const char* kUsersIpAllow = "UsersIPAllow";
inline constexpr const char* kAllowIp = "allowip";          // + index
inline constexpr const char* kAllowIpDesc = "allowipdesc";  // + index
inline constexpr const char* kUsersIpBlock = "UsersIPBlock";
inline constexpr const char* kBlockIp = "blockip";          // + index
inline constexpr const char* kBlockIpDesc = "blockipdesc";  // + index
inline constexpr const char* kOnLoginPopup = "On login-popup";
inline constexpr const char* kOnLoginSound = "On login-sound";
inline constexpr const char* kOnLoginExecute = "On login-execute";
inline constexpr const char* kOnDisconnectPopup = "On disconnect-popup";
inline constexpr const char* kOnDisconnectSound = "On disconnect-sound";
inline constexpr const char* kOnDisconnectExecute = "On disconnect-execute";
// groups.dat
inline constexpr const char* kDate = "date";
// admins.dat
inline constexpr const char* kPass = "pass";
inline constexpr const char* kIrc = "irc";
}  // namespace key

// "ratio_type" values; anything else means no ratio check.
enum RatioType : int64_t {
    kRatioBytesPerSession = 0,
    kRatioFilesPerSession = 1,
    kRatioBytesOverall = 2,
    kRatioFilesOverall = 3,
    kRatioNone = 99,
};

// Image index and picture position of accounts made by the new-account dialog and the wizard.
inline constexpr int64_t kNewAccountIcon = 3;
inline constexpr int64_t kNewAccountIconSel = 0;

struct DirEntry {
    std::string dir;
    PermissionString perm;
    bool operator==(const DirEntry&) const = default;
};

struct IpRule {
    std::string ip, desc;
    bool operator==(const IpRule&) const = default;
};

// Every key of an account's section, with the value a missing key reads as.
struct AccountRecord {
    std::string name;  // the section name
    std::string password;
    std::string enable;  // raw: "Yes", "No" or whatever the file holds
    std::string homeDir;
    PermissionString homeDirPerm;
    std::string group;
    std::string realName;
    std::string email;
    int64_t icon = 0;
    int64_t iconSel = 0;
    bool spy = false;
    bool fullSvr = false;
    bool maxUsers = false;
    int64_t maxUserValue = 0;
    int64_t maxUsersNum = 0;
    bool pswd = false;
    bool who = false;
    bool kick = false;
    bool timeout = false;
    int64_t timeoutSecs = 0;
    std::vector<DirEntry> dirs;
    std::vector<std::string> freeFiles;
    std::vector<std::string> bannedFiles;
    bool ratio = false;
    int64_t ratioType = kRatioNone;
    int64_t ratioUpload = 0;
    int64_t ratioDownload = 0;
    int64_t ratioBytesAllowed = 0;
    int64_t ratioFilesAllowed = 0;
    int64_t ratioFilesUp = 0;
    int64_t ratioBytesUp = 0;
    bool quota = false;
    std::string quotaCurrent;  // decimal text, converted where used
    std::string quotaMax;
    int64_t totalDown = 0;  // kilobytes
    int64_t totalUpload = 0;
    bool usersIp = false;
    bool allow = false;
    bool block = false;
    std::vector<IpRule> allowIps;  // allow mode: addresses refused
    std::vector<IpRule> blockIps;  // block mode: addresses admitted
    bool onLoginPopup = false;
    bool onLoginSound = false;
    bool onLoginExecute = false;
    bool onDisconnectPopup = false;
    bool onDisconnectSound = false;
    bool onDisconnectExecute = false;

    bool operator==(const AccountRecord&) const = default;
};

// Only "no" in any letter case disables; empty or anything else means enabled.
bool isEnabledValue(const std::string& enable);
// Empty or "none" in any letter case means no group.
bool isNoGroup(const std::string& group);

// Reads the section `name` (any letter case); a missing section gives the defaults, named
// `name`.
AccountRecord readAccount(const platform::IniFile& users, const std::string& name);
// Writes every key of the record into its section (keys the record does not know stay); list
// items beyond the new counts are removed. False when a text cannot be stored (CR, LF, NUL).
bool writeAccount(platform::IniFile& users, const AccountRecord& account);

// A list of `countKey` items named prefix0 ... The count is clamped to the section's size so a
// damaged count cannot allocate without bound; a missing item reads as "".
std::vector<std::string> readNumberedList(const platform::IniFile& ini, const std::string& section,
                                          const std::string& countKey, const std::string& prefix);
// True when an item of such a list (the banned or the free files) names the file of `path`,
// the text after its last backslash; letter case is ignored.
bool numberedListNamesFile(const platform::IniFile& ini, const std::string& section,
                           const std::string& countKey, const std::string& prefix,
                           const std::string& path);
bool writeNumberedList(platform::IniFile& ini, const std::string& section,
                       const std::string& countKey, const std::string& prefix,
                       const std::vector<std::string>& items);
std::vector<DirEntry> readDirEntries(const platform::IniFile& ini, const std::string& section);
bool writeDirEntries(platform::IniFile& ini, const std::string& section,
                     const std::vector<DirEntry>& entries);

// True when users.dat has a section of that name, letter case ignored.
bool userExist(const std::string& usersPath, const std::string& name);

// The "password" key of the account; an empty name reads no file and gives "".
std::string readAccountPassword(const std::string& usersPath, const std::string& name);

// The longest name or password a client can send: USER and PASS lines hold 255 characters,
// the command and its blank included.
inline constexpr size_t kMaxLoginText = 250;

// The one rule for a new password, wherever it is set: surrounding blanks and control bytes
// are trimmed, as PASS trims what a client sends, so the stored password is the one that logs
// in; one holding a byte below 32 inside could never be typed and is refused, and so is one
// longer than a PASS line carries. `trimmed` tells an editor that would rather refuse than
// store something other than what was typed (the command line) that the text had blanks or
// control bytes around it.
struct NewPassword {
    enum class Problem { None, Blank, ControlByte, TooLong };
    std::string password;  // trimmed
    Problem problem = Problem::None;
    bool trimmed = false;
};
NewPassword checkNewPassword(const std::string& typed);

// The one rule for a new account name: one a client can log in with and users.dat can hold
// as a section name. Login compares names exactly after trimming the USER argument, so
// surrounding blanks would never match; "[", "]" and "=" break the section line.
enum class NameProblem { None, Blank, TooLong, SurroundingBlank, ControlByte, Reserved };
NameProblem checkAccountName(const std::string& name);

// Why a name or a password is refused, as one lower-case clause ("the name ..."); empty for
// None.
std::string ruleText(NameProblem problem);
std::string ruleText(NewPassword::Problem problem);
inline constexpr const char* kTrimmedPasswordText =
    "the password begins or ends with a blank or a control character, which the login drops";

// What a new account record holds; homeDirPerm is written only when given.
struct NewAccountRecord {
    std::string name;
    std::string password;
    std::string homeDir;
    std::optional<PermissionString> homeDirPerm;
    std::string group;
    std::string realName;
    std::string email;
};

// Writes password, homedir, homedirperm (unless nullopt), group, realname, email, icon "3",
// iconsel "0" and enable "Yes" into the account's section; other keys of an existing section
// stay. False (changing nothing) when a text cannot be stored.
bool writeNewAccount(platform::IniFile& users, const NewAccountRecord& account);

}  // namespace accounts
