/*
 * Reads and writes whole account sections of users.dat, and checks the names and passwords typed
 * for them. A list is stored as a count key plus numbered keys prefix0, prefix1 and so on.
 * readNumberedList and writeNumberedList handle one list, while readPairs and writePairs handle
 * two lists sharing one count, such as directories with permissions or IP rules with descriptions.
 * Each writer checks all its texts for CR, LF and NUL before its first write, so a refused record
 * leaves the file as it was. checkAccountName and checkNewPassword classify typed input, and the
 * ruleText overloads turn each verdict into a sentence.
 */
#include "accounts/AccountFiles.h"

#include <algorithm>

#include "platform/AsciiText.h"
namespace accounts {

using platform::IniFile;

namespace {

bool hasLineBreak(const std::string& s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

// For prefix "p" and index 3 this gives "p3".
std::string indexed(const char* prefix, size_t i) {
    return prefix + std::to_string(i);
}

// Reads two parallel numbered lists sharing one count (dir/perm, allowip/allowipdesc).
std::vector<std::pair<std::string, std::string>> readPairs(const IniFile& ini,
                                                           const std::string& section,
                                                           const char* countKey, const char* first,
                                                           const char* second) {
    // The count and the first list decide the length. A missing second entry reads as "", so the
    // pairs always line up.
    std::vector<std::string> a = readNumberedList(ini, section, countKey, first);
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        out.emplace_back(std::move(a[i]), ini.readString(section, indexed(second, i), ""));
    }
    return out;
}

bool writePairs(IniFile& ini, const std::string& section, const char* countKey, const char* first,
                const char* second, const std::vector<std::pair<std::string, std::string>>& items) {
    for (const auto& [a, b] : items) {
        // Refuse before touching anything, so a bad item leaves the section as it was.
        if (hasLineBreak(a) || hasLineBreak(b))
            return false;
    }
    // The old count is read before it is overwritten so that stale entries past the new end can be
    // removed afterwards.
    int64_t old = ini.readInteger(section, countKey, 0);
    if (!ini.writeInteger(section, countKey, static_cast<int64_t>(items.size())))
        return false;
    for (size_t i = 0; i < items.size(); ++i) {
        ini.writeString(section, indexed(first, i), items[i].first);
        ini.writeString(section, indexed(second, i), items[i].second);
    }
    // With an old count of 5 and 2 new items, indices 2 to 4 are deleted. The loop stops at the
    // first index where neither key exists, so a count larger than the stored entries does not
    // scan on.
    for (int64_t i = static_cast<int64_t>(items.size()); i < old; ++i) {
        size_t n = static_cast<size_t>(i);
        if (!ini.valueExists(section, indexed(first, n)) &&
            !ini.valueExists(section, indexed(second, n))) {
            break;
        }
        ini.deleteKey(section, indexed(first, n));
        ini.deleteKey(section, indexed(second, n));
    }
    return true;
}

std::vector<IpRule> toRules(std::vector<std::pair<std::string, std::string>> pairs) {
    std::vector<IpRule> out;
    out.reserve(pairs.size());
    for (auto& [ip, desc] : pairs)
        out.push_back({std::move(ip), std::move(desc)});
    return out;
}

std::vector<std::pair<std::string, std::string>> fromRules(const std::vector<IpRule>& rules) {
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(rules.size());
    for (const IpRule& r : rules)
        out.emplace_back(r.ip, r.desc);
    return out;
}

// Besides the line-break checks, the name must hold something other than spaces and tabs; an empty
// name fails too.
bool storable(const AccountRecord& a) {
    if (hasLineBreak(a.name) || a.name.find_first_not_of(" \t") == std::string::npos) {
        return false;
    }
    for (const std::string* s : {&a.password, &a.enable, &a.homeDir, &a.homeDirPerm, &a.group,
                                 &a.realName, &a.email, &a.quotaCurrent, &a.quotaMax}) {
        if (hasLineBreak(*s))
            return false;
    }
    for (const DirEntry& e : a.dirs) {
        if (hasLineBreak(e.dir) || hasLineBreak(e.perm))
            return false;
    }
    for (const auto* list : {&a.freeFiles, &a.bannedFiles}) {
        for (const std::string& s : *list) {
            if (hasLineBreak(s))
                return false;
        }
    }
    for (const auto* list : {&a.allowIps, &a.blockIps}) {
        for (const IpRule& r : *list) {
            if (hasLineBreak(r.ip) || hasLineBreak(r.desc))
                return false;
        }
    }
    return true;
}

}  // namespace

// Only "no", in any case, disables; "", "yes" or anything else counts as enabled.
bool isEnabledValue(const std::string& enable) {
    return !platform::equalsNoCase(enable, "no");
}

bool isNoGroup(const std::string& group) {
    return group.empty() || platform::equalsNoCase(group, "none");
}

// A count of zero, a negative count or a missing count gives an empty list. The count is capped at
// the section's key count, so a stored 1000000 in a section of 12 keys reads at most 12 items.
// Missing numbered keys read as "".
std::vector<std::string> readNumberedList(const IniFile& ini, const std::string& section,
                                          const std::string& countKey, const std::string& prefix) {
    std::vector<std::string> out;
    int64_t count = ini.readInteger(section, countKey, 0);
    if (count <= 0)
        return out;
    count = std::min<int64_t>(count, static_cast<int64_t>(ini.keyCount(section)));
    out.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        out.push_back(ini.readString(section, prefix + std::to_string(i), ""));
    }
    return out;
}

