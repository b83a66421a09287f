// The owner's IRC bots against a real IRC server: connected at start from the stored settings,
// administering the real FTP server, and leaving with the product's quit message.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "OwnerFixture.h"
#include "config/Settings.h"
#include "irc/XiRC.h"
#include "support/Ngircd.h"

namespace apptest {
namespace {

using Lines = std::vector<std::string>;

// Runs a local IRC server, writes settings in store.ini that make both bots connect to it, and an
// administrator with irc=1; alice is a separate IRC client on the same event loop that talks to
// the admin bot.
class IrcBotsTest : public OwnerTest {
protected:
    irctest::Ngircd irc;
    irc::TXiRC alice{loop};
    // Only messages from tarnbot are kept, so ask can wait for its reply.
    Lines heard;  // "dest|text" of the bot's messages to alice
    // Each entry is "nick|quit message", for any user alice sees leave.
    Lines quits;

    // Runs before startOwner, so the settings and admins files exist when the owner reads them.
    void SetUp() override {
        ASSERT_TRUE(irc.start()) << irc.log();
        const std::string server = "127.0.0.1:" + std::to_string(irc.port());
        std::ofstream(dir.file("store.ini"))
            << "[IRC Admin]\nconnect=1\nserver=" << server << "\nchannel=#tarnby\nNick=tarnbot\n"
            << "[IRC advertising]\nconnect=1\nserver=" << server
            << "\nchannel=#ads\nnick=adbot\nadvertise=0\ntime=60\n";
        // The bot login "!admin boss pw" below depends on this account and its irc=1.
        std::ofstream(dir.file("admins.dat")) << "[boss]\npass=pw\nirc=1\n";
        alice.Host = "127.0.0.1";
        alice.Port = irc.port();
        alice.User = {"alice", "", "Alice", "a@b", ""};
        alice.SendIntervalMs = 0;
        alice.OnPrivMsg = [this](const std::string& nick, const std::string&,
                                 const std::string& dest, const std::string& text) {
            if (nick == "tarnbot")
                heard.push_back(dest + "|" + text);
        };
        alice.OnQuit = [this](const std::string& nick, const std::string&,
                              const std::string& message) {
            quits.push_back(nick + "|" + message);
        };
    }

