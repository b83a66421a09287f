/*
 * Checks the account permission rules read from users.dat and groups.dat. Each row of a case table
 * is written into its own temporary folder and decided twice: once by the free checkPermission and
 * once by a PermissionChecker built over the same files, and both must give the expected answer.
 * Further tests pin down the path helpers pathCovers and pathMatches, entryBelow for directories
 * that hold an entry, and listedDirectories with passageNames for the directories an account may
 * list. They also cover the mapping between flags and the eight-letter rights string, and show
 * that a live PermissionChecker notices edits made on disk, including a restored old modification
 * time.
 */
#include "accounts/PermissionCheck.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "support/TempDir.h"

using namespace accounts;
using testsupport::TempDir;

namespace {

// One row of the table: the text of both files, the account and path asked about, the operation
// name and the expected answer. A null groups value leaves groups.dat unwritten.
struct Case {
    const char* what;
    const char* users;   // users.dat text
    const char* groups;  // groups.dat text
    const char* account;
    const char* path;
    const char* operation;
    bool expected;
};

// Home C:\ftp with the given rights.
#define HOME(perm) "[u]\nhomedir=C:\\ftp\nhomedirperm=" perm "\n"

// Rights sit at fixed positions R W D A M L S K, so an entry grants an operation only if its
// letter is in place. The path "C:\ftp\" against home C:\ftp is not an exact match, because
// matching needs identical text. It can only be covered, and covering a path below the entry needs
// S. That is why "-----L--" refuses it and "-----LS-" grants it.
const Case kCases[] = {
    // Home entry: files are decided through "covers", so they need the sub-directory letter.
    {"file in home without S", HOME("R-------"), "", "u", "C:\\ftp\\a.txt", "get", false},
    {"file in home with S", HOME("R-----S-"), "", "u", "C:\\ftp\\a.txt", "get", true},
    {"file below home with S", HOME("R-----S-"), "", "u", "C:\\ftp\\sub\\b.txt", "get", true},
    {"home itself, exact", HOME("-----L--"), "", "u", "C:\\ftp", "changedir", true},
    {"home entered with backslash needs S", HOME("-----L--"), "", "u", "C:\\ftp\\", "changedir",
     false},
    {"home entered with backslash and S", HOME("-----LS-"), "", "u", "C:\\ftp\\", "changedir",
     true},
    {"home stored with backslash, exact", "[u]\nhomedir=C:\\ftp\\\nhomedirperm=-----L--\n", "", "u",
     "C:\\ftp\\", "changedir", true},
    {"home stored with backslash, sub needs S", "[u]\nhomedir=C:\\ftp\\\nhomedirperm=-----L--\n",
     "", "u", "C:\\ftp\\pub\\", "changedir", false},

    // Covers respects path components.
    {"sibling sharing a prefix", HOME("R-----S-"), "", "u", "C:\\ftpold\\x.txt", "get", false},
    {"sibling file sharing a prefix", HOME("R-----S-"), "", "u", "C:\\ftp.txt", "get", false},
    {"entry ending in backslash", "[u]\ndirnum=1\ndir0=C:\\pub\\\nperm0=R-----S-\n", "", "u",
     "C:\\pub\\x", "get", true},
    {"entry ending in backslash, sibling", "[u]\ndirnum=1\ndir0=C:\\pub\\\nperm0=R-----S-\n", "",
     "u", "C:\\pubx\\y", "get", false},
    {"empty directory covers all", "[u]\ndirnum=1\ndir0=\nperm0=R-----S-\n", "", "u",
     "C:\\anything\\x", "get", true},
    {"drive root covers all", "[u]\nhomedir=C:\\\nhomedirperm=R-----S-\n", "", "u", "C:\\etc\\x",
     "get", true},

    // Letter case: paths with, drive letter without, permission letters without.
    {"path case differs", HOME("R-----S-"), "", "u", "C:\\FTP\\a.txt", "get", false},
    {"file name case differs", HOME("R-----S-"), "", "u", "C:\\ftp\\A.TXT", "get", true},
    {"drive letter case differs", HOME("R-----S-"), "", "u", "c:\\ftp\\a.txt", "get", true},
    {"lower-case rights", HOME("r-----s-"), "", "u", "C:\\ftp\\a.txt", "get", true},
    {"account name in other case", HOME("R-----S-"), "", "U", "C:\\ftp\\a.txt", "get", true},

    // Each operation asks for its own letter.
    {"put", HOME("-W----S-"), "", "u", "C:\\ftp\\a", "put", true},
    {"put without W", HOME("R-DAMLSK"), "", "u", "C:\\ftp\\a", "put", false},
    {"delete", HOME("--D---S-"), "", "u", "C:\\ftp\\a", "delete", true},
    {"rnfr needs D", HOME("--D---S-"), "", "u", "C:\\ftp\\a", "rnfr", true},
    {"rnfr needs S too", HOME("--D-----"), "", "u", "C:\\ftp\\a", "rnfr", false},
    {"makedir", HOME("----M-S-"), "", "u", "C:\\ftp\\new", "makedir", true},
    {"rmdir", HOME("------SK"), "", "u", "C:\\ftp\\old", "rmdir", true},
    {"rmdir without K", HOME("RWDAMLS-"), "", "u", "C:\\ftp\\old", "rmdir", false},
    {"append grants nothing", HOME("---A--S-"), "", "u", "C:\\ftp\\a", "get", false},
    {"short string", HOME("R"), "", "u", "C:\\ftp", "get", true},
    {"unknown operation", HOME("RWDAMLSK"), "", "u", "C:\\ftp\\a", "append", false},
    {"unknown account", HOME("RWDAMLSK"), "", "nobody", "C:\\ftp\\a", "get", false},

    // Account entries only grant; dirnum bounds the list.
    {"second account entry grants",
     "[u]\nhomedir=C:\\home\ndirnum=2\ndir0=C:\\a\nperm0=R-----S-\ndir1=C:\\b\nperm1=R-----S-\n",
     "", "u", "C:\\b\\x", "get", true},
    {"account entry without S for directory being entered",
     "[u]\ndirnum=1\ndir0=C:\\data\nperm0=-----L--\n", "", "u", "C:\\data\\", "changedir", false},
    {"entries beyond dirnum ignored",
     "[u]\ndirnum=2\ndir0=C:\\a\nperm0=R-----S-\ndir1=C:\\b\nperm1=R-----S-\n"
     "dir2=C:\\c\nperm2=R-----S-\ndir3=C:\\d\nperm3=R-----S-\n",
     "", "u", "C:\\c\\x", "get", false},
    {"missing dir key is no entry", "[u]\ndirnum=1\nperm0=R-----S-\n", "", "u", "C:\\x", "get",
     false},
    {"damaged huge dirnum", "[u]\ndirnum=9223372036854775807\ndir5=C:\\e\nperm5=R-----S-\n", "",
     "u", "C:\\e\\x", "get", true},

    // Group entries: consulted last, the first matching or covering entry decides.
    {"group entry entered with backslash", "[u]\ngroup=g\n",
     "[g]\ndirnum=1\ndir0=C:\\data\nperm0=-----L--\n", "u", "C:\\data\\", "changedir", true},
    {"first group entry grants", "[u]\ngroup=g\n",
     "[g]\ndirnum=2\ndir0=C:\\pub\nperm0=RW----S-\ndir1=C:\\pub\nperm1=------S-\n", "u",
     "C:\\pub\\a", "get", true},
    {"first group entry refuses", "[u]\ngroup=g\n",
     "[g]\ndirnum=2\ndir0=C:\\pub\nperm0=------S-\ndir1=C:\\pub\nperm1=RW----S-\n", "u",
     "C:\\pub\\a", "get", false},
    {"group entry that neither matches nor covers is skipped", "[u]\ngroup=g\n",
     "[g]\ndirnum=2\ndir0=C:\\other\nperm0=------S-\ndir1=C:\\pub\nperm1=R-----S-\n", "u",
     "C:\\pub\\a", "get", true},
    {"group prefix sibling not covered", "[u]\ngroup=g\n",
     "[g]\ndirnum=1\ndir0=C:\\pub\nperm0=R-----S-\n", "u", "C:\\public\\a", "get", false},
    {"account entry grants before a refusing group",
     "[u]\ngroup=g\ndirnum=1\ndir0=C:\\pub\nperm0=R-----S-\n",
     "[g]\ndirnum=1\ndir0=C:\\pub\nperm0=--------\n", "u", "C:\\pub\\a", "get", true},
    {"group name in other case", "[u]\ngroup=G\n", "[g]\ndirnum=1\ndir0=C:\\pub\nperm0=R-----S-\n",
     "u", "C:\\pub\\a", "get", true},
    {"group none", "[u]\ngroup=None\n", "[none]\ndirnum=1\ndir0=C:\\pub\nperm0=R-----S-\n", "u",
     "C:\\pub\\a", "get", false},
    {"unknown group", "[u]\ngroup=x\n", "[g]\ndirnum=1\ndir0=C:\\pub\nperm0=R-----S-\n", "u",
     "C:\\pub\\a", "get", false},
    {"no group file", "[u]\ngroup=g\n", nullptr, "u", "C:\\pub\\a", "get", false},

    // Entries are compared as the engine writes paths: one separator, no "." component. A
    // refusing entry typed otherwise must still refuse.
    {"refusing entry with doubled separator", "[u]\ngroup=g\n",
     "[g]\ndirnum=2\ndir0=C:\\pub\\\\private\nperm0=--------\ndir1=C:\\pub\nperm1=R-----S-\n", "u",
     "C:\\pub\\private\\a", "get", false},
    {"refusing entry with a dot component", "[u]\ngroup=g\n",
     "[g]\ndirnum=2\ndir0=C:\\pub\\.\\private\nperm0=--------\ndir1=C:\\pub\nperm1=R----LS-\n", "u",
     "C:\\pub\\private", "changedir", false},
    {"refusing entry with slashes", "[u]\ngroup=g\n",
     "[g]\ndirnum=2\ndir0=C:/pub//private/\nperm0=--------\ndir1=C:\\pub\nperm1=R-----S-\n", "u",
     "C:\\pub\\private\\a", "get", false},
    {"the sibling stays granted", "[u]\ngroup=g\n",
     "[g]\ndirnum=2\ndir0=C:\\pub\\\\private\nperm0=--------\ndir1=C:\\pub\nperm1=R-----S-\n", "u",
     "C:\\pub\\open\\a", "get", true},
    {"home and account entry typed with doubled separators",
     "[u]\nhomedir=C:\\\\ftp\\.\nhomedirperm=-----L--\ndirnum=1\ndir0=C:\\data\\\\in\nperm0=-W----"
     "S-\n",
     "", "u", "C:\\ftp\\", "changedir", true},
    {"account entry typed with doubled separators",
     "[u]\nhomedir=C:\\ftp\ndirnum=1\ndir0=C:\\data\\\\in\nperm0=-W----S-\n", "", "u",
     "C:\\data\\in\\up.txt", "put", true},
};

TEST(PermissionCheckTest, DecidesByEntryOrderAndPathRules) {
    // A fresh TempDir per case keeps one row's files out of the next. With groups null, no
    // groups.dat exists, and the "no group file" row expects a refusal.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("users.dat", c.users);
        if (c.groups)
            dir.write("groups.dat", c.groups);
        AccountFiles files = AccountFiles::inDirectory(dir.path());
        EXPECT_EQ(checkPermission(files, c.account, c.path, c.operation), c.expected);
        // The cached checker is built after the files are written and asked the same question, so
        // both ways of checking must agree on every row.
        PermissionChecker cached(files);
        EXPECT_EQ(cached.checkPermission(c.account, c.path, c.operation), c.expected);
    }
}

