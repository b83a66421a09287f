// Permission strings and the permission decision over hand-edited account and group files.
// Input: a permission string, users.dat, groups.dat, a path and an account name, separated by
// 0xFF bytes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "MemFile.h"
#include "accounts/PermissionCheck.h"
#include "accounts/PermissionString.h"

using namespace accounts;

namespace {

// Each of the eight flags must agree with hasPermissionLetter for the letter at the same index of
// kLetters, in the order r, w, d, a, m, l, s, k. The string built back from the flags must be
// eight characters long and must parse to the same flags.
void checkPermissionString(const std::string& text) {
    static constexpr char kLetters[] = "rwdamlsk";
    PermissionFlags flags = parsePermissionString(text);
    const bool got[8] = {flags.read, flags.write, flags.del,     flags.append,
                         flags.make, flags.list,  flags.subDirs, flags.removeDir};
    for (size_t i = 0; i < 8; ++i)
        fuzzcheck::check(got[i] == hasPermissionLetter(text, i, kLetters[i]),
                         "flag and letter disagree", text);
    PermissionString built = buildPermissionString(flags);
    fuzzcheck::check(built.size() == 8, "built string not eight characters", text);
    fuzzcheck::check(parsePermissionString(built) == flags, "built string reads differently", text);
}

// Returns the bytes before the next 0xFF and moves rest past that byte. With no 0xFF left, the
// whole remainder is the part and rest becomes empty, so every later call returns an empty part.
// Example: "a\xffb" yields "a", then "b", then "".
std::string_view nextPart(std::string_view& rest) {
    size_t end = rest.find('\xff');
    std::string_view part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // These are kept across runs; each run hands them its own bytes through hold.
    static MemFile usersFile, groupsFile;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string perm(nextPart(rest));
    checkPermissionString(perm);

    platform::IniFile users(usersFile.hold(nextPart(rest)));
    platform::IniFile groups(groupsFile.hold(nextPart(rest)));
    const std::string path(nextPart(rest));
    const std::string account(nextPart(rest));
    // checkPermission reaches the group file through this getter rather than taking it directly.
    auto groupsOf = [&]() -> const platform::IniFile& { return groups; };
    // The seven known operations run only for crashes and hangs; their answers depend on the
    // hand-edited files, so they are not checked.
    for (const char* operation :
         {op::kGet, op::kPut, op::kDelete, op::kRnfr, op::kMakeDir, op::kChangeDir, op::kRmDir})
        checkPermission(users, groupsOf, account, path, operation);
    // A name outside the listed operations must be refused, whatever the files grant.
    fuzzcheck::check(!checkPermission(users, groupsOf, account, path, "append"),
                     "unknown operation granted", path);
    // An account with no section in users.dat must never be granted a download.
    if (!users.sectionExists(account))
        fuzzcheck::check(!checkPermission(users, groupsOf, account, path, op::kGet),
                         "unknown account granted", account);
    // The permission string also serves as a path pattern here: whenever it matches the path
    // exactly, it must also cover it.
    if (pathMatches(perm, path))
        fuzzcheck::check(pathCovers(perm, path), "an exact match does not cover", path);
    return 0;
}
