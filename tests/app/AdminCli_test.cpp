// The command-line administration on a temporary data directory: results, refusals with their
// messages, and bad arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/AdminCli.h"
#include "platform/DrivePath.h"
#include "platform/FileLock.h"
#include "platform/IniFile.h"
#include "support/TempDir.h"

namespace apptest {
namespace {

struct CliRun {
    int status;
    std::string out, err;
};

class AdminCliTest : public ::testing::Test {
protected:
    AdminCliTest() { std::filesystem::create_directories(dir.file("home")); }

    CliRun run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--home", dir.path()});
        return runRaw(args);
    }
    static CliRun runRaw(const std::vector<std::string>& args) {
        char* outText = nullptr;
        char* errText = nullptr;
        size_t outSize = 0, errSize = 0;
        FILE* out = open_memstream(&outText, &outSize);
        FILE* err = open_memstream(&errText, &errSize);
        CliRun r;
        r.status = app::runAdminCommand(args, out, err);
        std::fclose(out);
        std::fclose(err);
        r.out.assign(outText, outSize);
        r.err.assign(errText, errSize);
        std::free(outText);
        std::free(errText);
        return r;
    }
    CliRun addUser(const std::string& name, const std::string& password = "pw") {
        return run({"user", "add", name, "--password", password, "--dir", dir.file("home")});
    }
    std::string home() const { return platform::driveFromPosix(dir.file("home")) + "\\"; }

    testsupport::TempDir dir;
};

TEST_F(AdminCliTest, UserAddWritesTheAccountInDriveForm) {
    CliRun r = run({"user", "add", "Alice", "--password", "s3cret", "--dir", dir.file("home") + "/",
                    "--perm", "rw-aml--"});
    ASSERT_EQ(r.status, app::kAdminDone) << r.err;
    EXPECT_EQ(r.out, "User Alice added\n");
    EXPECT_EQ(r.out.find("s3cret"), std::string::npos);

    platform::IniFile users(dir.file("users.dat"));
    EXPECT_EQ(users.readString("Alice", "password", ""), "s3cret");
    EXPECT_EQ(users.readString("Alice", "homedir", ""), home());
    EXPECT_EQ(users.readString("Alice", "homedirperm", ""), "RW-AML--");
    EXPECT_EQ(users.readString("Alice", "enable", ""), "Yes");
    EXPECT_EQ(users.readString("Alice", "icon", ""), "3");
    EXPECT_EQ(
        std::filesystem::status(dir.file("users.dat")).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Without --perm no right is written.
    ASSERT_EQ(addUser("bob").status, app::kAdminDone);
    users.reload();
    EXPECT_FALSE(users.valueExists("bob", "homedirperm"));

    r = run({"user", "list"});
    EXPECT_EQ(r.status, app::kAdminDone);
    EXPECT_EQ(r.out, "Alice\t" + home() + "\t\tenabled\nbob\t" + home() + "\t\tenabled\n");
}

TEST_F(AdminCliTest, UserAddRefusals) {
    dir.write("groups.dat", "[staff]\r\ndate=2024-01-01\r\n");
    ASSERT_EQ(addUser("Alice").status, app::kAdminDone);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string h = dir.file("home");
    const Case cases[] = {
        // A name users.dat already holds, in any letter case, is never overwritten.
        {{"user", "add", "alice", "--password", "x", "--dir", h},
         "User already exists please choose a different account name"},
        {{"user", "add", "", "--password", "x", "--dir", h}, "Username can't be blank"},
        {{"user", "add", "carol", "--password", "x", "--dir", dir.file("missing")},
         "Home directory: " + platform::driveFromPosix(dir.file("missing")) +
             "\\ doesn't exist would you like to create it? (If no please choose a new "
             "directory) - No"},
        {{"user", "add", "carol", "--password", "", "--dir", h},
         "Are you sure you want to leave the password blank - No"},
        {{"user", "add", "carol", "--password", "x", "--dir", h, "--group", "Staff"},
         "Group Staff doesn't exist"},
    };
    const std::string before = dir.read("users.dat");
    for (const auto& c : cases) {
        CliRun r = run(c.args);
        EXPECT_EQ(r.status, app::kAdminRefused) << c.message;
        EXPECT_EQ(r.err, "tarnby-ftp: " + c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(dir.read("users.dat"), before);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));

    CliRun grouped =
        run({"user", "add", "carol", "--password", "x", "--dir", h, "--group", "staff"});
    EXPECT_EQ(grouped.status, app::kAdminDone) << grouped.err;
}

TEST_F(AdminCliTest, UserDeleteAndPasswd) {
    ASSERT_EQ(addUser("Alice").status, app::kAdminDone);
    CliRun r = run({"user", "passwd", "Alice", "n3w"});
    EXPECT_EQ(r.status, app::kAdminDone);
    EXPECT_EQ(r.out, "Password changed\n");
    EXPECT_EQ(platform::IniFile(dir.file("users.dat")).readString("Alice", "password", ""), "n3w");

    r = run({"user", "passwd", "alice", "x"});  // names are exact
    EXPECT_EQ(r.status, app::kAdminRefused);
    EXPECT_EQ(r.err, "tarnby-ftp: User alice doesn't exist\n");

    r = run({"user", "delete", "Alice"});
    EXPECT_EQ(r.status, app::kAdminDone);
    EXPECT_EQ(r.out, "User deleted\n");
    EXPECT_FALSE(platform::IniFile(dir.file("users.dat")).sectionExists("Alice"));
    EXPECT_EQ(run({"user", "delete", "Alice"}).status, app::kAdminRefused);
}

// A writer that cannot have the file to itself says so instead of reporting success.
TEST_F(AdminCliTest, ChangeRefusedWhileAnotherProgramHoldsTheFile) {
    ASSERT_EQ(addUser("Alice").status, app::kAdminDone);
    const std::string before = dir.read("users.dat");
    platform::FileLock held;
    ASSERT_TRUE(held.acquire(dir.file("users.dat"), 0));
    CliRun r = run({"user", "passwd", "Alice", "n3w"});
    EXPECT_EQ(r.status, app::kAdminRefused);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("users.dat.lock: another program keeps it locked"), std::string::npos)
        << r.err;
    EXPECT_EQ(dir.read("users.dat"), before);
    held.release();
    EXPECT_EQ(run({"user", "passwd", "Alice", "n3w"}).status, app::kAdminDone);
}

// One rule for a new password, as SITE PSWD has it: trimmed, no control bytes.
TEST_F(AdminCliTest, PasswordsFollowTheOneRule) {
    ASSERT_EQ(addUser("Alice").status, app::kAdminDone);
    EXPECT_EQ(run({"user", "passwd", "Alice", "  spaced out  "}).status, app::kAdminDone);
    EXPECT_EQ(platform::IniFile(dir.file("users.dat")).readString("Alice", "password", ""),
              "spaced out");
    CliRun r = run({"user", "passwd", "Alice", "tab\there"});
    EXPECT_EQ(r.status, app::kAdminRefused);
    EXPECT_EQ(r.err, "tarnby-ftp: The password contains a control character\n");
    r = run({"user", "passwd", "Alice", "   "});  // blank: asked, and the answer is No
    EXPECT_EQ(r.status, app::kAdminRefused);
    EXPECT_EQ(platform::IniFile(dir.file("users.dat")).readString("Alice", "password", ""),
              "spaced out");
}

TEST_F(AdminCliTest, BansByAddressOrAccountName) {
    ASSERT_EQ(addUser("Alice").status, app::kAdminDone);
    EXPECT_EQ(run({"ban", "add", "192.168.001.010"}).status, app::kAdminDone);
    EXPECT_EQ(run({"ban", "add", "Alice"}).status, app::kAdminDone);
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
        EXPECT_EQ(r.status, app::kAdminRefused) << c.text;
        EXPECT_EQ(r.err, "tarnby-ftp: " + c.message + "\n");
    }