TEST(PermissionCheckTest, CoversAndMatches) {
    struct PathCase {
        const char* dir;
        const char* path;
        bool covers, matches;
    };
    // Covering holds when the path equals the directory or continues past it at a backslash. For
    // example, "C:\ftp" against "C:\ftpold" shares six characters, but the next one is 'o' rather
    // than a separator, so it is false. A directory stored with a trailing backslash covers only
    // what lies below it, not its own bare name. An empty directory covers everything. The drive
    // letter is compared without case and the rest with case.
    const PathCase cases[] = {
        {"C:\\ftp", "C:\\ftp", true, true},
        {"C:\\ftp", "C:\\ftp\\", true, false},
        {"C:\\ftp", "C:\\ftp\\x", true, false},
        {"C:\\ftp", "C:\\ftpold", false, false},
        {"C:\\ftp\\", "C:\\ftp", false, false},
        {"C:\\ftp\\", "C:\\ftp\\x", true, false},
        {"", "C:\\x", true, false},
        {"c:\\ftp", "C:\\ftp\\x", true, false},
        {"C:\\Ftp", "C:\\ftp\\x", false, false},
        {"C:\\f", "C:", false, false},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(std::string(c.dir) + " vs " + c.path);
        EXPECT_EQ(pathCovers(c.dir, c.path), c.covers);
        EXPECT_EQ(pathMatches(c.dir, c.path), c.matches);
    }
}