bool numberedListNamesFile(const platform::IniFile& ini, const std::string& section,
                           const std::string& countKey, const std::string& prefix,
                           const std::string& path) {
    // Only the part after the last backslash is compared, ignoring case: "C:\dir\a.txt" matches an
    // item "A.TXT". A path without a backslash is compared whole.
    const size_t slash = path.rfind('\\');
    const std::string_view name =
        std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    const auto items = readNumberedList(ini, section, countKey, prefix);
    return std::any_of(items.begin(), items.end(), [name](const std::string& item) {
        return platform::equalsNoCase(item, name);
    });
}

bool writeNumberedList(IniFile& ini, const std::string& section, const std::string& countKey,
                       const std::string& prefix, const std::vector<std::string>& items) {
    for (const std::string& item : items) {
        if (hasLineBreak(item))
            return false;
    }
    // The old count is needed to delete stale entries. With an old count of 4 and items {"x"}, the
    // count becomes 1, p0 becomes "x", and p1 to p3 are removed until a missing key stops the
    // loop.
    int64_t old = ini.readInteger(section, countKey, 0);
    if (!ini.writeInteger(section, countKey, static_cast<int64_t>(items.size())))
        return false;
    for (size_t i = 0; i < items.size(); ++i) {
        ini.writeString(section, prefix + std::to_string(i), items[i]);
    }
    for (int64_t i = static_cast<int64_t>(items.size()); i < old; ++i) {
        std::string k = prefix + std::to_string(i);
        if (!ini.valueExists(section, k))
            break;
        ini.deleteKey(section, k);
    }
    return true;
}

std::vector<DirEntry> readDirEntries(const IniFile& ini, const std::string& section) {
    std::vector<DirEntry> out;
    for (auto& [dir, perm] : readPairs(ini, section, key::kDirNum, key::kDir, key::kPerm)) {
        out.push_back({std::move(dir), std::move(perm)});
    }
    return out;
}

bool writeDirEntries(IniFile& ini, const std::string& section,
                     const std::vector<DirEntry>& entries) {
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve(entries.size());
    for (const DirEntry& e : entries)
        pairs.emplace_back(e.dir, e.perm);
    return writePairs(ini, section, key::kDirNum, key::kDir, key::kPerm, pairs);
}

