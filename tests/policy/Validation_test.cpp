// Validation of file and directory commands: bob may do everything in his home directory and
// nothing outside it; each decision's reply, activity line and event.
#include <fstream>
#include <functional>
#include <memory>

#include "policy/DownloadCredit.h"
#include "support/SessionPolicyFixture.h"

namespace policytest {
namespace {

class Validation : public PolicyFixture {
protected:
    void SetUp() override {
        PolicyFixture::SetUp();
        home = homes + "bob\\";
        // The test directory path gets backslashes and a "C:" prefix, so outside has the same form
        // as home and the server's activity lines.
        outside = "C:" + engine::SlashesToBackslashes(dir.path()) + "\\outside\\";
    }
    // The client's form of a local path: /C:/...
    static std::string remote(const std::string& local) {
        // For example, a local "C:\\x\\y\\" becomes "/C:/x/y/", which is what the client sends in
        // a command.
        return "/" + engine::BackslashesToSlashes(local);
    }
    // The activity lines and events written since the last call.
    std::pair<std::vector<std::string>, std::vector<std::string>> reported() {
        auto all = messages(logs.simple());
        auto ev = recordedEvents();
        // Slices off everything counted on the previous call. For example, with 4 lines seen
        // before and 6 logged now, only the last 2 are returned and seenLines becomes 6. This
        // assumes the log and the event list only grow.
        std::vector<std::string> lines(all.begin() + static_cast<ptrdiff_t>(seenLines), all.end());
        std::vector<std::string> evs(ev.begin() + static_cast<ptrdiff_t>(seenEvents), ev.end());
        seenLines = all.size();
        seenEvents = ev.size();
        return {lines, evs};
    }
    using Strings = std::vector<std::string>;