// A directory that holds an entry must keep its name (renaming it would move the entry's files
// away from the entry's rights); the entry itself, siblings and unrelated entries do not count.
TEST(PermissionCheckTest, EntryBelowADirectory) {
    // Each row parses its users and groups text into IniFile objects directly from the strings, so
    // no temporary folder is needed here.
    struct BelowCase {
        const char* what;
        const char* users;
        const char* groups;
        const char* dir;
        bool below;
    };
    const char* const groupPrivate =
        "[g]\ndirnum=2\ndir0=C:\\ftp\\pub\\private\nperm0=--------\ndir1=C:\\ftp\\pub\nperm1="
        "RWDAMLSK\n";
    const char* const withGroup = "[u]\nhomedir=C:\\ftp\nhomedirperm=RWDAMLSK\ngroup=g\n";
    // Only an entry strictly below the asked directory counts. "C:\" holds the home C:\ftp, so it
    // is true. "C:\ftp\pubs" merely shares a prefix with "C:\ftp\pub\private", so it is false.
    // Without a group key, the groups file's entries are not the account's.
    const BelowCase cases[] = {
        {"group entry inside", withGroup, groupPrivate, "C:\\ftp\\pub", true},
        {"group entry inside, path with backslash", withGroup, groupPrivate, "C:\\ftp\\pub\\",
         true},
        {"the entry's own directory", withGroup, groupPrivate, "C:\\ftp\\pub\\private", false},
        {"a sibling", withGroup, groupPrivate, "C:\\ftp\\pubs", false},
        {"a directory beside the entries", withGroup, groupPrivate, "C:\\ftp\\other", false},
        {"the home directory inside", withGroup, "", "C:\\", true},
        {"account entry inside", "[u]\nhomedir=C:\\ftp\ndirnum=1\ndir0=C:\\ftp\\a\\b\nperm0=R\n",
         "", "C:\\ftp\\a", true},
        {"entry typed with doubled separators",
         "[u]\nhomedir=C:\\ftp\ndirnum=1\ndir0=C:\\ftp\\\\a\\b\\\nperm0=R\n", "", "C:\\ftp\\a",
         true},
        {"the group of no group", "[u]\nhomedir=C:\\ftp\n", groupPrivate, "C:\\ftp\\pub", false},
        {"an unknown account", "", groupPrivate, "C:\\ftp\\pub", false},
    };
    for (const BelowCase& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::IniFile users("users.dat", c.users);
        const platform::IniFile groups("groups.dat", c.groups);
        // The groups file is handed over as a function returning a reference rather than as the
        // file itself.
        EXPECT_EQ(entryBelow(
                      users, [&]() -> const platform::IniFile& { return groups; }, "u", c.dir),
                  c.below);
    }
}

