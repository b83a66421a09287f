// The command-line administration on a temporary data directory, parsed and run as main does:
// results, refusals with their messages and exit statuses, and what each leaves on disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/AdminCli.h"
#include "config/CommandLine.h"
#include "platform/DrivePath.h"
#include "platform/FileLock.h"
#include "platform/IniFile.h"
#include "support/TempDir.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

// Holds what one command produced: its exit status and the exact text it wrote to standard output
// and standard error, so tests compare messages byte for byte.
struct CliRun {
    int status;
    std::string out, err;
};

// Each test gets a fresh temporary directory that run passes as --home, so users.dat, groups.dat,
// admins.dat and bans are created there and nothing leaks between tests.
class AdminCliTest : public ::testing::Test {
protected:
    // The home subdirectory exists before every test, so adds that point --dir at it pass the
    // existence check without --create-dir; without it those adds would be refused with the "does
    // not exist" message.
    AdminCliTest() { fs::create_directories(dir.file("home")); }

    // args is taken by value, so putting --home and the fixture directory in front does not change
    // the caller's vector; tests that need another data directory, or none, call runRaw instead.
    CliRun run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--home", dir.path()});
        return runRaw(args);
    }
    // open_memstream gives FILE streams backed by buffers it allocates, so the command writes
    // through the same stdio calls it would use on the real streams.
    static CliRun runRaw(const std::vector<std::string>& args) {
        char* outText = nullptr;
        char* errText = nullptr;
        size_t outSize = 0, errSize = 0;
        FILE* out = open_memstream(&outText, &outSize);
        FILE* err = open_memstream(&errText, &errSize);
        CliRun r;
        r.status = app::runAdminCommand(args, out, err);
        // The buffer pointer and size are only final once the stream is flushed or closed, so both
        // streams are closed before they are read; reading first could give stale or empty text.
        std::fclose(out);
        std::fclose(err);
        r.out.assign(outText, outSize);
        r.err.assign(errText, errSize);
        // Buffers from open_memstream belong to the caller and are released with free after their
        // text has been copied into the result.
        std::free(outText);
        std::free(errText);
        return r;
    }
    // The default password "pw" matters later: the export and import test expects "pw" to travel
    // with the accounts.
    CliRun addUser(const std::string& name, const std::string& password = "pw") {
        return run({"user", "add", name, "--password", password, "--dir", dir.file("home")});
    }
    std::string password(const std::string& name) const {
        return platform::IniFile(dir.file("users.dat")).readString(name, "password", "<none>");
    }
    // The form users.dat is expected to keep: the home path converted by driveFromPosix, followed
    // by one trailing backslash.
    std::string home() const { return platform::driveFromPosix(dir.file("home")) + "\\"; }

    testsupport::TempDir dir;
};

