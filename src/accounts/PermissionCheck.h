// The one decision behind every file and directory command: may this account do this
// operation on this path? Answers from the account's home entry, its directory entries and its
// group's entries, read from the files as they are on disk at the call. Loop thread only.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "accounts/AccountFiles.h"
#include "platform/DataFile.h"
#include "platform/IniFile.h"

namespace accounts {

// Operation names the validation handlers pass.
namespace op {
inline constexpr const char* kGet = "get";
inline constexpr const char* kPut = "put";
inline constexpr const char* kDelete = "delete";
inline constexpr const char* kRnfr = "rnfr";
inline constexpr const char* kMakeDir = "makedir";
inline constexpr const char* kChangeDir = "changedir";
inline constexpr const char* kRmDir = "rmdir";
}  // namespace op

// Path rules of directory entries. Paths compare with letter case (file names on this system
// differ by case) except the drive letter. checkPermission compares the home directory and the
// entries normalised (platform::normalisePath), as the paths it is handed are.
// Exact match of an entry's directory and a path.
bool pathMatches(const std::string& dir, const std::string& path);
// The entry covers the path: the same directory, or a path below it. "C:\ftp" covers "C:\ftp",
// "C:\ftp\" and "C:\ftp\x" but not "C:\ftpold"; a directory ending in "\" covers whatever
// starts with it; an empty directory covers every path.
bool pathCovers(const std::string& dir, const std::string& path);

// The decision on already loaded files; `groups` is called only when the group's entries are
// needed. An unknown operation or account is refused.
bool checkPermission(const platform::IniFile& users,
                     const std::function<const platform::IniFile&()>& groups,
                     const std::string& account, const std::string& path,
                     const std::string& operation);

// Some entry of the account (its home directory included) or of its group lies strictly below
// `dir`. Rights follow paths, so renaming such a directory would carry that entry's files out
// from under the rights it gives them. An unknown account has none.
bool entryBelow(const platform::IniFile& users,
                const std::function<const platform::IniFile&()>& groups, const std::string& account,
                const std::string& dir);
// The directories the account has the list right in: its home, its own entries with the list
// letter, and the group entries it may change into. Normalised, drive letter upper-cased,
// ending in a backslash; an entry without a drive letter or with a ".." component is left out.
std::vector<std::string> listedDirectories(const platform::IniFile& users,
                                           const std::function<const platform::IniFile&()>& groups,
                                           const std::string& account);

// The passage directories are the ancestors of the listed ones: a client that walks a path one
// component at a time passes through them, and they show only the way on. For such a
// directory (normalised, ending in a backslash) that is not listed itself, the names of its
// subdirectories on the way; nothing for any other directory.
std::optional<std::set<std::string>> passageNames(const std::string& dir,
                                                  const std::vector<std::string>& listed);

// Reads users.dat (and groups.dat when needed) afresh.
bool checkPermission(const AccountFiles& files, const std::string& account, const std::string& path,
                     const std::string& operation);

// The same decision with both files kept between calls and re-read whenever they change on
// disk; with `cache` false it reads them at every call.
class PermissionChecker {
public:
    PermissionChecker(const std::string& usersPath, const std::string& groupsPath,
                      bool cache = true);
    explicit PermissionChecker(const AccountFiles& files, bool cache = true)
        : PermissionChecker(files.users, files.groups, cache) {}

    bool checkPermission(const std::string& account, const std::string& path,
                         const std::string& operation);

private:
    platform::DataFile users_;
    platform::DataFile groups_;
};

}  // namespace accounts