// The directories an account may list, and the passages that lead there.
TEST(PermissionCheckTest, ListedDirectoriesAndTheirPassages) {
    struct ListedCase {
        const char* what;
        const char* users;
        const char* groups;
        std::vector<std::string> listed;
    };
    const ListedCase cases[] = {
        {"home, whatever its rights",
         "[u]\nhomedir=C:\\srv\\ftp\nhomedirperm=R-------\n",
         "",
         {"C:\\srv\\ftp\\"}},
        {"own entries with the list letter, normalised",
         "[u]\nhomedir=c:/home/u/"
         "\ndirnum=3\ndir0=C:\\a\\\\b\nperm0=-----L--\ndir1=C:\\no\nperm1="
         "R-----S-\ndir2=C:\\x\\..\\etc\nperm2=-----LS-\n",
         "",
         {"C:\\home\\u\\", "C:\\a\\b\\"}},
        {"group entries where they decide",
         "[u]\nhomedir=C:\\h\ngroup=g\n",
         "[g]\ndirnum=4\ndir0=C:\\pub\nperm0=--------\ndir1=C:\\pub\\deep\nperm1=-----LS-\n"
         "dir2=C:\\data\nperm2=-----L--\ndir3=\\\\srv\\share\nperm3=-----LS-\n",
         {"C:\\h\\", "C:\\data\\"}},
        {"no drive, no entry", "[u]\nhomedir=relative\\dir\n", "", {}},
        {"unknown account", "[v]\nhomedir=C:\\h\n", "", {}},
    };
    for (const ListedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::IniFile users("users.dat", c.users), groups("groups.dat", c.groups);
        EXPECT_EQ(listedDirectories(
                      users, [&]() -> const platform::IniFile& { return groups; }, "u"),
                  c.listed);
    }

    using Names = std::optional<std::set<std::string>>;
    // Directories here are written as listedDirectories returns them: full paths, each ending in a
    // backslash.
    const std::vector<std::string> listed = {"C:\\home\\u\\ftp\\", "C:\\home\\u\\ftp\\in\\",
                                             "C:\\srv\\pub\\", "C:\\home\\shared\\"};
    const std::pair<std::string, Names> passages[] = {
        {"C:\\", Names({"home", "srv"})},
        {"c:\\home\\", Names({"u", "shared"})},
        {"C:\\home\\u\\", Names({"ftp"})},
        {"C:\\home\\u\\ftp\\", std::nullopt},      // listed itself
        {"C:\\home\\u\\ftp\\in\\", std::nullopt},  // listed itself
        {"C:\\home\\u\\ftp\\in\\x\\", std::nullopt},
        {"C:\\Home\\", std::nullopt},  // names keep their letter case
        {"C:\\hom\\", std::nullopt},   // components, not characters
        {"C:\\srv\\", Names({"pub"})},
        {"D:\\", std::nullopt},
    };
    for (const auto& [dir, names] : passages)
        EXPECT_EQ(passageNames(dir, listed), names) << dir;
}