// Every key has a default, so a missing section yields a record of empty texts, zeros and falses
// under the name as given. When the section exists, the name is spelled as sectionName returns it.
AccountRecord readAccount(const IniFile& users, const std::string& name) {
    using namespace key;
    const std::string& s = name;
    AccountRecord a;
    a.name = users.sectionExists(name) ? users.sectionName(name) : name;
    a.password = users.readString(s, kPassword, "");
    a.enable = users.readString(s, kEnable, "");
    a.homeDir = users.readString(s, kHomeDir, "");
    a.homeDirPerm = users.readString(s, kHomeDirPerm, "");
    a.group = users.readString(s, kGroup, "");
    a.realName = users.readString(s, kRealName, "");
    a.email = users.readString(s, kEmail, "");
    a.icon = users.readInteger(s, kIcon, 0);
    a.iconSel = users.readInteger(s, kIconSel, 0);
    a.spy = users.readBool(s, kSpy, false);
    a.fullSvr = users.readBool(s, kFullSvr, false);
    a.maxUsers = users.readBool(s, kMaxUsers, false);
    a.maxUserValue = users.readInteger(s, kMaxUserValue, 0);
    a.maxUsersNum = users.readInteger(s, kMaxUsersNum, 0);
    a.pswd = users.readBool(s, kPswd, false);
    a.who = users.readBool(s, kWho, false);
    a.kick = users.readBool(s, kKick, false);
    a.timeout = users.readBool(s, kTimeout, false);
    a.timeoutSecs = users.readInteger(s, kTimeoutSecs, 0);
    a.dirs = readDirEntries(users, s);
    a.freeFiles = readNumberedList(users, s, kFreeFiles, kFree);
    a.bannedFiles = readNumberedList(users, s, kBannedFiles, kBanned);
    a.ratio = users.readBool(s, kRatio, false);
    a.ratioType = users.readInteger(s, kRatioType, kRatioNone);
    a.ratioUpload = users.readInteger(s, kRatioUpload, 0);
    a.ratioDownload = users.readInteger(s, kRatioDownload, 0);
    a.ratioBytesAllowed = users.readInteger(s, kRatioBytesAllowed, 0);
    a.ratioFilesAllowed = users.readInteger(s, kRatioFilesAllowed, 0);
    a.ratioFilesUp = users.readInteger(s, kRatioFilesUp, 0);
    a.ratioBytesUp = users.readInteger(s, kRatioBytesUp, 0);
    a.quota = users.readBool(s, kQuota, false);
    a.quotaCurrent = users.readString(s, kQuotaCurrent, "");
    a.quotaMax = users.readString(s, kQuotaMax, "");
    a.totalDown = users.readInteger(s, kTotalDown, 0);
    a.totalUpload = users.readInteger(s, kTotalUpload, 0);
    a.usersIp = users.readBool(s, kUsersIp, false);
    a.allow = users.readBool(s, kAllow, false);
    a.block = users.readBool(s, kBlock, false);
    a.allowIps = toRules(readPairs(users, s, kUsersIpAllow, kAllowIp, kAllowIpDesc));
    a.blockIps = toRules(readPairs(users, s, kUsersIpBlock, kBlockIp, kBlockIpDesc));
    a.onLoginPopup = users.readBool(s, kOnLoginPopup, false);
    a.onLoginSound = users.readBool(s, kOnLoginSound, false);
    a.onLoginExecute = users.readBool(s, kOnLoginExecute, false);
    a.onDisconnectPopup = users.readBool(s, kOnDisconnectPopup, false);
    a.onDisconnectSound = users.readBool(s, kOnDisconnectSound, false);
    a.onDisconnectExecute = users.readBool(s, kOnDisconnectExecute, false);
    return a;
}