    std::string home, outside;
    // Both counters start at zero, so the first reported() returns everything since the fixture
    // started. Tests call it once after logging in to drop the login's own output.
    size_t seenLines = 0, seenEvents = 0;
};

TEST_F(Validation, CommandsInsideAndOutsideTheGrantedDirectory) {
    struct Case {
        std::string command;
        std::string reply;
        Strings lines;  // activity messages after "bob (127.0.0.1) "
        Strings events;
    };
    // Each folder is made by writing a .keep file into it. Removing the .keep from the two gone
    // folders leaves them empty so RMD can succeed. full keeps its .keep, so RMD there fails with
    // "Directory not empty".
    dir.write("outside/sub/.keep", "");
    dir.write("home/bob/kept.txt", "");
    dir.write("home/bob/gone/.keep", "");
    dir.write("outside/gone/.keep", "");
    dir.write("home/bob/full/.keep", "");
    ASSERT_EQ(::unlink((dir.path() + "/home/bob/gone/.keep").c_str()), 0);
    ASSERT_EQ(::unlink((dir.path() + "/outside/gone/.keep").c_str()), 0);
    const std::string ev = "|127.0.0.1|";
    // The cases run in order on one session and depend on each other. DELE of home f.txt succeeds
    // once and then reports no such file. The second MKD of new finds it already exists. The RMD
    // of gone after the first one finds no directory.
    const Case cases[] = {
        {"CWD sub",
         "250 CWD command successful. \"" + engine::BackslashesToSlashes(home) +
             "sub/\" is current directory.",
         {"has changed directory to: " + home + "sub\\"},
         {"On changedir|bob" + ev + home + "sub\\"}},
        {"CWD " + remote(outside) + "sub",
         "501 CWD failed. No permission",
         {"was denied permission to: " + outside + "sub\\"},
         {}},
        {"MKD " + remote(home) + "new",
         "257 '" + home + "new': directory created.",
         {"has made a directory: " + home + "new"},
         {}},
        {"MKD " + remote(outside) + "new",
         "550 '" + outside + "new': can't create directory.",
         {"tried to make a directory: " + outside + "new (permission denied)"},
         {}},
        {"RMD " + remote(home) + "gone",
         "250 '" + home + "gone': directory removed.",
         {"has deleted the directory: " + home + "gone"},
         {}},
        {"RMD " + remote(outside) + "gone",
         "500 Cannot remove directory.",
         {"tried to delete the directory: " + outside + "gone (permission denied)"},
         {}},
        {"SIZE " + remote(home) + "f.txt", "213 3", {}, {}},
        {"SIZE " + remote(outside) + "f.txt", "501 Permission Denied", {}, {}},
        {"MDTM " + remote(outside) + "f.txt",
         "550 '" + outside + "f.txt': no such file or directory.",
         {},
         {}},
        {"RNFR " + remote(outside) + "f.txt", "500 Cannot RNFR.", {}, {}},
        {"RNFR " + remote(home) + "f.txt", "350 File exists, ready for destination name.", {}, {}},
        {"RNTO " + remote(outside) + "moved.txt", "500 Cannot RNTO.", {}, {}},
        {"DELE " + remote(outside) + "f.txt",
         "550 Cannot delete.",
         {"tried to delete: " + outside + "f.txt (permission denied)"},
         {}},
        {"DELE " + remote(home) + "f.txt",
         "250 File '" + home + "f.txt' deleted.",
         {"has deleted: " + home + "f.txt"},
         {"On delete|bob" + ev + home + "f.txt"}},
        // Allowed, then failed: the line says so and why; no event.
        {"DELE " + remote(home) + "f.txt",
         "550 '" + home + "f.txt': no such file or directory.",
         {"tried to delete: " + home + "f.txt (no such file)"},
         {}},
        {"MKD " + remote(home) + "new",
         "550 '" + home + "new': can't create directory.",
         {"tried to make a directory: " + home + "new (File exists)"},
         {}},
        {"RMD " + remote(home) + "gone",
         "550 '" + home + "gone': no such directory.",
         {"tried to delete the directory: " + home + "gone (no such directory)"},
         {}},
        {"RMD " + remote(home) + "full",
         "550 '" + home + "full': can't remove directory.",
         {"tried to delete the directory: " + home + "full (Directory not empty)"},
         {}},
        // Only a directory can become current: the right is checked first, then the directory.
        {"CWD " + remote(home) + "missing",
         "501 CWD failed. Directory not found",
         {"was denied permission to: " + home + "missing\\ (directory not found)"},
         {}},
        {"CWD " + remote(home) + "kept.txt",
         "501 CWD failed. Directory not found",
         {"was denied permission to: " + home + "kept.txt\\ (directory not found)"},
         {}},
        {"CWD " + remote(outside) + "missing",
         "501 CWD failed. No permission",
         {"was denied permission to: " + outside + "missing\\"},
         {}},
        // The way to the home directory may be walked, as any change of directory.
        {"CWD " + remote(homes),
         "250 CWD command successful. \"" + engine::BackslashesToSlashes(homes) +
             "\" is current directory.",
         {"has changed directory to: " + homes},
         {"On changedir|bob" + ev + homes}},
    };
    Client c = loggedIn();
    // Drops the login's lines and events so each case sees only its own.
    reported();
    for (const auto& k : cases) {
        EXPECT_EQ(c.command(k.command), k.reply) << k.command;
        auto [lines, events] = reported();
        Strings expected;
        for (const auto& l : k.lines)
            expected.push_back("bob (127.0.0.1) " + l);
        EXPECT_EQ(lines, expected) << k.command;
        EXPECT_EQ(events, k.events) << k.command;
        // "CWD sub" is the only relative path. Changing back to home, and dropping that command's
        // output, keeps the session where the later absolute-path cases expect it.
        if (k.command == "CWD sub") {
            c.command("CWD " + remote(home));
            reported();
        }
    }
    // The denied DELE and RNTO into outside must have left outside/f.txt in place.
    EXPECT_TRUE(std::ifstream(dir.path() + "/outside/f.txt").good());
}

TEST_F(Validation, SizeNeedsReadOrWriteAccess) {
    // Grants outside with the permission string given below. The expected replies then show that
    // SIZE succeeds there with write access only, and that a rename from home into outside is
    // accepted.
    setKey("bob", "dirnum", "1");
    setKey("bob", "dir0", outside);
    setKey("bob", "perm0", "-W----S-");  // upload only
    Client c = loggedIn();
    EXPECT_EQ(c.command("SIZE " + remote(outside) + "f.txt"), "213 5");
    EXPECT_EQ(c.command("RNFR " + remote(home) + "f.txt").substr(0, 3), "350");
    EXPECT_EQ(c.command("RNTO " + remote(outside) + "moved.txt").substr(0, 3), "250");
}

// Transfers are validated before any data connection: the hooks are called directly on a
// logged-in session. An allowed transfer is reported when it ends, not here.
class TransferValidation : public Validation {
protected:
    using Step = std::function<bool(engine::TFtpCtrlSocket&, const std::string& account,
                                    const std::string& path)>;
    // Lets a test choose the ratio decision. ratioStep forwards to step, which must be set
    // (through useCredit) before a download reaches it.
    struct Credit final : policy::DownloadCredit {
        bool ratioStep(engine::TFtpCtrlSocket& client, const std::string& account,
                       const std::string& path) override {
            return step(client, account, path);
        }
        Step step;
    };
    // allowed is the flag the hook left after the call. counted is the session's DownloadCounted
    // flag after the call.
    struct Decision {
        bool allowed;
        bool counted;
    };

    // Validation asks the test's credit instead of the ratios.
    void useCredit(Step step) {
        credit.step = std::move(step);
        // Builds a separate Validation over the fixture's deps() and host with this credit. From
        // then on validation() uses it instead of the session policy's.
        own = std::make_unique<policy::Validation>(deps(), host, credit);
    }
    policy::Validation& validation() { return own ? *own : sessionPolicy->validation(); }