TEST(PermissionCheckTest, BuildAndParseStrings) {
    // The eight flags are taken in the string's positional order, so read, delete, list and
    // subdirectories give "R-D--LS-".
    EXPECT_EQ(buildPermissionString(true, false, true, false, false, true, true, false),
              "R-D--LS-");
    EXPECT_EQ(buildPermissionString(PermissionFlags{}), "--------");
    PermissionFlags all{true, true, true, true, true, true, true, true};
    EXPECT_EQ(buildPermissionString(all), "RWDAMLSK");
    EXPECT_EQ(parsePermissionString("rwdamlsk"), all);
    PermissionFlags rs;
    rs.read = true;
    rs.subDirs = true;
    EXPECT_EQ(parsePermissionString("R-----S-"), rs);
    // Parsing accepts a letter in either case, but only at its own position. In "RS" the S sits at
    // position 1, where W belongs, so only read is set. In "WR------" neither letter is in its
    // place, so nothing is set.
    EXPECT_EQ(parsePermissionString("RS"), PermissionFlags{.read = true});  // position counts
    EXPECT_EQ(parsePermissionString("WR------"), PermissionFlags{});        // wrong positions
}

TEST(PermissionCheckTest, CachedCheckerSeesEditsOnDisk) {
    TempDir dir;
    dir.write("users.dat", "[u]\nhomedir=C:\\ftp\nhomedirperm=R-----S-\ngroup=g\n");
    dir.write("groups.dat", "[g]\ndirnum=1\ndir0=C:\\pub\nperm0=R-----S-\n");
    // The two grants below are read once, so the checker holds a cached view of both files before
    // the edits.
    PermissionChecker checker(AccountFiles::inDirectory(dir.path()));
    ASSERT_TRUE(checker.checkPermission("u", "C:\\ftp\\a", "get"));
    ASSERT_TRUE(checker.checkPermission("u", "C:\\pub\\a", "get"));

    // Same size, same inode, right after the last read.
    dir.write("users.dat", "[u]\nhomedir=C:\\ftp\nhomedirperm=------S-\ngroup=g\n");
    // The rewrite changes only the rights text, yet the cached grant for the home must turn into a
    // refusal on the next check.
    EXPECT_FALSE(checker.checkPermission("u", "C:\\ftp\\a", "get"));
    dir.write("groups.dat", "[g]\ndirnum=1\ndir0=C:\\pub\nperm0=-W----S-\n");
    // groups.dat is followed the same way: its entry now lacks R, so the group grant is withdrawn.
    EXPECT_FALSE(checker.checkPermission("u", "C:\\pub\\a", "get"));

    // An old file restored with its old modification time (as copies that keep times do) is
    // still noticed.
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    // Both the access and modification times are set to the same fixed second count, far older
    // than the write just made.
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file("users.dat").c_str(), old, 0), 0);
    // Let the change age past the window in which a fresh stamp is not trusted.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(checker.checkPermission("u", "C:\\ftp\\a", "get"));  // cached from here on
    dir.write("users.dat", "[u]\nhomedir=C:\\ftp\nhomedirperm=R-----S-\ngroup=g\n");
    // The content changes back to granting but gets the very same old stamp. The checker still
    // switches to a grant, so an unchanged modification time alone does not keep a stale cache.
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file("users.dat").c_str(), old, 0), 0);
    EXPECT_TRUE(checker.checkPermission("u", "C:\\ftp\\a", "get"));

    // A removed file reads as empty.
    std::remove(dir.file("users.dat").c_str());
    // With users.dat gone, account u is unknown, and the home entry grants nothing.
    EXPECT_FALSE(checker.checkPermission("u", "C:\\ftp\\a", "get"));
}

}  // namespace