// storable runs first, so a refused record writes nothing. After that the chain stops at the first
// failing write, and the keys written before it stay changed. The list writers keep their own
// stale-entry cleanup.
bool writeAccount(IniFile& users, const AccountRecord& a) {
    using namespace key;
    // Check every text first so a refused record leaves the section untouched.
    if (!storable(a))
        return false;
    IniFile& u = users;
    const std::string& s = a.name;
    return u.writeString(s, kPassword, a.password) && u.writeString(s, kEnable, a.enable) &&
           u.writeString(s, kHomeDir, a.homeDir) && u.writeString(s, kHomeDirPerm, a.homeDirPerm) &&
           u.writeString(s, kGroup, a.group) && u.writeString(s, kRealName, a.realName) &&
           u.writeString(s, kEmail, a.email) && u.writeInteger(s, kIcon, a.icon) &&
           u.writeInteger(s, kIconSel, a.iconSel) && u.writeBool(s, kSpy, a.spy) &&
           u.writeBool(s, kFullSvr, a.fullSvr) && u.writeBool(s, kMaxUsers, a.maxUsers) &&
           u.writeInteger(s, kMaxUserValue, a.maxUserValue) &&
           u.writeInteger(s, kMaxUsersNum, a.maxUsersNum) && u.writeBool(s, kPswd, a.pswd) &&
           u.writeBool(s, kWho, a.who) && u.writeBool(s, kKick, a.kick) &&
           u.writeBool(s, kTimeout, a.timeout) && u.writeInteger(s, kTimeoutSecs, a.timeoutSecs) &&
           writeDirEntries(u, s, a.dirs) &&
           writeNumberedList(u, s, kFreeFiles, kFree, a.freeFiles) &&
           writeNumberedList(u, s, kBannedFiles, kBanned, a.bannedFiles) &&
           u.writeBool(s, kRatio, a.ratio) && u.writeInteger(s, kRatioType, a.ratioType) &&
           u.writeInteger(s, kRatioUpload, a.ratioUpload) &&
           u.writeInteger(s, kRatioDownload, a.ratioDownload) &&
           u.writeInteger(s, kRatioBytesAllowed, a.ratioBytesAllowed) &&
           u.writeInteger(s, kRatioFilesAllowed, a.ratioFilesAllowed) &&
           u.writeInteger(s, kRatioFilesUp, a.ratioFilesUp) &&
           u.writeInteger(s, kRatioBytesUp, a.ratioBytesUp) && u.writeBool(s, kQuota, a.quota) &&
           u.writeString(s, kQuotaCurrent, a.quotaCurrent) &&
           u.writeString(s, kQuotaMax, a.quotaMax) && u.writeInteger(s, kTotalDown, a.totalDown) &&
           u.writeInteger(s, kTotalUpload, a.totalUpload) && u.writeBool(s, kUsersIp, a.usersIp) &&
           u.writeBool(s, kAllow, a.allow) && u.writeBool(s, kBlock, a.block) &&
           writePairs(u, s, kUsersIpAllow, kAllowIp, kAllowIpDesc, fromRules(a.allowIps)) &&
           writePairs(u, s, kUsersIpBlock, kBlockIp, kBlockIpDesc, fromRules(a.blockIps)) &&
           u.writeBool(s, kOnLoginPopup, a.onLoginPopup) &&
           u.writeBool(s, kOnLoginSound, a.onLoginSound) &&
           u.writeBool(s, kOnLoginExecute, a.onLoginExecute) &&
           u.writeBool(s, kOnDisconnectPopup, a.onDisconnectPopup) &&
           u.writeBool(s, kOnDisconnectSound, a.onDisconnectSound) &&
           u.writeBool(s, kOnDisconnectExecute, a.onDisconnectExecute);
}

// Builds a fresh IniFile from the path on each call instead of sharing one with the caller.
bool userExist(const std::string& usersPath, const std::string& name) {
    return IniFile(usersPath).sectionExists(name);
}

std::string readAccountPassword(const std::string& usersPath, const std::string& name) {
    // An empty name returns "" without building an IniFile.
    if (name.empty())
        return {};
    return IniFile(usersPath).readString(name, key::kPassword, "");
}

