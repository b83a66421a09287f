/*
 * Turns a users.dat section into the account editor's form and back, and builds the small checks
 * and texts the editors use. openAccountForm fills an AccountForm from the file on top of the
 * previous form's values. writeSavedAccount writes the same fields back after refusing any text
 * with a line break. savedKeysSnapshot renders those keys as one string, so two snapshots taken at
 * different times can be compared. The free and banned lists go through the numbered-list helpers
 * of AccountFiles, and the picture position is clamped to kPictureIcons on both read and write.
 */
#include "accounts/AccountEditing.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "platform/AsciiText.h"

namespace accounts {

namespace {

using platform::IniFile;

// The explicit length 3 keeps the NUL in the search set, since a std::string built from the bare
// literal would stop at it. A CR, LF or NUL inside a value would split or cut its line in the
// line-based file, so writers refuse such text.
bool hasLineBreak(const std::string& s) {
    return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// Save's plain keys, in the order it writes them (the lists come after).
constexpr const char* kSavedKeys[] = {
    key::kEnable,      key::kHomeDir,     key::kPassword,    key::kGroup,         key::kEmail,
    key::kRealName,    key::kIcon,        key::kIconSel,     key::kSpy,           key::kMaxUsers,
    key::kMaxUsersNum, key::kFullSvr,     key::kPswd,        key::kWho,           key::kKick,
    key::kRatio,       key::kRatioType,   key::kRatioUpload, key::kRatioDownload, key::kQuota,
    key::kQuotaMax,    key::kTimeout,     key::kTimeoutSecs, key::kUsersIp,       key::kAllow,
    key::kBlock,       key::kMaxUserValue};

}  // namespace

// Starts from a copy of `previous`, so a field whose branch does not assign it, such as enabled
// when "enable" is neither yes nor no, keeps the value shown for the account opened before.
AccountForm openAccountForm(const IniFile& users, const std::string& name,
                            const std::vector<std::string>& groups, const AccountForm& previous) {
    using namespace key;
    const std::string& s = name;
    AccountForm f = previous;
    // When the section exists, the name is spelled as sectionName returns it rather than as `name`
    // was passed.
    f.name = users.sectionExists(name) ? users.sectionName(name) : name;
    f.password = users.readString(s, kPassword, "");
    f.homeDir = users.readString(s, kHomeDir, "");
    // "YES" and "yes" both give true, but "", "1" or "maybe" leave enabled as `previous` had it.
    const std::string enable = users.readString(s, kEnable, "");
    if (platform::equalsNoCase(enable, "yes"))
        f.enabled = true;
    else if (platform::equalsNoCase(enable, "no"))
        f.enabled = false;
    const std::string group = users.readString(s, kGroup, "");
    // The match against `groups` is exact and case-sensitive, so a stored "Staff" with only
    // "staff" offered shows as no group.
    f.group = std::find(groups.begin(), groups.end(), group) != groups.end() ? group : "";
    f.freeFiles = readNumberedList(users, s, kFreeFiles, kFree);
    f.bannedFiles = readNumberedList(users, s, kBannedFiles, kBanned);
    // A missing "Ratio" reads as off: an account saved unchanged must still download.
    f.ratio = users.readBool(s, kRatio, false);
    // Missing ratio parts read as 1, giving a 1:1 ratio, unlike readAccount, which defaults them
    // to 0.
    f.ratioUpload = users.readInteger(s, kRatioUpload, 1);
    f.ratioDownload = users.readInteger(s, kRatioDownload, 1);
    f.ratioType = users.readInteger(s, kRatioType, previous.ratioType);
    f.email = users.readString(s, kEmail, "");
    f.realName = users.readString(s, kRealName, "");
    f.quota = users.readBool(s, kQuota, false);
    // Quota texts stay strings as typed; a missing key shows "0".
    f.quotaCurrent = users.readString(s, kQuotaCurrent, "0");
    f.quotaMax = users.readString(s, kQuotaMax, "0");
    f.timeout = users.readBool(s, kTimeout, previous.timeout);
    f.timeoutSecs = users.readInteger(s, kTimeoutSecs, previous.timeoutSecs);
    f.usersIp = users.readBool(s, kUsersIp, false);
    f.allow = users.readBool(s, kAllow, false);
    f.block = users.readBool(s, kBlock, false);
    f.who = users.readBool(s, kWho, false);
    f.kick = users.readBool(s, kKick, false);
    f.pswd = users.readBool(s, kPswd, false);
    f.spy = users.readBool(s, kSpy, false);
    f.fullSvr = users.readBool(s, kFullSvr, false);
    f.maxUsers = users.readBool(s, kMaxUsers, false);
    f.maxUsersNum = users.readInteger(s, kMaxUsersNum, 1);
    // A stored 15 becomes 10, -2 becomes 0, and a missing key gives 3. These bounds come from
    // kPictureIcons holding 11 entries.
    f.iconSel = std::clamp<int64_t>(users.readInteger(s, kIconSel, 3), 0,
                                    static_cast<int64_t>(kPictureIcons.size()) - 1);
    f.homeDirPerm = users.readString(s, kHomeDirPerm, previous.homeDirPerm);
    f.dirs = readDirEntries(users, s);
    return f;
}

// All texts, including the section name, are checked before the first write, so a refused form
// changes nothing. After that the && chain stops at the first write that fails, which leaves the
// keys written before it in place.
bool writeSavedAccount(IniFile& users, const std::string& section, const AccountForm& f,
                       bool writeQuotaCurrent) {
    using namespace key;
    for (const std::string* text : {&section, &f.password, &f.homeDir, &f.group, &f.email,
                                    &f.realName, &f.quotaCurrent, &f.quotaMax}) {
        if (hasLineBreak(*text))
            return false;
    }
    for (const auto* list : {&f.freeFiles, &f.bannedFiles})
        for (const std::string& item : *list)
            if (hasLineBreak(item))
                return false;
    const std::string& s = section;
    IniFile& u = users;
    // The form's iconSel is clamped again so the index into kPictureIcons stays in range even if
    // the caller set it out of bounds. Position and picture index are then written as a pair.
    const int64_t iconSel =
        std::clamp<int64_t>(f.iconSel, 0, static_cast<int64_t>(kPictureIcons.size()) - 1);
    // The write order follows kSavedKeys, with the two lists after "KICK". Quota_current is only
    // touched when writeQuotaCurrent is set. maxuservalue is written from maxUsersNum, so both
    // keys hold the same number.
    return u.writeString(s, kEnable, f.enabled ? "Yes" : "No") &&
           u.writeString(s, kHomeDir, f.homeDir) && u.writeString(s, kPassword, f.password) &&
           u.writeString(s, kGroup, f.group) && u.writeString(s, kEmail, f.email) &&
           u.writeString(s, kRealName, f.realName) &&
           u.writeInteger(s, kIcon, kPictureIcons[static_cast<size_t>(iconSel)]) &&
           u.writeInteger(s, kIconSel, iconSel) && u.writeBool(s, kSpy, f.spy) &&
           u.writeBool(s, kMaxUsers, f.maxUsers) &&
           u.writeInteger(s, kMaxUsersNum, f.maxUsersNum) && u.writeBool(s, kFullSvr, f.fullSvr) &&
           u.writeBool(s, kPswd, f.pswd) && u.writeBool(s, kWho, f.who) &&
           u.writeBool(s, kKick, f.kick) &&
           writeNumberedList(u, s, kFreeFiles, kFree, f.freeFiles) &&
           writeNumberedList(u, s, kBannedFiles, kBanned, f.bannedFiles) &&
           u.writeBool(s, kRatio, f.ratio) && u.writeInteger(s, kRatioType, f.ratioType) &&
           u.writeInteger(s, kRatioUpload, f.ratioUpload) &&
           u.writeInteger(s, kRatioDownload, f.ratioDownload) && u.writeBool(s, kQuota, f.quota) &&
           (!writeQuotaCurrent || u.writeString(s, kQuotaCurrent, f.quotaCurrent)) &&
           u.writeString(s, kQuotaMax, f.quotaMax) && u.writeBool(s, kTimeout, f.timeout) &&
           u.writeInteger(s, kTimeoutSecs, f.timeoutSecs) && u.writeBool(s, kUsersIp, f.usersIp) &&
           u.writeBool(s, kAllow, f.allow) && u.writeBool(s, kBlock, f.block) &&
           u.writeInteger(s, kMaxUserValue, f.maxUsersNum);
}

// Builds the section name, then one line per key in kSavedKeys, either "key=value" or "key
// missing", then each free and banned item under its numbered key. Comparing two such strings
// shows whether anything Save would overwrite has changed; a change of name case also counts.
std::string savedKeysSnapshot(const IniFile& users, const std::string& section) {
    if (!users.sectionExists(section))
        return {};
    std::string out = users.sectionName(section);
    auto add = [&out](const std::string& k, const std::string* v) {
        out += '\n';
        out += k;
        out += v ? "=" + *v : std::string(" missing");
    };
    for (const char* k : kSavedKeys)
        add(k, users.findValue(section, k));
    // Items are read through readNumberedList, so only entries within the stored count, capped by
    // the section's key count, appear.
    for (const auto& [count, prefix] :
         {std::pair{key::kFreeFiles, key::kFree}, std::pair{key::kBannedFiles, key::kBanned}}) {
        const auto items = readNumberedList(users, section, count, prefix);
        for (size_t i = 0; i < items.size(); ++i)
            add(prefix + std::to_string(i), &items[i]);
    }
    return out;
}

// Accepts one optional leading '+' and then needs from_chars to consume all the rest as an int32.
// "+12" and "-5" pass. "", "+", " 1", "12a" and "2147483648" fail, the last because it is out of
// range.
bool isQuotaNumber(const std::string& text) {
    int32_t value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    return begin != end && ec == std::errc() && ptr == end;
}

// A new name with CR, LF or NUL is refused here before renameSection sees it.
bool renameAccountSection(IniFile& users, const std::string& from, const std::string& to) {
    if (hasLineBreak(to))
        return false;
    return users.renameSection(from, to);
}

// A group that isNoGroup treats as none ("" or "none") returns an empty list at once. Otherwise
// every section whose group key matches regardless of case is rewritten. Accounts without the key
// are skipped, and only those whose write succeeds are reported.
std::vector<std::string> moveGroupMembers(IniFile& users, const std::string& group,
                                          const std::string& to) {
    std::vector<std::string> changed;
    if (isNoGroup(group))
        return changed;
    for (const std::string& name : users.sections()) {
        const std::string* value = users.findValue(name, key::kGroup);
        if (value && platform::equalsNoCase(*value, group) &&
            users.writeString(name, key::kGroup, to))
            changed.push_back(name);
    }
    return changed;
}

// Arguments follow the R, W, D, A, M, L, S, K order the header lists, with A, S and K off and L
// always on.
PermissionString wizardHomePermission(bool download, bool upload, bool del, bool makeDir) {
    return buildPermissionString(download, upload, del, false, makeDir, true, false, false);
}

std::string userInfoText(const std::string& name, const std::string& password) {
    return "Login: " + name + " Password: " + password;
}

std::string userAndServerInfoText(const std::string& host, const std::string& port,
                                  const std::string& name, const std::string& password) {
    // "ftp" in any case, such as "FTP", shows as "21"; any other text is shown unchanged.
    const std::string shownPort = platform::equalsNoCase(port, "ftp") ? "21" : port;
    // userInfoText has no line end of its own, so the CR LF after it is added here.
    return "FTP address: " + host + " port: " + shownPort + "\r\n" + userInfoText(name, password) +
           "\r\n";
}

std::string adminInfoText(const std::string& name, const std::string& password) {
    return "Admin: " + name + " Password: " + password + "\r\n";
}

std::string adminAndIrcInfoText(const std::string& name, const std::string& password,
                                const std::string& ircServer, const std::string& ircChannel,
                                const std::string& ircNick) {
    // adminInfoText already ends in CR LF, so the IRC details form a second line.
    return adminInfoText(name, password) + "IRC server: " + ircServer +
           " IRC channel: " + ircChannel + " IRC bot nickname: " + ircNick + "\r\n";
}

}  // namespace accounts
