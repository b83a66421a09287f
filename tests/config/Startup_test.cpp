/*
 * Tests runStartup, which drives one program start through the StartupHost interface. It applies a
 * single-instance guard, loads the settings, and calls the host's steps in a fixed order; some
 * steps run only when the settings or command-line words ask for them. Recorder implements the
 * host by logging each call as text, so a test can compare the whole sequence. Start groups one
 * start's clock, settings, command line, news list and stat tree over a data directory, and runs
 * start-up in its constructor. The tests also check what the first start creates on disk, and that
 * a refused second start leaves every file unchanged.
 */
#include "config/Startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "support/ManualClock.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using config::runStartup;
using config::StartupResult;
using Outcome = config::StartupResult::Outcome;

constexpr std::time_t kNow = 1710498030;  // 2024-03-15 10:20:30

// Records every start-up call in order.
class Recorder : public config::StartupHost {
public:
    std::vector<std::string> calls;
    // This is the value loadAccounts returns; setting it to 0 makes start-up see no accounts.
    size_t accounts = 1;

    void setLoading(bool on) override { add(on ? "loading on" : "loading off"); }
    void startStatusTimer() override { add("status timer"); }
    void showMessage(const std::string& t) override { add("message " + t); }
    void setCaption(const std::string& c) override { add("caption " + c); }
    void setTrayIcon(const std::string&) override { add("tray icon"); }
    void applySettings(const config::Settings& s) override { add("settings port " + s.port); }
    void resetAddressList() override { add("address list"); }
    void armDeferredStartup(int ms) override { add("deferred " + std::to_string(ms)); }
    void setLogDirectory(logging::ActivityLog::Kind k, const std::string&) override {
        add(k == logging::ActivityLog::Kind::Simple ? "simple log dir" : "raw log dir");
    }
    void showNews() override { add("news"); }
    void restoreRunAtStart() override { add("run at start"); }
    void loadGroups() override { add("groups"); }
    void armMinimizeTimer(int ms) override { add("minimize " + std::to_string(ms)); }
    void connectIrcAdmin(const std::string& nick, const std::string& server) override {
        add("irc " + nick + "@" + server);
    }
    void loadBans() override { add("bans"); }
    void loadAdmins() override { add("admins"); }
    size_t loadAccounts() override {
        add("accounts");
        return accounts;
    }
    void armSetupWizard(int ms) override { add("wizard " + std::to_string(ms)); }
    void loadIpAccess() override { add("ip access"); }
    void showStatTree() override { add("stat tree"); }
    void enablePlacement() override { add("placement"); }

private:
    void add(std::string s) { calls.push_back(std::move(s)); }
};

// One program start on a data directory, with its own tables.
struct Start {
    // Members are built in declaration order, so "store" binds to an already built "settings".
    // runStartup runs in the body, after "host" and "result" exist. Only the commandLine part of
    // the parsed arguments is kept.
    explicit Start(const std::string& dir, std::vector<std::string> args = {})
        : clock(kNow),
          settings(dir + "/store.ini"),
          commandLine(config::parseCommandLine(args).commandLine),
          news(dir, clock),
          tree(dir, clock) {
        result = runStartup({dir, settings, commandLine, news, tree}, host);
    }
    testsupport::ManualClock clock;
    config::LiveSettings settings;
    // This refers into "settings", so it is valid only while this Start lives.
    config::SettingsStore& store = settings.store();
    config::CommandLine commandLine;
    config::NewsList news;
    config::StatTree tree;
    Recorder host;
    StartupResult result;
};

// Every file under dir with its size and modification time.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> snapshot(const std::string& dir) {
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> out;
    // Directories are recorded with size 0, so for them only the modification time is compared.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        out[e.path().string()] = {e.is_regular_file() ? e.file_size() : 0, e.last_write_time()};
    return out;
}

// The settings are written through a separate store that closes before the start. The expected
// list shows three things: "minimize on load" adds an early minimize timer, the caption first
// lacks the version and later ends with dottedVersion, and "min on load" adds the later one.
// "--port 2121" reaches applySettings.
TEST(Startup, StepsRunInOrder) {
    testsupport::TempDir dir;
    {
        config::SettingsStore store(dir.file("store.ini"));
        store.writeBool("IRC Admin", "connect", true);
        store.writeString("IRC Admin", "Nick", "bot");
        store.writeString("IRC Admin", "server", "irc.example");
        store.writeBool("Server", "min on load", true);
        store.writeBool("Server", "minimize on load", true);
    }
    // The offline icon file is present; the next test, without it, sees no tray icon call.
    dir.write("images/offline.ico", "icon");
    Start s(dir.path(), {"windows", "version", "--port", "2121"});
    ASSERT_EQ(s.result.outcome, Outcome::Started);
    const std::vector<std::string> expected = {
        "loading on",
        "status timer",
        "caption Tarnby FTP Server ",
        "tray icon",
        "settings port 2121",
        "address list",
        "deferred 1000",
        "simple log dir",
        "raw log dir",
        "news",
        "run at start",
        "groups",
        "minimize 1000",  // "windows" with "minimize on load"
        "caption Tarnby FTP Server " + config::dottedVersion(),
        "irc bot@irc.example",
        "bans",
        "admins",
        "accounts",
        "ip access",
        "stat tree",
        "placement",
        "minimize 1000",  // "min on load"
        "loading off",
    };
    // This compares the exact order, not just the presence of each call.
    EXPECT_EQ(s.host.calls, expected);
    // --port applies to this run only.
    EXPECT_EQ(s.store.readString("Server", "port"), "");
    // Start-up stores the compact version under the version key.
    EXPECT_EQ(s.store.readString("Tarnby FTP", "version"), config::compactVersion());
}