    CliRun list = run({"ban", "list"});
    EXPECT_EQ(list.status, app::kAdminDone);
    EXPECT_EQ(list.out.rfind("192.168.001.010\tLocal user\t", 0), 0u) << list.out;
    EXPECT_NE(list.out.find("\nAlice\tLocal user\t"), std::string::npos);
    EXPECT_NE(list.out.find("\tNever\n"), std::string::npos);

    EXPECT_EQ(run({"ban", "remove", "Alice"}).out, "Ban Alice removed\n");
    CliRun gone = run({"ban", "remove", "Alice"});
    EXPECT_EQ(gone.status, app::kAdminRefused);
    EXPECT_EQ(gone.err, "tarnby-ftp: Ban: Alice doesn't exist\n");
    EXPECT_EQ(run({"ban", "list"}).out.find("Alice"), std::string::npos);
}

TEST_F(AdminCliTest, BadArgumentsExitWith2AndSayWhy) {
    const std::string h = dir.file("home");
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"user"}, "missing command after user"},
        {{"user", "rename", "a"}, "unknown command: user rename"},
        {{"user", "add", "a", "--password", "x"}, "user add needs --password and --dir"},
        {{"user", "add", "a", "--dir", h}, "user add needs --password and --dir"},
        {{"user", "add", "--password", "x", "--dir", h}, "user add: missing argument"},
        {{"user", "add", "a", "b", "--password", "x", "--dir", h},
         "user add: unexpected argument b"},
        {{"user", "add", "a", "--password", "x", "--dir", h, "--perm", "RWX"},
         "invalid --perm RWX"},
        {{"user", "add", "a", "--password", "x", "--dir", h, "--perm", "WRDAMLSK"},
         "invalid --perm WRDAMLSK"},
        {{"user", "add", "a", "--password"}, "option --password needs a value"},
        {{"user", "add", "a", "--force"}, "unknown option --force"},
        {{"user", "list", "--dir", h}, "user list takes no option --dir"},
        {{"user", "passwd", "a"}, "user passwd: missing argument"},
        {{"ban", "add"}, "ban add: missing argument"},
        {{"ban", "list", "x"}, "ban list: unexpected argument x"},
        {{"ban", "remove", "a", "b"}, "ban remove: unexpected argument b"},
    };
    for (const auto& c : cases) {
        CliRun r = run(c.args);
        EXPECT_EQ(r.status, app::kAdminBadArguments) << c.error;
        EXPECT_EQ(r.err.rfind("tarnby-ftp: " + c.error, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("user add NAME --password P --dir PATH"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("users.dat")));
    EXPECT_EQ(runRaw({"--home", "", "user", "list"}).status, app::kAdminBadArguments);
}

TEST(IsAdminCommandTest, TheFirstWordDecides) {
    struct Case {
        std::vector<std::string> args;
        bool admin;
    };
    const Case cases[] = {
        {{"user", "list"}, true},
        {{"--home", "user", "list"}, false},  // "user" here is the directory
        {{"--home", "/d", "ban", "list"}, true},
        {{"--home=/d", "user", "list"}, true},
        {{"--port", "21", "user"}, true},
        {{"--headless", "--home", "/d"}, false},
        {{"multi", "user"}, false},
        {{"--home", "user"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        EXPECT_EQ(app::isAdminCommand(c.args), c.admin) << joined;
    }
}

}  // namespace
}  // namespace apptest