    // Runs the hook on the server loop against session 1, the id the tests' single client is
    // expected to get.
    Decision decide(bool get, const std::string& path) {
        return onLoop([&] {
            engine::TFtpCtrlSocket& s = *server->FindSession(1);
            // Cleared first, so the result shows only whether this call counted the download.
            s.DownloadCounted = false;
            engine::TFtpString p = path;
            // Starts true, so a false result means the hook refused.
            bool allowed = true;
            if (get)
                validation().ftpValidateGet(*server, s, p, allowed);
            else
                validation().ftpValidatePut(*server, s, p, allowed);
            return Decision{allowed, s.DownloadCounted};
        });
    }

    Credit credit;
    std::unique_ptr<policy::Validation> own;
};

TEST_F(TransferValidation, DownloadsAndUploads) {
    // The banned name is written "Setup.EXE" while the case asks for "setup.exe". The refusal
    // expected there shows the match ignores case. That refusal writes no activity line, only a
    // download-fail event.
    setKey("bob", "bannedfiles", "1");
    setKey("bob", "banned0", "Setup.EXE");
    struct Case {
        bool get;
        std::string path;
        bool allowed;
        Strings lines;
        std::string event;
    };
    const std::string ev = "|bob|127.0.0.1|";
    // Allowed transfers expect neither line nor event. A refused upload writes a line but no
    // event, while a refused download writes both.
    const Case cases[] = {
        {true, home + "f.txt", true, {}, ""},
        {true,
         outside + "f.txt",
         false,
         {"tried to download: " + outside + "f.txt (permission denied)"},
         "on download fail" + ev + outside + "f.txt"},
        {true, home + "setup.exe", false, {}, "on download fail" + ev + home + "setup.exe"},
        {false, home + "up.bin", true, {}, ""},
        {false,
         outside + "up.bin",
         false,
         {"tried to upload: " + outside + "up.bin (permission denied)"},
         ""},
    };
    Client c = loggedIn();
    reported();
    for (const auto& k : cases) {
        const Decision d = decide(k.get, k.path);
        EXPECT_EQ(d.allowed, k.allowed) << k.path;
        // Only an allowed download is counted. Refusals and uploads must leave the flag false.
        EXPECT_EQ(d.counted, k.get && k.allowed) << k.path;
        auto [lines, events] = reported();
        Strings expected;
        for (const auto& l : k.lines)
            expected.push_back("bob (127.0.0.1) " + l);
        EXPECT_EQ(lines, expected) << k.path;
        // An empty event text in a case stands for no event at all.
        EXPECT_EQ(events, k.event.empty() ? Strings{} : Strings{k.event}) << k.path;
    }
}

TEST_F(TransferValidation, RatioStepIsAskedOnlyForAllowedDownloads) {
    Strings asked;
    // The replacement credit is installed on the server loop. Its step records each question,
    // queues a reply line for the session and refuses.
    onLoop([&] {
        useCredit([&](engine::TFtpCtrlSocket& s, const std::string& account,
                      const std::string& path) {
            asked.push_back(account + " " + path);
            sessionPolicy->replyLines().add(s.SessionId, "Not enough credits, please upload more.");
            return false;
        });
        return 0;
    });
    Client c = loggedIn();
    reported();
    // Refused by rights first, so the credit step is never asked. The following reported() drops
    // that refusal's line and event.
    EXPECT_FALSE(decide(true, outside + "f.txt").allowed);
    EXPECT_TRUE(asked.empty());
    reported();

    const Decision d = decide(true, home + "f.txt");
    // Rights allow this one but the credit refuses. The download is then neither allowed nor
    // counted, and gives no activity line but does give a download-fail event.
    EXPECT_FALSE(d.allowed);
    EXPECT_FALSE(d.counted);
    EXPECT_EQ(asked, Strings{"bob " + home + "f.txt"});
    auto [lines, events] = reported();
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(events, Strings{"on download fail|bob|127.0.0.1|" + home + "f.txt"});
    // The line waits for the next reply and becomes its first line.
    EXPECT_EQ(c.command("NOOP"),
              "200-Not enough credits, please upload more.\n200 Ok. "
              "Parameter was ''.");
}

TEST_F(TransferValidation, SessionWithoutLoginIsRefusedSilently) {
    Client c = connect();
    // Reads the greeting; no USER or PASS is sent, so the session is not logged in.
    c.readLine();
    reported();
    const bool allowed = onLoop([this] {
        engine::TFtpCtrlSocket& s = *server->FindSession(1);
        engine::TFtpString p = home + "f.txt";
        // Starts true, so false can only come from the hook refusing the session.
        bool ok = true;
        validation().ftpValidateDele(*server, s, p, ok);
        return ok;
    });
    EXPECT_FALSE(allowed);
    auto [lines, events] = reported();
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace policytest