// The pieces are built by hand with an empty command line, no icon file, and "place on load"
// switched off. Because loadAccounts returns 0, the wizard is armed with a 1000 ms delay. None of
// the optional steps that need a setting, a word or a file is called.
TEST(Startup, NoAccountsArmsTheWizardAndPlainStartSkipsOptionalSteps) {
    testsupport::TempDir dir;
    config::LiveSettings settings(dir.file("store.ini"));
    settings.store().writeBool("Server", "place on load", false);
    config::CommandLine cl;
    config::NewsList news(dir.path());
    config::StatTree tree(dir.path());
    Recorder host;
    host.accounts = 0;
    ASSERT_EQ(runStartup({dir.path(), settings, cl, news, tree}, host).outcome, Outcome::Started);
    // This checks whether any recorded call begins with the given text.
    const auto called = [&](const std::string& prefix) {
        return std::any_of(host.calls.begin(), host.calls.end(),
                           [&](const std::string& c) { return c.starts_with(prefix); });
    };
    EXPECT_TRUE(called("wizard 1000"));
    for (const char* absent : {"tray icon", "minimize", "placement", "irc"})
        EXPECT_FALSE(called(absent)) << absent;
}

TEST(Startup, SecondInstanceIsRefusedWithoutTouchingAnyFile) {
    testsupport::TempDir dir;
    Start first(dir.path());
    ASSERT_EQ(first.result.outcome, Outcome::Started);
    // result.instance holds the running instance's guard; while it exists, later starts on the
    // same directory are refused.
    ASSERT_TRUE(first.result.instance);
    // stats.dat is made read-only before the second start. The mode check below shows the refused
    // start does not change its permissions, whereas the next test shows a normal start makes
    // read-only data files writable.
    dir.write("stats.dat", "[main]\r\nconnects=1\r\n");
    ::chmod(dir.file("stats.dat").c_str(), 0400);
    const auto before = snapshot(dir.path());
    const std::string storeBefore = dir.read("store.ini");

    Start second(dir.path(), {"windows"});
    EXPECT_EQ(second.result.outcome, Outcome::AlreadyRunning);
    // The refused start stops after the status timer and a message, so no settings are applied and
    // no data is loaded.
    EXPECT_EQ(second.host.calls,
              (std::vector<std::string>{"loading on", "status timer",
                                        "message This program is already running."}));
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_EQ(dir.read("store.ini"), storeBefore);
    struct stat st;
    ASSERT_EQ(::stat(dir.file("stats.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0400u);

    // "multi" in any letter case skips the guard.
    Start multi(dir.path(), {"MuLTi"});
    EXPECT_EQ(multi.result.outcome, Outcome::Started);
    // Skipping the guard means this start holds no guard of its own.
    EXPECT_FALSE(multi.result.instance);

    // Once the first instance has ended, a new one starts.
    first.result.instance.reset();
    Start third(dir.path());
    EXPECT_EQ(third.result.outcome, Outcome::Started);
}

// Before the first start, users.dat is read-only and info.dat holds an old item. The first start
// shows only the welcome item, sets first_run, creates "logs/" under the data directory and stores
// it as the log directory, and makes users.dat writable. The second start reads info.dat and so
// has two items. It does not ask the host to set the simple log directory, yet the raw log
// directory loads as the same path.
TEST(Startup, FirstStartCreatesWelcomeItemAndLogDirectoriesLaterStartsReadThem) {
    testsupport::TempDir dir;
    dir.write("users.dat", "[bob]\r\npassword=x\r\n");
    ::chmod(dir.file("users.dat").c_str(), 0400);
    dir.write("info.dat", "[Old]\r\ndesc=left over\r\n");
    {
        Start first(dir.path());
        ASSERT_EQ(first.result.outcome, Outcome::Started);
        ASSERT_EQ(first.news.items().size(), 1u);  // nothing else is read on the first start
        EXPECT_EQ(first.news.items()[0].title, "Welcome");
        EXPECT_EQ(first.news.items()[0].description, "Welcome to Tarnby FTP");
        EXPECT_TRUE(first.news.items()[0].unread);
        EXPECT_TRUE(first.store.readBool("Tarnby FTP", "first_run"));
        const std::string logs = dir.path() + "/logs/";
        EXPECT_TRUE(fs::is_directory(logs));
        EXPECT_EQ(first.result.settings.simpleLog.directory, logs);
        EXPECT_EQ(first.store.readString("Server", "Log - file where"), logs);
        struct stat st;
        ASSERT_EQ(::stat(dir.file("users.dat").c_str(), &st), 0);
        EXPECT_TRUE(st.st_mode & S_IWUSR);  // a read-only copy became writable
    }
    Start second(dir.path());
    ASSERT_EQ(second.result.outcome, Outcome::Started);
    EXPECT_EQ(second.news.items().size(), 2u);  // the old item and the welcome item
    const auto& calls = second.host.calls;
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "simple log dir"), calls.end());
    EXPECT_EQ(second.result.settings.rawLog.directory, dir.path() + "/logs/");
}

}  // namespace