    // The IRC server connection, the bots and the FTP server all run on the shared loop, so
    // waiting must drive it, here in 10 ms steps. The predicate is tested once more at the end, so
    // a condition met on the last step still counts.
    bool until(const std::function<bool()>& pred, int64_t ms = 10000) {
        const int64_t end = platform::EventLoop::nowMs() + ms;
        while (!pred() && platform::EventLoop::nowMs() < end)
            loop.runOnce(10);
        return pred();
    }
    // Returns only the first line the bot sends after the question; "<nothing>" on timeout keeps a
    // failing comparison readable, and replies of several lines are read straight from heard.
    std::string ask(const std::string& text) {
        const size_t before = heard.size();
        alice.Say("tarnbot", text);
        return until([&] { return heard.size() > before; }) ? heard[before] : "<nothing>";
    }
};

TEST_F(IrcBotsTest, BotsConnectAtStartAndAdministerTheServer) {
    startOwner();
    ASSERT_TRUE(until([&] {
        return owner->ircBots().admin().loggedIn() && owner->ircBots().advertiser().loggedIn();
    })) << irc.log();
    EXPECT_TRUE(RecordingDesktop::hasLineEnding(desktop.simpleLines, "IRC admin bot logged in"));
    EXPECT_TRUE(
        RecordingDesktop::hasLineEnding(desktop.simpleLines, "IRC advertising bot logged in"));
    goOnline();

    alice.Connect();
    ASSERT_TRUE(until([&] { return alice.State() == irc::LoggedIn; }));
    alice.Join("#tarnby");
    EXPECT_EQ(ask("!admin boss pw"), "alice|You are now logged in.");

    Client c(loop, owner->server().ListenPort());
    EXPECT_EQ(c.reply().substr(0, 4), "220-");
    ASSERT_EQ(owner->server().SessionCount(), 1);
    // The only session is the client c, so !kick with its id must close that connection.
    const std::string id = std::to_string(owner->server().SessionAt(0)->SessionId);
    EXPECT_EQ(ask("!stats"), "alice|FTP stats");
    // heard[0] is the login reply and heard[1] the "FTP stats" header; waiting for four lines
    // ensures the third line, the connect count, has arrived.
    ASSERT_TRUE(until([&] { return heard.size() >= 4; }));
    EXPECT_EQ(heard[2], "alice|Number of connects: 1");
    EXPECT_EQ(ask("!kick " + id), "alice|ID " + id + " was kicked");
    EXPECT_TRUE(c.expectClosed());

    // Stopping and starting the real listener; a port taken by someone else is reported.
    const std::string port = std::to_string(owner->server().ListenPort());
    EXPECT_EQ(ask("!ftpoffline"), "alice|FTP is offline");
    EXPECT_FALSE(owner->server().IsListening());
    EXPECT_FALSE(owner->lifecycle().status().toggleOnline);
    // Sets the port noted above, so !ftponline listens on it again and the squatter below can take
    // the same one.
    owner->lifecycle().setPort(port);
    EXPECT_EQ(ask("!ftponline"), "alice|FTP is online");
    EXPECT_TRUE(owner->server().IsListening());
    EXPECT_TRUE(owner->lifecycle().status().toggleOnline);
    ask("!ftpoffline");
    {
        // Listens on the same port on all addresses for the rest of this block, so !ftponline
        // finds the port taken.
        engine::TFtpServer squatter(loop);
        squatter.Addr = "0.0.0.0";
        squatter.Port = port;
        squatter.StartListening();
        EXPECT_EQ(ask("!ftponline"), "alice|Port " + port + " is already in use.");
    }

    // The program's end: both bots leave with the quit message.
    alice.Join("#ads");
    // alice sees a quit only from users in a channel she shares, so she waits until the advertiser
    // in #ads counts two users there.
    ASSERT_TRUE(until([&] {
        const auto& views = owner->ircBots().advertiser().views();
        return views.has("#ads") && views.at(views.find("#ads")).users.size() == 2;
    }));
    // Destroying the owner ends the run, and both bots leave with the quit message.
    owner.reset();
    ASSERT_TRUE(until([&] { return quits.size() == 2; }));
    // The two bots quit in no fixed order, so the list is sorted before comparing.
    std::sort(quits.begin(), quits.end());
    // ngircd puts the message in quotes.
    const std::string message = "\"Tarnby FTP Server " + config::dottedVersion() + "\"";
    EXPECT_EQ(quits, (Lines{"adbot|" + message, "tarnbot|" + message}));
}

TEST_F(IrcBotsTest, AdvertisingListTemplateAndAccountAreStored) {
    startOwner();
    app::IrcBots& bots = owner->ircBots();
    // A missing "#" is added; "#ABC" clashes with "#abc" ignoring case; edit index 1 replaces
    // "#def" with "#ghi".
    EXPECT_TRUE(bots.addAdChannel("abc"));
    EXPECT_FALSE(bots.addAdChannel("#ABC"));
    EXPECT_TRUE(bots.addAdChannel("#def"));
    EXPECT_TRUE(bots.editAdChannel(1, "ghi"));
    bots.setAdTemplate("Visit %address%:%PORT%\r\nas %account%");
    bots.appendAdVariable("%password%");
    bots.setAdAccount("guest");

    // A second startOwner reads the same directory, so everything set above must have been saved.
    startOwner();  // a new run reads them back
    app::IrcBots& again = owner->ircBots();
    EXPECT_EQ(again.adChannelList(), (Lines{"#abc", "#ghi"}));
    // The template is split at CRLF, and the appended variable becomes a line of its own.
    EXPECT_EQ(again.adTemplateLines(),
              (Lines{"Visit %address%:%PORT%", "as %account%", "%password%"}));
    EXPECT_EQ(owner->settings().adAccount, "guest");
    // The preview fills in the running server's address and port; since the account has no
    // password, the last line is empty and the text ends in "\r\n".
    owner->lifecycle().setPort("2121");
    owner->lifecycle().StartServer();
    // No users.dat account "guest": the password is empty.
    EXPECT_EQ(again.advertiser().preview(), "Visit " + owner->server().Addr + ":" +
                                                std::to_string(owner->server().ListenPort()) +
                                                "\r\nas guest\r\n");
}

}  // namespace
}  // namespace apptest
