/*
 * Decides whether an account may perform a named operation on a path, using users.dat and
 * groups.dat loaded as INI files. Each operation maps to one letter at a fixed index of a
 * permission string. The account's home entry and its own numbered entries can only grant; after
 * them, the first group entry that matches or covers the path decides either way. Groups come
 * through a callback, so the group file is read only when the account's own entries grant nothing.
 * The same entry walk feeds listedDirectories, passageNames and entryBelow, while
 * PermissionChecker and the AccountFiles overload supply the files from disk.
 */
#include "accounts/PermissionCheck.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/AsciiText.h"
#include "platform/NormalPath.h"

namespace accounts {

using platform::IniFile;

namespace {

struct Right {
    const char* operation;
    size_t index;  // 0-based position in the permission string
    char letter;
};

// Rename-from is checked against the same delete letter as delete itself.
constexpr Right kRights[] = {
    {op::kGet, 0, 'r'},     {op::kPut, 1, 'w'},       {op::kDelete, 2, 'd'}, {op::kRnfr, 2, 'd'},
    {op::kMakeDir, 4, 'm'}, {op::kChangeDir, 5, 'l'}, {op::kRmDir, 7, 'k'},
};
// The subdirectories letter: an entry's right reaches below its directory only with 's' at this
// index.
constexpr size_t kSubDirsIndex = 6;

const Right* rightFor(const std::string& operation) {
    for (const Right& r : kRights) {
        if (operation == r.operation)
            return &r;
    }
    return nullptr;
}

bool hasDrive(const std::string& s) {
    return s.size() >= 2 && s[1] == ':' &&
           ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

// The first n characters of both agree; only the drive letter ignores case.
bool samePrefix(const std::string& dir, const std::string& path, size_t n) {
    if (n == 0)
        return true;
    if (hasDrive(dir) && hasDrive(path)) {
        // Example: "c:\ftp" and "C:\ftp" agree, but "C:\Ftp" and "C:\ftp" do not. Every caller
        // here passes an n no larger than either string.
        if (platform::asciiLower(dir[0]) != platform::asciiLower(path[0]))
            return false;
        return std::memcmp(dir.data() + 1, path.data() + 1, n - 1) == 0;
    }
    return std::memcmp(dir.data(), path.data(), n) == 0;
}

// Directory plus one backslash equals the path (a directory being entered).
bool matchesWithBackslash(const std::string& dir, const std::string& path) {
    // Example: "C:\ftp" and "C:\ftp\" match this way; "C:\ftp\x" does not.
    return path.size() == dir.size() + 1 && path.back() == '\\' &&
           samePrefix(dir, path, dir.size());
}

const std::string kEmpty;

// An entry's directory written as the engine writes the paths it judges: an entry typed with a
// doubled separator or a "." component would otherwise never match, and a refusing one would
// refuse nothing.
const std::string& normalDir(const std::string& dir, std::string& storage) {
    // The caller's storage owns the normalised copy, so the returned reference lives only as long
    // as that storage.
    if (!platform::needsNormalising(dir))
        return dir;
    storage = platform::normalisePath(dir);
    return storage;
}

const std::string& valueOf(const IniFile& ini, const std::string& section, const char* key) {
    const std::string* v = ini.findValue(section, key);
    return v ? *v : kEmpty;
}

// Canonical decimal index after the prefix ("dir12"), as the numbered keys are written.
std::optional<int64_t> indexAfter(const std::string& key, const char* prefix) {
    size_t n = std::strlen(prefix);
    // At least one character must follow the prefix; the bare prefix is no index.
    if (key.size() <= n)
        return std::nullopt;
    for (size_t i = 0; i < n; ++i) {
        // Letter case in the key is ignored; the prefix itself is compared as given.
        if (platform::asciiLower(key[i]) != prefix[i])
            return std::nullopt;
    }
    const char* first = key.data() + n;
    const char* last = key.data() + key.size();
    // A leading zero is refused unless it is the only digit: "dir0" gives 0 and "dir01" gives
    // nothing, so each index has one spelling.
    if (*first == '0' && last - first > 1)
        return std::nullopt;
    int64_t v = 0;
    auto [end, ec] = std::from_chars(first, last, v);
    // The sign test drops keys such as "dir-3", which from_chars reads as negative.
    if (ec != std::errc() || end != last || v < 0)
        return std::nullopt;
    return v;
}

// Calls fn(dir, perm) for each directory entry of the section in index order until it returns
// true. An index without a "dir" key is no entry (rather than an empty directory, which would
// cover every path).
template <class Fn>
void forEachEntry(const IniFile& ini, const std::string& section, Fn&& fn) {
    // A missing, zero or negative count means the section has no entries.
    int64_t count = ini.readInteger(section, key::kDirNum, 0);
    if (count <= 0)
        return;
    auto visit = [&](int64_t i) {
        std::string index = std::to_string(i);
        const std::string* dir = ini.findValue(section, key::kDir + index);
        if (!dir)
            return false;
        const std::string* perm = ini.findValue(section, key::kPerm + index);
        std::string storage;
        return fn(normalDir(*dir, storage), perm ? *perm : kEmpty);
    };
    // Each entry needs its own dir key, so a count no larger than the section's key count keeps
    // this direct loop bounded by the file's size.
    if (static_cast<uint64_t>(count) <= ini.keyCount(section)) {
        for (int64_t i = 0; i < count; ++i) {
            if (visit(i))
                return;
        }
        return;
    }
    // A count beyond the section's size (a damaged file): visit only the entries that exist,
    // so the count cannot make us loop without bound.
    std::vector<int64_t> indices;
    for (const std::string& k : ini.keys(section)) {
        std::optional<int64_t> i = indexAfter(k, key::kDir);
        // Indices at or above the count lie outside the stated entries and are skipped, as in the
        // direct loop.
        if (i && *i < count)
            indices.push_back(*i);
    }
    // Sorting keeps the visiting order by index, the same as the direct loop.
    std::sort(indices.begin(), indices.end());
    for (int64_t i : indices) {
        if (visit(i))
            return;
    }
}

}  // namespace

bool pathMatches(const std::string& dir, const std::string& path) {
    return dir.size() == path.size() && samePrefix(dir, path, dir.size());
}

bool pathCovers(const std::string& dir, const std::string& path) {
    if (dir.empty())
        return true;
    if (path.size() < dir.size() || !samePrefix(dir, path, dir.size()))
        return false;
    return dir.back() == '\\' || path.size() == dir.size() || path[dir.size()] == '\\';
}

bool checkPermission(const IniFile& users, const std::function<const IniFile&()>& groups,
                     const std::string& account, const std::string& path,
                     const std::string& operation) {
    const Right* right = rightFor(operation);
    // An unknown operation has no letter to check, so it is refused along with an unknown account.
    if (!right || !users.sectionExists(account))
        return false;
    auto grants = [&](const std::string& perm) {
        return hasPermissionLetter(perm, right->index, right->letter);
    };
    auto grantsBelow = [&](const std::string& perm) {
        return grants(perm) && hasPermissionLetter(perm, kSubDirsIndex, 's');
    };

    // Home and account entries only grant; the first that does ends the check.
    std::string homeStorage;
    const std::string& home = normalDir(valueOf(users, account, key::kHomeDir), homeStorage);
    const std::string& homePerm = valueOf(users, account, key::kHomeDirPerm);
    // An exact match needs only the operation letter. A path below the home also needs the 's'
    // letter, which is tested next.
    if (pathMatches(home, path) && grants(homePerm))
        return true;
    if (pathCovers(home, path) && grantsBelow(homePerm))
        return true;

    bool granted = false;
    forEachEntry(users, account, [&](const std::string& dir, const std::string& perm) {
        // Example: an entry "C:\pub" with 'r' at index 0 and no 's' at index 6 grants get on
        // "C:\pub" but not on "C:\pub\a.txt".
        granted = (pathMatches(dir, path) && grants(perm)) ||
                  (pathCovers(dir, path) && grantsBelow(perm));
        return granted;
    });
    if (granted)
        return true;

    // The first group entry that matches or covers decides, either way.
    const std::string& group = valueOf(users, account, key::kGroup);
    // With no group, the account's own entries were the last chance.
    if (isNoGroup(group))
        return false;
    bool allowed = false;
    forEachEntry(groups(), group, [&](const std::string& dir, const std::string& perm) {
        // A group entry decides for its own directory with or without a trailing backslash.
        // Returning true stops the walk, so later entries are never looked at, even when allowed
        // ends false.
        if (pathMatches(dir, path) || matchesWithBackslash(dir, path)) {
            allowed = grants(perm);
            return true;
        }
        if (pathCovers(dir, path)) {
            allowed = grantsBelow(perm);
            return true;
        }
        return false;
    });
    return allowed;
}

namespace {

// A listed directory as passages compare it: with a drive, no "..", drive letter upper-cased,
// ending in a backslash.
std::optional<std::string> listedForm(const std::string& dir) {
    std::string d = platform::normalisePath(dir);
    // Accepts "C:" and "C:\..." forms; "C:ftp" and paths without a drive are dropped.
    if (!hasDrive(d) || (d.size() > 2 && d[2] != '\\'))
        return std::nullopt;
    for (size_t start = 0; start < d.size();) {
        size_t end = d.find('\\', start);
        if (end == std::string::npos)
            end = d.size();
        // Any ".." component rejects the whole directory.
        if (d.compare(start, end - start, "..") == 0)
            return std::nullopt;
        start = end + 1;
    }
    d[0] = platform::asciiUpper(d[0]);
    if (d.back() != '\\')
        d += '\\';
    return d;
}

}  // namespace

std::vector<std::string> listedDirectories(const IniFile& users,
                                           const std::function<const IniFile&()>& groups,
                                           const std::string& account) {
    std::vector<std::string> listed;
    if (!users.sectionExists(account))
        return listed;
    auto add = [&listed](const std::string& dir) {
        if (auto d = listedForm(dir))
            listed.push_back(std::move(*d));
    };
    const Right* list = rightFor(op::kChangeDir);
    // The home directory is listed without a letter check.
    add(valueOf(users, account, key::kHomeDir));
    forEachEntry(users, account, [&](const std::string& dir, const std::string& perm) {
        // The account's own entries only grant, so the list letter alone is enough to list them.
        if (hasPermissionLetter(perm, list->index, list->letter))
            add(dir);
        return false;
    });
    const std::string& group = valueOf(users, account, key::kGroup);
    if (isNoGroup(group))
        return listed;
    // A group entry counts where it decides: an earlier entry may refuse what it grants.
    std::vector<std::string> candidates;
    forEachEntry(groups(), group, [&](const std::string& dir, const std::string& perm) {
        if (hasPermissionLetter(perm, list->index, list->letter))
            candidates.push_back(dir);
        return false;
    });
    for (const std::string& dir : candidates) {
        auto d = listedForm(dir);
        // Running the full decision on the listed form drops candidates whose changedir is
        // refused, such as one an earlier group entry refuses.
        if (d && checkPermission(users, groups, account, *d, op::kChangeDir))
            listed.push_back(std::move(*d));
    }
    return listed;
}

std::optional<std::set<std::string>> passageNames(const std::string& dir,
                                                  const std::vector<std::string>& listed) {
    auto d = listedForm(dir);
    if (!d)
        return std::nullopt;
    std::set<std::string> names;
    for (const std::string& target : listed) {
        // The directory is listed itself, so it is shown whole rather than as a passage.
        if (target.size() == d->size() && target == *d)
            return std::nullopt;  // listed itself: shown in full
        if (target.size() > d->size() && target.compare(0, d->size(), *d) == 0)
            names.insert(target.substr(d->size(), target.find('\\', d->size()) - d->size()));
    }
    // A directory with no listed descendants is not a passage.
    if (names.empty())
        return std::nullopt;
    return names;
}

bool checkPermission(const AccountFiles& files, const std::string& account, const std::string& path,
                     const std::string& operation) {
    IniFile users(files.users);
    std::optional<IniFile> groups;
    // The group file is read at the first call of the callback and kept for any later call within
    // this check.
    return checkPermission(
        users,
        [&]() -> const IniFile& {
            if (!groups)
                groups.emplace(files.groups);
            return *groups;
        },
        account, path, operation);
}

PermissionChecker::PermissionChecker(const std::string& usersPath, const std::string& groupsPath,
                                     bool cache)
    : users_(usersPath, {}, cache), groups_(groupsPath, {}, cache) {}

bool PermissionChecker::checkPermission(const std::string& account, const std::string& path,
                                        const std::string& operation) {
    return accounts::checkPermission(
        users_.get(), [this]() -> const IniFile& { return groups_.get(); }, account, path,
        operation);
}

bool entryBelow(const IniFile& users, const std::function<const IniFile&()>& groups,
                const std::string& account, const std::string& dir) {
    if (!users.sectionExists(account))
        return false;
    const auto trimmed = [](std::string_view p) {
        // Trailing backslashes are stripped, so "C:\ftp" and "C:\ftp\" compare as the same
        // directory.
        while (!p.empty() && p.back() == '\\')
            p.remove_suffix(1);
        return std::string(p);
    };
    const std::string top = trimmed(dir);
    const auto below = [&](const std::string& entry) {
        const std::string e = trimmed(entry);
        // Strictly longer after trimming, so an entry for dir itself is not below it. Example: dir
        // "C:\ftp\" gives true for entry "C:\ftp\pub" and false for "C:\ftp". A dir made only of
        // backslashes trims to empty, which covers every non-empty entry.
        return e.size() > top.size() && pathCovers(top, e);
    };
    std::string homeStorage;
    if (below(normalDir(valueOf(users, account, key::kHomeDir), homeStorage)))
        return true;
    bool found = false;
    const auto visit = [&](const std::string& entry, const std::string&) {
        // found is overwritten at each entry and stays true only for the entry that ends the walk.
        found = below(entry);
        return found;
    };
    forEachEntry(users, account, visit);
    const std::string& group = valueOf(users, account, key::kGroup);
    // Group entries are scanned only when neither the home nor the account's own entries lie
    // below.
    if (!found && !isNoGroup(group))
        forEachEntry(groups(), group, visit);
    return found;
}

}  // namespace accounts