// Trims every byte up to and including space from both ends. Inside, a space is allowed but a byte
// below space is not. "  ab\t" gives "ab" with trimmed set, and "\t" gives "" with Blank. The
// checks run in the order Blank, ControlByte, TooLong, and the first that matches is reported.
NewPassword checkNewPassword(const std::string& typed) {
    auto control = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    size_t b = 0, e = typed.size();
    while (b < e && control(typed[b]))
        ++b;
    while (e > b && control(typed[e - 1]))
        --e;
    NewPassword out;
    out.password = typed.substr(b, e - b);
    out.trimmed = out.password.size() != typed.size();
    if (out.password.empty())
        out.problem = NewPassword::Problem::Blank;
    else if (std::any_of(out.password.begin(), out.password.end(),
                         [](char c) { return static_cast<unsigned char>(c) < ' '; }))
        out.problem = NewPassword::Problem::ControlByte;
    else if (out.password.size() > kMaxLoginText)
        out.problem = NewPassword::Problem::TooLong;
    return out;
}

// The order decides which problem is reported: a tab at either end is ControlByte, never
// SurroundingBlank, because control bytes, including DEL, are tested first. The length limit
// counts bytes.
NameProblem checkAccountName(const std::string& name) {
    if (name.empty())
        return NameProblem::Blank;
    const auto control = [](char c) { return static_cast<unsigned char>(c) < ' ' || c == 0x7f; };
    if (std::any_of(name.begin(), name.end(), control))
        return NameProblem::ControlByte;
    if (name.front() == ' ' || name.back() == ' ')
        return NameProblem::SurroundingBlank;
    if (name.find_first_of("[]=") != std::string::npos)
        return NameProblem::Reserved;
    if (name.size() > kMaxLoginText)
        return NameProblem::TooLong;
    return NameProblem::None;
}

std::string ruleText(NameProblem problem) {
    const std::string most = std::to_string(kMaxLoginText);
    switch (problem) {
        case NameProblem::None:
            return "";
        case NameProblem::Blank:
            return "the name is empty";
        case NameProblem::TooLong:
            return "the name is longer than " + most +
                   " characters, more than a USER command carries";
        case NameProblem::SurroundingBlank:
            return "the name begins or ends with a blank, which the login drops";
        case NameProblem::ControlByte:
            return "the name contains a tab or another control character";
        case NameProblem::Reserved:
            return "the name contains \"[\", \"]\" or \"=\", which users.dat cannot hold";
    }
    // This is reached only for a value outside the listed enumerators.
    return "";
}

std::string ruleText(NewPassword::Problem problem) {
    switch (problem) {
        case NewPassword::Problem::None:
            return "";
        case NewPassword::Problem::Blank:
            return "the password is empty";
        case NewPassword::Problem::ControlByte:
            return "the password contains a tab or another control character";
        case NewPassword::Problem::TooLong:
            return "the password is longer than " + std::to_string(kMaxLoginText) +
                   " characters, more than a PASS command carries";
    }
    return "";
}

// The name is checked for line breaks together with the other texts before the first write, and
// homeDirPerm only when present. "enable" is written last, so a failure earlier in the chain
// leaves the key unwritten.
bool writeNewAccount(IniFile& users, const NewAccountRecord& a) {
    using namespace key;
    const std::string& s = a.name;
    for (const std::string* text :
         {&a.name, &a.password, &a.homeDir, &a.group, &a.realName, &a.email}) {
        if (hasLineBreak(*text))
            return false;
    }
    if (a.homeDirPerm && hasLineBreak(*a.homeDirPerm))
        return false;
    // A missing homeDirPerm writes no key at all, rather than writing an empty one.
    return users.writeString(s, kPassword, a.password) &&
           users.writeString(s, kHomeDir, a.homeDir) &&
           (!a.homeDirPerm || users.writeString(s, kHomeDirPerm, *a.homeDirPerm)) &&
           users.writeString(s, kGroup, a.group) && users.writeString(s, kRealName, a.realName) &&
           users.writeString(s, kEmail, a.email) && users.writeInteger(s, kIcon, kNewAccountIcon) &&
           users.writeInteger(s, kIconSel, kNewAccountIconSel) &&
           users.writeString(s, kEnable, "Yes");
}

}  // namespace accounts