// The --dir value ends in "//./" yet must be stored exactly as home(), and the password must be
// written to users.dat but never echoed on standard output.
TEST_F(AdminCliTest, UserAddWritesTheAccountInDriveForm) {
    CliRun r = run({"user", "add", "Alice", "--password", "s3cret", "--dir",
                    dir.file("home") + "//./", "--perm", "rw-aml--"});
    ASSERT_EQ(r.status, config::kExitDone) << r.err;
    EXPECT_EQ(r.out, "User Alice added\n");
    EXPECT_EQ(r.out.find("s3cret"), std::string::npos);

    platform::IniFile users(dir.file("users.dat"));
    EXPECT_EQ(users.readString("Alice", "password", ""), "s3cret");
    EXPECT_EQ(users.readString("Alice", "homedir", ""), home());  // stored normalised
    // Rights letters are stored upper-cased: "rw-aml--" becomes "RW-AML--".
    EXPECT_EQ(users.readString("Alice", "homedirperm", ""), "RW-AML--");
    EXPECT_EQ(users.readString("Alice", "enable", ""), "Yes");
    EXPECT_EQ(users.readString("Alice", "icon", ""), "3");
    EXPECT_EQ(fs::status(dir.file("users.dat")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // Without --perm no right is written. A drive path is stored normalised too.
    ASSERT_EQ(run({"user", "add", "bob", "--password", "pw", "--dir",
                   "C:" + platform::driveFromPosix(dir.file("home")).substr(2) + "\\\\.\\x\\.."})
                  .status,
              config::kExitDone);
    // users loaded users.dat before the second add, so it must reload or it would not see bob at
    // all.
    users.reload();
    EXPECT_FALSE(users.valueExists("bob", "homedirperm"));
    // The second --dir is "C:" plus driveFromPosix's result without its first two characters, then
    // \\.\x\.. ; the doubled separator, the "." and the "x\.." pair all collapse, so the stored
    // value again equals home().
    EXPECT_EQ(users.readString("bob", "homedir", ""), home());
}

TEST_F(AdminCliTest, UserListShowsColumnsOrTabSeparatedLines) {
    CliRun empty = run({"user", "list"});
    EXPECT_EQ(empty.status, config::kExitDone);
    EXPECT_EQ(empty.out, "No accounts.\n");
    // With no accounts the table prints a notice while tsv prints nothing, so a script reading tsv
    // sees zero lines rather than a message it would take for data.
    EXPECT_EQ(run({"user", "list", "--format", "tsv"}).out, "");

    // groups.dat is written by hand so that --group staff names an existing group.
    dir.write("groups.dat", "[staff]\r\n");
    ASSERT_EQ(run({"user", "add", "Alice", "--password", "pw", "--dir", dir.file("home"), "--perm",
                   "RW-AML--", "--group", "staff"})
                  .status,
              config::kExitDone);
    ASSERT_EQ(addUser("bo").status, config::kExitDone);
    platform::IniFile users(dir.file("users.dat"));
    // Hand edits: bo is disabled, and an account whose name holds a tab has only a homedir, so its
    // missing keys show the defaults: enabled, no group and no rights.
    users.writeString("bo", "enable", "No");
    users.writeString("Ann\tB", "homedir", "D:\\elsewhere\\");  // edited by hand
    ASSERT_TRUE(users.save());

    const std::string h = dir.file("home");
    // The Home column is as wide as its longest cell; this assertion makes h that cell, so
    // h.size() is the right width for the expected rows.
    ASSERT_GT(h.size(), 13u);  // wider than "D:\elsewhere\"
    // Builds one expected table row: each cell is padded to its column's width plus two spaces,
    // and Rights comes last, unpadded. Widths are the longest cell in each column, header
    // included: 6 for the escaped name "Ann\tB", 7 for "Enabled", 5 for "Group" and "staff".
    auto line = [&](std::string name, std::string enabled, std::string group, std::string home,
                    std::string rights) {
        auto cell = [](std::string text, size_t width) {
            // For example cell("bo", 6) gives "bo" followed by 6 spaces, 8 characters in all.
            return text + std::string(width - text.size() + 2, ' ');
        };
        return cell(name, 6) + cell(enabled, 7) + cell(group, 5) + cell(home, h.size()) + rights +
               "\n";
    };
    CliRun table = run({"user", "list"});
    EXPECT_EQ(table.status, config::kExitDone);
    // The tab in the name is printed as a backslash and a t, so it can break neither the columns
    // nor the tsv fields; the rows come in the order the accounts were written, not sorted, since
    // Ann\tB follows bo.
    EXPECT_EQ(table.out, line("Name", "Enabled", "Group", "Home", "Rights") +
                             line("Alice", "yes", "staff", h, "RW-AML--") +
                             line("bo", "no", "-", h, "--------") +
                             line("Ann\\tB", "yes", "-", "D:\\elsewhere\\", "--------"));

    CliRun tsv = run({"user", "list", "--format", "tsv"});
    // tsv has no header row and leaves the group field empty where the table shows "-"; missing
    // rights are still shown as "--------".
    EXPECT_EQ(tsv.out, "Alice\tyes\tstaff\t" + h + "\tRW-AML--\n" + "bo\tno\t\t" + h +
                           "\t--------\n" + "Ann\\tB\tyes\t\tD:\\elsewhere\\\t--------\n");
}

// Every refused add must exit with kExitRefused, write one prefixed line to standard error and
// nothing to standard output, and leave users.dat and the file system untouched.
TEST_F(AdminCliTest, UserAddRefusalsLeaveNothingBehind) {
    dir.write("groups.dat", "[staff]\r\ndate=2024-01-01\r\n");
    ASSERT_EQ(addUser("Alice").status, config::kExitDone);
    const std::string h = dir.file("home");
    const std::string missing = dir.file("missing/deeper");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // In the last case D:\ftp shows up in the message with a trailing backslash, i.e. normalised
    // before the check, and is refused because C: is the only drive.
    const Case cases[] = {
        // A name users.dat already holds, in any letter case, is never overwritten, and a home
        // directory made for it is removed again.
        {{"user", "add", "alice", "--password", "x", "--dir", missing, "--create-dir"},
         "User already exists please choose a different account name"},
        {{"user", "add", "", "--password", "x", "--dir", h}, "Username can't be blank"},
        {{"user", "add", "carol", "--password", "x", "--dir", missing},
         "home directory " + missing + " does not exist; create it first or pass --create-dir"},
        {{"user", "add", "carol", "--password", "", "--dir", h},
         "a password is required (pass --allow-blank-password to allow none)"},
        {{"user", "add", "carol", "--password", "x", "--dir", h, "--group", "Staff"},
         "Group Staff doesn't exist"},
        {{"user", "add", "carol", "--password", "x", "--dir", dir.file("users.dat"),
          "--create-dir"},
         "home directory " + dir.file("users.dat") + " is not a directory"},
        {{"user", "add", "carol", "--password", "x", "--dir", "D:\\ftp"},
         "home directory D:\\ftp\\ cannot exist: drive C: (this machine's root) is the only "
         "drive"},
    };
    const std::string before = dir.read("users.dat");
    for (const auto& c : cases) {
        CliRun r = run(c.args);
        // The message is streamed on failure so the failing case can be identified.
        EXPECT_EQ(r.status, config::kExitRefused) << c.message;
        EXPECT_EQ(r.err, "tarnby-ftp: " + c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(dir.read("users.dat"), before);
    EXPECT_FALSE(fs::exists(dir.file("missing")));

    // Lower-case staff, as written in groups.dat, is accepted where Staff was refused, so --group
    // must match the group's letter case exactly.
    CliRun grouped =
        run({"user", "add", "carol", "--password", "x", "--dir", h, "--group", "staff"});
    EXPECT_EQ(grouped.status, config::kExitDone) << grouped.err;
}

// Blank passwords and missing home directories are refused unless a flag allows them, and
// --allow-blank-password holds only for the command it is given to.
TEST_F(AdminCliTest, FlagsAnswerWhatTheWindowWouldAsk) {
    const std::string missing = dir.file("new/home");
    CliRun r = run({"user", "add", "dora", "--password", "", "--allow-blank-password", "--dir",
                    missing, "--create-dir"});
    ASSERT_EQ(r.status, config::kExitDone) << r.err;
    // The directory notice is printed before the add notice, and the nested new/home path is
    // created in full.
    EXPECT_EQ(r.out, "Created home directory " + missing + "\nUser dora added\n");
    EXPECT_TRUE(fs::is_directory(missing));
    EXPECT_EQ(password("dora"), "");

    EXPECT_EQ(run({"user", "passwd", "dora", "pw"}).status, config::kExitDone);
    // Without the flag a blank password is refused even for an account that was created blank, and
    // the stored "pw" stays.
    r = run({"user", "passwd", "dora", ""});
    EXPECT_EQ(r.status, config::kExitRefused);
    EXPECT_EQ(r.err,
              "tarnby-ftp: a password is required (pass --allow-blank-password to allow "
              "none)\n");
    EXPECT_EQ(password("dora"), "pw");
    EXPECT_EQ(run({"user", "passwd", "dora", "", "--allow-blank-password"}).status,
              config::kExitDone);
    EXPECT_EQ(password("dora"), "");
}

// A mistyped --home must not look like a directory without accounts; the adding commands make
// it and say so, unless they are refused.
TEST_F(AdminCliTest, DataDirectoryThatDoesNotExist) {
    const std::string absent = dir.file("absent");
    dir.write("plain", "x");
    // A missing path and a plain file given as --home must both fail the same way for every
    // command that only reads or removes, so a mistyped path is not taken for an empty data
    // directory.
    for (const std::string& home : {absent, dir.file("plain")}) {
        for (const std::vector<std::string>& command :
             std::vector<std::vector<std::string>>{{"user", "list"},
                                                   {"user", "list", "--format", "tsv"},
                                                   {"user", "delete", "a"},
                                                   {"user", "passwd", "a", "b"},
                                                   {"ban", "list"},
                                                   {"ban", "remove", "1.2.3.4"}}) {
            // runRaw is used because --home is set here rather than by the fixture.
            std::vector<std::string> args{"--home", home};
            args.insert(args.end(), command.begin(), command.end());
            CliRun r = runRaw(args);
            EXPECT_EQ(r.status, config::kExitRefused) << command[1];
            EXPECT_EQ(r.err, "tarnby-ftp: no data directory at " + home + "\n");
            EXPECT_EQ(r.out, "");
        }
    }
    // ban add would create a missing data directory, but it cannot turn a plain file into one, so
    // it gives its own message.
    CliRun r = runRaw({"--home", dir.file("plain"), "ban", "add", "1.2.3.4"});
    EXPECT_EQ(r.status, config::kExitRefused);
    EXPECT_EQ(r.err, "tarnby-ftp: " + dir.file("plain") + " is not a directory\n");

    // Refused: nothing made.
    const std::string nested = absent + "/data";
    EXPECT_EQ(runRaw({"--home", nested, "ban", "add", "carol"}).status, config::kExitRefused);
    EXPECT_EQ(runRaw({"--home", nested, "user", "add", "a", "--password", "p", "--dir",
                      dir.file("home"), "--group", "g"})
                  .status,
              config::kExitRefused);
    EXPECT_FALSE(fs::exists(absent));

    // A valid add creates the whole chain absent/data and reports that before reporting the new
    // account.
    r = runRaw(
        {"--home", nested, "user", "add", "a", "--password", "p", "--dir", dir.file("home")});
    EXPECT_EQ(r.status, config::kExitDone) << r.err;
    EXPECT_EQ(r.out, "Created data directory " + nested + "\nUser a added\n");
    EXPECT_TRUE(fs::exists(nested + "/users.dat"));
    // absent already exists now, so only its bans subdirectory is created and reported.
    r = runRaw({"--home", absent + "/bans", "ban", "add", "10.0.0.1"});
    EXPECT_EQ(r.out, "Created data directory " + absent + "/bans\nBan 10.0.0.1 added\n");
}

TEST_F(AdminCliTest, UserDeleteAndPasswd) {
    ASSERT_EQ(addUser("Alice").status, config::kExitDone);
    CliRun r = run({"user", "passwd", "Alice", "n3w"});
    EXPECT_EQ(r.status, config::kExitDone);
    EXPECT_EQ(r.out, "Password changed\n");
    EXPECT_EQ(password("Alice"), "n3w");

    // passwd looks names up exactly, unlike add, which refuses a new name that differs from an
    // existing one only in letter case.
    r = run({"user", "passwd", "alice", "x"});  // names are exact
    EXPECT_EQ(r.status, config::kExitRefused);
    EXPECT_EQ(r.err, "tarnby-ftp: User alice doesn't exist\n");

    r = run({"user", "delete", "Alice"});
    EXPECT_EQ(r.status, config::kExitDone);
    EXPECT_EQ(r.out, "User deleted\n");
    // Delete removes the whole section, and deleting the same account again is refused.
    EXPECT_FALSE(platform::IniFile(dir.file("users.dat")).sectionExists("Alice"));
    EXPECT_EQ(run({"user", "delete", "Alice"}).status, config::kExitRefused);
}

// A writer that cannot have the file to itself says so instead of reporting success.
TEST_F(AdminCliTest, ChangeRefusedWhileAnotherProgramHoldsTheFile) {
    // A held lock must make passwd fail without writing; the same command succeeds once the lock
    // is released, which shows the lock alone caused the refusal.
    ASSERT_EQ(addUser("Alice").status, config::kExitDone);
    const std::string before = dir.read("users.dat");
    platform::FileLock held;
    ASSERT_TRUE(held.acquire(dir.file("users.dat"), 0));
    CliRun r = run({"user", "passwd", "Alice", "n3w"});
    EXPECT_EQ(r.status, config::kExitRefused);
    EXPECT_EQ(r.out, "");
    // Only the end of the message is checked; the error names a separate users.dat.lock file next
    // to users.dat.
    EXPECT_NE(r.err.find("users.dat.lock: another program keeps it locked"), std::string::npos)
        << r.err;
    EXPECT_EQ(dir.read("users.dat"), before);
    held.release();
    EXPECT_EQ(run({"user", "passwd", "Alice", "n3w"}).status, config::kExitDone);
}

// The one password rule: what the login would trim or cannot receive is refused, not stored.
TEST_F(AdminCliTest, PasswordsFollowTheOneRule) {
    ASSERT_EQ(addUser("Alice").status, config::kExitDone);
    // Blanks inside a password are allowed; only blanks or control characters at either end, or
    // control characters anywhere, are rejected.
    EXPECT_EQ(run({"user", "passwd", "Alice", "inner blank"}).status, config::kExitDone);
    EXPECT_EQ(password("Alice"), "inner blank");
    struct Case {
        std::string password, message;
    };
    const Case cases[] = {
        {"  spaced out  ", "the password begins or ends with a blank or a control character"},
        {"tab\there", "the password contains a tab or another control character"},
    };
    for (const Case& c : cases) {
        CliRun r = run({"user", "passwd", "Alice", c.password});
        // These are rejected as bad arguments, with the subcommand named in the message, not as
        // refusals.
        EXPECT_EQ(r.status, config::kExitBadArguments);
        // rfind at position 0 tests for a prefix, so the message may go on after the quoted part.
        EXPECT_EQ(r.err.rfind("tarnby-ftp: user passwd: " + c.message, 0), 0u) << r.err;
    }
    // A password made only of blanks exits with the refused status, not the bad-arguments status
    // used above.
    EXPECT_EQ(run({"user", "passwd", "Alice", "   "}).status, config::kExitRefused);
    EXPECT_EQ(password("Alice"), "inner blank");
}

TEST_F(AdminCliTest, BansByAddressOrAccountName) {
    EXPECT_EQ(run({"ban", "list"}).out, "No bans.\n");
    ASSERT_EQ(addUser("Alice").status, config::kExitDone);
    // The address is stored as typed, with its leading zeros, as the list checks later.
    EXPECT_EQ(run({"ban", "add", "192.168.001.010"}).status, config::kExitDone);
    EXPECT_EQ(run({"ban", "add", "Alice"}).status, config::kExitDone);
    struct Case {
        std::string text, message;
    };
    const Case refused[] = {
        {"192.168.1.10", "Ban: 192.168.1.10 already exists"},
        {"256.1.1.1", "256.1.1.1 is not a valid account or valid IP address"},
        {"carol", "carol is not a valid account or valid IP address"},
        {"", "Ban can't be blank"},
    };
    for (const auto& c : refused) {
        CliRun r = run({"ban", "add", c.text});
        EXPECT_EQ(r.status, config::kExitRefused) << c.text;
        EXPECT_EQ(r.err, "tarnby-ftp: " + c.message + "\n");
    }

    CliRun list = run({"ban", "list"});
    EXPECT_EQ(list.status, config::kExitDone);
    // Columns are padded to their longest cell plus two spaces: "Ban" and every address to 17
    // characters, "Banned by" and "Local user" to 12.
    EXPECT_EQ(list.out.rfind("Ban              Banned by   Banned on", 0), 0u) << list.out;
    EXPECT_NE(list.out.find("\n192.168.001.010  Local user  "), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\nAlice            Local user  "), std::string::npos) << list.out;
    CliRun tsv = run({"ban", "list", "--format", "tsv"});
    // tsv has no header and starts with the first ban added; one row ends with the field Never.
    EXPECT_EQ(tsv.out.rfind("192.168.001.010\tLocal user\t", 0), 0u) << tsv.out;
    EXPECT_NE(tsv.out.find("\nAlice\tLocal user\t"), std::string::npos);
    EXPECT_NE(tsv.out.find("\tNever\n"), std::string::npos);

    EXPECT_EQ(run({"ban", "remove", "Alice"}).out, "Ban Alice removed\n");
    CliRun gone = run({"ban", "remove", "Alice"});
    EXPECT_EQ(gone.status, config::kExitRefused);
    EXPECT_EQ(gone.err, "tarnby-ftp: Ban: Alice doesn't exist\n");
    // After removal the name is absent from the whole list, and a second removal is refused.
    EXPECT_EQ(run({"ban", "list"}).out.find("Alice"), std::string::npos);
}

// Each option changes only its own field, and the password "pw" is kept.
TEST_F(AdminCliTest, UserEditChangesOnlyWhatIsGiven) {
    ASSERT_EQ(addUser("Alice").status, config::kExitDone);
    ASSERT_EQ(run({"group", "add", "staff"}).status, config::kExitDone);
    CliRun r = run({"user", "edit", "Alice", "--perm", "rwdamlsk", "--group", "staff", "--disable",
                    "--dir", dir.file("other"), "--create-dir"});
    ASSERT_EQ(r.status, config::kExitDone) << r.err;
    EXPECT_EQ(r.out, "Created home directory " + dir.file("other") + "\nUser Alice changed\n");
    platform::IniFile users(dir.file("users.dat"));
    EXPECT_EQ(users.readString("Alice", "homedirperm", ""), "RWDAMLSK");
    EXPECT_EQ(users.readString("Alice", "group", ""), "staff");
    EXPECT_EQ(users.readString("Alice", "enable", ""), "No");
    EXPECT_EQ(users.readString("Alice", "homedir", ""),
              platform::driveFromPosix(dir.file("other")) + "\\");
    EXPECT_EQ(users.readString("Alice", "password", ""), "pw");

    // "--group=" gives an empty value, which clears the group: the key stays but is empty, so the
    // default "x" is not returned.
    ASSERT_EQ(run({"user", "edit", "Alice", "--enable", "--group="}).status, config::kExitDone);
    users.reload();
    EXPECT_EQ(users.readString("Alice", "enable", ""), "Yes");
    EXPECT_EQ(users.readString("Alice", "group", "x"), "");

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // In every bad case the stored rights must stay as they are (checked at 378); the --perm xyz
    // message is not compared, only its bad-arguments status.
    const Case cases[] = {
        {{"user", "edit", "Alice"},
         config::kExitBadArguments,
         "tarnby-ftp: user edit: nothing to change (give --perm, --dir, --group, --enable or "
         "--disable)\n"},
        {{"user", "edit", "Alice", "--enable", "--disable"},
         config::kExitBadArguments,
         "tarnby-ftp: user edit: give --enable or --disable, not both\n"},
        {{"user", "edit", "Alice", "--perm", "xyz"}, config::kExitBadArguments, ""},
        {{"user", "edit", "nobody", "--enable"},
         config::kExitRefused,
         "tarnby-ftp: User nobody doesn't exist\n"},
        {{"user", "edit", "Alice", "--group", "ghosts"},
         config::kExitRefused,
         "tarnby-ftp: Group ghosts doesn't exist\n"},
        {{"user", "edit", "Alice", "--dir", dir.file("nowhere")},
         config::kExitRefused,
         "tarnby-ftp: home directory " + dir.file("nowhere") +
             " does not exist; create it first or pass --create-dir\n"},
    };
    for (const Case& c : cases) {
        CliRun bad = run(c.args);
        // The last argument of the case is streamed to identify it on failure.
        EXPECT_EQ(bad.status, c.status) << c.args.back();
        if (!c.err.empty()) {
            EXPECT_EQ(bad.err, c.err);
        }
    }
    // Reloads so the check sees what the failed commands left on disk.
    users.reload();
    EXPECT_EQ(users.readString("Alice", "homedirperm", ""), "RWDAMLSK");
}

TEST_F(AdminCliTest, GroupsAndAdministrators) {
    ASSERT_EQ(addUser("Alice").status, config::kExitDone);
    EXPECT_EQ(run({"group", "add", "staff"}).out, "Group staff added\n");
    // Group names clash ignoring letter case, and "none" is reserved because it would read as no
    // group.
    CliRun twice = run({"group", "add", "STAFF"});
    EXPECT_EQ(twice.status, config::kExitRefused);
    EXPECT_EQ(twice.err, "tarnby-ftp: Group name already exists\n");
    EXPECT_EQ(run({"group", "add", "none"}).err,
              "tarnby-ftp: a group named \"none\" would mean no group\n");
    // A name containing "=" is rejected as a bad argument.
    EXPECT_EQ(run({"group", "add", "a=b"}).status, config::kExitBadArguments);
    ASSERT_EQ(run({"user", "edit", "Alice", "--group", "staff"}).status, config::kExitDone);
    EXPECT_EQ(run({"group", "rename", "staff", "team"}).out, "Group staff renamed to team\n");
    // Renaming a group also rewrites the group of its member accounts in users.dat.
    EXPECT_EQ(platform::IniFile(dir.file("users.dat")).readString("Alice", "group", ""), "team");
    CliRun list = run({"group", "list", "--format", "tsv"});
    EXPECT_EQ(list.out.substr(0, 5), "team\t");
    // The tsv row starts with the group name and ends with the field 1, while Alice is the group's
    // one member.
    EXPECT_EQ(list.out.substr(list.out.size() - 3), "\t1\n");
    EXPECT_EQ(run({"group", "delete", "team"}).out, "Group team deleted\n");
    // Deleting a group leaves its members with an empty group.
    EXPECT_EQ(platform::IniFile(dir.file("users.dat")).readString("Alice", "group", "x"), "");
    EXPECT_EQ(run({"group", "list"}).out, "No groups.\n");
    EXPECT_EQ(run({"group", "delete", "team"}).err, "tarnby-ftp: Group team doesn't exist\n");

    EXPECT_EQ(run({"admin", "add", "root", "--password", "s", "--irc"}).out, "Admin root added\n");
    // Admin names clash ignoring letter case, and an admin password cannot be blank.
    EXPECT_EQ(run({"admin", "add", "ROOT", "--password", "s"}).err,
              "tarnby-ftp: Admin already exists\n");
    EXPECT_EQ(run({"admin", "add", "ops", "--password", ""}).err,
              "tarnby-ftp: Password can't be blank\n");
    // The second field shows Yes for the administrator added with --irc.
    EXPECT_EQ(run({"admin", "list", "--format", "tsv"}).out, "root\tYes\n");
    platform::IniFile admins(dir.file("admins.dat"));
    EXPECT_EQ(admins.readString("root", "pass", ""), "s");
    EXPECT_EQ(admins.readString("root", "irc", ""), "1");
    EXPECT_EQ(fs::status(dir.file("admins.dat")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(run({"admin", "delete", "root"}).out, "Admin root deleted\n");
    EXPECT_EQ(run({"admin", "list"}).out, "No administrators.\n");
}

TEST_F(AdminCliTest, ExportAndImport) {
    ASSERT_EQ(addUser("Alice").status, config::kExitDone);
    ASSERT_EQ(addUser("bob").status, config::kExitDone);
    const std::string file = dir.file("moved");
    // The .tnbysvr extension is appended to a file name given without it.
    EXPECT_EQ(run({"user", "export", "Alice", file}).out,
              "User Alice exported to " + file + ".tnbysvr\n");
    EXPECT_EQ(run({"user", "export", "nobody", file}).err,
              "tarnby-ftp: User nobody doesn't exist\n");
    EXPECT_EQ(run({"user", "export-all", dir.file("all.tnbysvr")}).out,
              "2 users exported to " + dir.file("all.tnbysvr") + "\n");
    // Into a new installation: its data directory is made; a refused import takes it away.
    testsupport::TempDir fresh;
    const std::string freshData = fresh.file("data");
    // Importing a file that does not exist into a data directory that does not exist is refused,
    // and the directory is not left behind.
    CliRun refused = runRaw({"--home", freshData, "user", "import", dir.file("nothing.tnbysvr")});
    EXPECT_EQ(refused.status, config::kExitRefused);
    EXPECT_FALSE(fs::exists(freshData));
    CliRun first = runRaw({"--home", freshData, "user", "import", dir.file("all.tnbysvr")});
    // A successful import creates the data directory and reports it before the count.
    EXPECT_EQ(first.out, "Created data directory " + freshData + "\n2 users imported\n");
    EXPECT_EQ(platform::IniFile(fresh.file("data/users.dat")).readString("bob", "password", ""),
              "pw");

    testsupport::TempDir other;
    auto runOther = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--home", other.path()});
        return runRaw(args);
    };
    // BOB clashes with the imported bob ignoring letter case, so bob is skipped, the count covers
    // only Alice, and BOB keeps its own password "x".
    ASSERT_EQ(runOther({"user", "add", "BOB", "--password", "x", "--dir", dir.file("home")}).status,
              config::kExitDone);
    CliRun in = runOther({"user", "import", dir.file("all.tnbysvr")});
    ASSERT_EQ(in.status, config::kExitDone) << in.err;
    EXPECT_EQ(in.out, "User bob exists: skipped\n1 user imported\n");
    platform::IniFile users(other.file("users.dat"));
    EXPECT_EQ(users.readString("Alice", "password", ""), "pw");
    EXPECT_EQ(users.readString("BOB", "password", ""), "x");

    // A section with only a password is enough for the whole file to be rejected.
    other.write("bad.tnbysvr", "[x]\r\npassword=y\r\n");
    CliRun bad = runOther({"user", "import", other.file("bad.tnbysvr")});
    EXPECT_EQ(bad.status, config::kExitRefused);
    EXPECT_EQ(bad.err,
              "tarnby-ftp: " + other.file("bad.tnbysvr") + " isn't a valid .tnbysvr file\n");
}

}  // namespace
}  // namespace apptest
