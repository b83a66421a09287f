// The advertising bot: its texts and list rules, and its timer against a real IRC server.
#include "irc/AdBot.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "FakeIrcServer.h"
#include "IrcRecorder.h"
#include "support/Ngircd.h"

namespace irc {
namespace {

using Lines = std::vector<std::string>;

TEST(AdTemplate, VariablesAreReplacedInAnyCaseAndInOrder) {
    const AdValues v{"guest", "2121", "ftp.example.net", "pw"};
    struct Case {
        const char* text;
        const char* filled;
    } cases[] = {
        {"%account% %port% %address% %password%", "guest 2121 ftp.example.net pw"},
        {"%PORT%/%Port%/%port%", "2121/2121/2121"},
        {"no variables", "no variables"},
        {"%account", "%account"},
        {"50%port%%", "502121%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fillAdTemplate(c.text, v), c.filled) << c.text;
    // A value holding a later variable is filled by the later step; an earlier one is not.
    EXPECT_EQ(fillAdTemplate("%account%", {"%password%", "", "", "pw"}), "pw");
    EXPECT_EQ(fillAdTemplate("%password%", {"", "", "", "%account%"}), "%account%");
    EXPECT_EQ(fillAdTemplate("a %account% b", {}), "a  b");
}

TEST(AdTemplate, LinesSplitAndJoin) {
    EXPECT_EQ(splitLines("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(splitLines("a\r\n\r\nb\r\n"), (Lines{"a", "", "b"}));
    EXPECT_EQ(splitLines(""), Lines{});
    EXPECT_EQ(joinLines({"a", "", "b"}), "a\r\n\r\nb");
}

TEST(AdTemplate, MinutesFromOneTo35791StartTheTimer) {
    struct Case {
        const char* text;
        std::optional<int> minutes;
    } cases[] = {{"1", 1},
                 {"60", 60},
                 {"35791", 35791},
                 {"0", {}},
                 {"35792", {}},
                 {"", {}},
                 {"5 ", {}},
                 {"-5", {}},
                 {"1.5", {}},
                 {"x", {}},
                 {"99999999999999999999999", {}}};
    for (const auto& c : cases)
        EXPECT_EQ(advertiseMinutes(c.text), c.minutes) << c.text;
}

TEST(AdChannels, AddAndEditFollowThePromptsRules) {
    EXPECT_EQ(addAdChannel({}, "abc"), (Lines{"#abc"}));
    EXPECT_EQ(addAdChannel({"#abc"}, "#ABC"), std::nullopt);
    EXPECT_EQ(addAdChannel({"#abc"}, "ABC"), std::nullopt);
    EXPECT_EQ(addAdChannel({"#abc"}, ""), std::nullopt);
    EXPECT_EQ(addAdChannel({"#abc"}, "#def"), (Lines{"#abc", "#def"}));

    const Lines list{"#abc", "#def"};
    EXPECT_EQ(editAdChannel(list, 0, "#abc"), std::nullopt);  // unchanged
    EXPECT_EQ(editAdChannel(list, 0, "DEF"), std::nullopt);   // another entry's name
    EXPECT_EQ(editAdChannel(list, 0, "ghi"), (Lines{"#ghi", "#def"}));
    EXPECT_EQ(editAdChannel(list, 1, "#ABC"), std::nullopt);
    EXPECT_EQ(editAdChannel(list, 2, "#x"), std::nullopt);  // no such entry
}

struct Host : AdBotHost {
    Lines logged;
    Lines channels{"#ads", "#more"};
    Lines lines{"Get %ACCOUNT% at %address%:%port%", "", "pw %password%"};
    void logBoth(const std::string& text) override { logged.push_back(text); }
    std::string versionText() override { return "1.0.0.0"; }
    std::vector<std::string> adChannels() override { return channels; }
    std::vector<std::string> adTemplate() override { return lines; }
    std::string adAccount() override { return "guest"; }
    AdValues adValues() override { return {"guest", "2121", "1.2.3.4", "pw1"}; }
};

TEST(AdBotServer, PostsItsTemplateOnItsTimerOnlyWhileLoggedIn) {
    platform::EventLoop loop;
    irctest::Ngircd server;
    ASSERT_TRUE(server.start()) << server.log();
    const auto until = [&](const std::function<bool()>& pred) {
        return irctest::runUntil(loop, pred, 10000);
    };

    TXiRC reader(loop);
    irctest::Recorder rec;
    rec.attach(reader);
    reader.Host = "127.0.0.1";
    reader.Port = server.port();
    reader.User = {"reader", "", "R", "r@x", ""};
    reader.Connect();
    ASSERT_TRUE(until([&] { return reader.State() == LoggedIn; }));
    reader.Join("#ads");
    reader.Join("#more");
    ASSERT_TRUE(until([&] { return rec.count("NamesEnd") == 2; }));

    Host host;
    AdBot bot(loop, host);
    bot.settings = {"127.0.0.1:" + std::to_string(server.port()), "#ads", "adbot", true, "1"};
    bot.minuteMs = 1000;
    bot.irc().SendIntervalMs = 100;
    ASSERT_TRUE(bot.connect());
    ASSERT_TRUE(until([&] { return rec.count("PrivMsg") >= 4; })) << server.log();
    EXPECT_EQ(host.logged, Lines{kAdLoggedIn});
    const Lines round{"PrivMsg(adbot|~adbot@127.0.0.1|#ads|Get guest at 1.2.3.4:2121)",
                      "PrivMsg(adbot|~adbot@127.0.0.1|#ads|pw pw1)",
                      "PrivMsg(adbot|~adbot@127.0.0.1|#more|Get guest at 1.2.3.4:2121)",
                      "PrivMsg(adbot|~adbot@127.0.0.1|#more|pw pw1)"};
    const Lines posts = rec.named("PrivMsg");
    EXPECT_EQ(Lines(posts.begin(), posts.begin() + 4), round);
    // Echoed only into the view of the channel the bot is in.
    // A round sent before the server confirmed the bot's own join has no view to go into yet
    // (the server may hold the join back a moment); the next round has.
    ASSERT_TRUE(
        until([&] { return bot.views().size() == 1 && bot.views().at(0).transcript.size() >= 2; }));
    const auto& transcript = bot.views().at(0).transcript;
    EXPECT_EQ(transcript[0], "adbot: Get guest at 1.2.3.4:2121");
    EXPECT_EQ(transcript[1], "adbot: pw pw1");

    EXPECT_TRUE(bot.loggedIn());
    bot.disconnect();
    EXPECT_EQ(host.logged, (Lines{kAdLoggedIn, kAdLoggedOff}));
    const size_t echoed = transcript.size();
    // What the server had read before the close arrives before the bot's leaving.
    ASSERT_TRUE(until([&] { return rec.count("Quit") == 1; }));
    const size_t posted = rec.count("PrivMsg");
    irctest::runUntil(
        loop, [] { return false; }, 2500);  // more than two periods
    EXPECT_EQ(rec.count("PrivMsg"), posted);
    EXPECT_EQ(transcript.size(), echoed);

    // The next login arms it again with the minutes set now; the box off stops it.
    bot.settings.time = "2";
    ASSERT_TRUE(bot.connect());
    ASSERT_TRUE(until([&] { return rec.count("PrivMsg") >= posted + 4; }));
    ASSERT_TRUE(bot.loggedIn());
    bot.settings.advertise = false;
    bot.applyTimer();
    EXPECT_FALSE(bot.timerArmed());
    bot.settings.advertise = true;
    bot.settings.time = "0";
    bot.applyTimer();
    EXPECT_FALSE(bot.timerArmed());
    bot.settings.time = "3";
    bot.applyTimer();
    EXPECT_TRUE(bot.timerArmed());
}

}  // namespace
}  // namespace irc
