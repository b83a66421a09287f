// The public address and the update check against a local HTTP server: which echo bodies set
// the host, which update files announce a version (once), a server that never answers (the
// FTP service goes on; the request gives up at its limit), an oversized body, the headers.
#include <gtest/gtest.h>

#include "LocalHttpServer.h"
#include "OwnerFixture.h"
#include "publish/Discovery.h"

namespace apptest {
namespace {

using config::setting::Host;
using config::setting::IpEchoUrl;
using config::setting::OnlineVersion;
using config::setting::UpdateUrl;

// The HTTP server is a fixture member, so its port is known before any setting points at it.
class OnlineChecksTest : public OwnerTest {
protected:
    // Runs a step until its continuation has run.
    template <typename Step>
    bool runStep(Step step, int64_t maxMs = 10000) {
        // The step gets a continuation that sets done, and the owner's loop then turns in 50 ms
        // slices until done or maxMs. A false result means the continuation never ran in time. The
        // continuation may also run inside the step, before the loop turns at all.
        bool done = false;
        step([&done] { done = true; });
        const int64_t until = platform::EventLoop::nowMs() + maxMs;
        while (!done && platform::EventLoop::nowMs() < until)
            loop.runOnce(50);
        return done;
    }
    bool discover() {
        return runStep([this](auto then) { owner->onlineChecks().discoverPublicAddress(then); });
    }
    bool checkUpdate() {
        return runStep([this](auto then) { owner->onlineChecks().checkForUpdate(then); });
    }
    // std::get throws if the setting holds another type, so this suits string settings only.
    std::string text(config::setting::Id id) { return std::get<std::string>(owner->setting(id)); }

    LocalHttpServer http;
};

TEST_F(OnlineChecksTest, OnlyAValidEchoedAddressBecomesTheHost) {
    startOwner();
    owner->changeSetting(IpEchoUrl, http.url("/ip"));
    // Only a bare dotted IPv4 address with four parts, each at most 255, becomes the host. Leading
    // spaces and everything from the first line end on are dropped. HTML, empty bodies, three or
    // five parts, trailing characters and a 500 status all keep the old host.
    const struct {
        int status;
        const char* body;
        const char* host;
    } cases[] = {
        {200, "203.0.113.7\n", "203.0.113.7"},
        {200, "  198.51.100.1\r\nmore\r\n", "198.51.100.1"},
        {200, "<html><body>203.0.113.9</body></html>", "kept"},
        {200, "", "kept"},
        {200, "1.2.3", "kept"},
        {200, "1.2.3.256", "kept"},
        {200, "1.2.3.4.5", "kept"},
        {200, "1.2.3.4x", "kept"},
        {500, "203.0.113.7", "kept"},
    };
    for (const auto& c : cases) {
        // Resetting Host to "kept" each round tells a rejected answer apart from a value left over
        // by the previous case.
        owner->changeSetting(Host, std::string("kept"));
        desktop.messages.clear();
        http.set("/ip", {c.status, c.body, false});
        ASSERT_TRUE(discover()) << c.body;
        EXPECT_EQ(text(Host), c.host) << c.body;
        // A rejected answer is silent: nothing reaches the desktop.
        EXPECT_TRUE(desktop.messages.empty());
    }
    // The request's own headers.
    const std::string request = http.lastRequest();
    // The last request is the one from the final case, so these are the headers every echo request
    // carries.
    EXPECT_NE(request.find("User-Agent: Mozilla/3.0 (compatible)\r\n"), std::string::npos);
    EXPECT_NE(request.find("Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"),
              std::string::npos);
}

// An empty echo URL, and then SaveHost, each end the step without sending anything; the server
// never saw a request.
TEST_F(OnlineChecksTest, SavedHostOrEmptyUrlSkipsTheRequest) {
    startOwner();
    http.set("/ip", {200, "203.0.113.7", false});
    owner->changeSetting(IpEchoUrl, std::string());
    owner->changeSetting(Host, std::string("kept"));
    ASSERT_TRUE(discover());
    EXPECT_EQ(text(Host), "kept");
    owner->changeSetting(IpEchoUrl, http.url("/ip"));
    owner->changeSetting(config::setting::SaveHost, true);
    ASSERT_TRUE(discover());
    EXPECT_EQ(text(Host), "kept");
    EXPECT_EQ(http.lastRequest(), "");
}

TEST_F(OnlineChecksTest, ANewerVersionIsAnnouncedOnce) {
    startOwner();
    owner->changeSetting(UpdateUrl, http.url("/tnby.dat"));
    // newer is 95 above the running version, e.g. 1234 gives "1329".
    const uint64_t running = std::stoull(config::compactVersion());
    const std::string newer = std::to_string(running + 95);
    const auto newsCount = [this] { return owner->news().items().size(); };
    const size_t before = newsCount();

    // Each body is refused: an equal or older version, the wrong section, trailing letters, a
    // sign, a number beyond the uint64 range, or no INI at all. OnlineVersion stays empty after
    // each one.
    const struct {
        std::string body;
        bool announced;
    } quiet[] = {
        {"[update]\r\nversion=" + std::to_string(running) + "\r\n", false},  // equal
        {"[update]\r\nversion=" + std::to_string(running - 1) + "\r\n", false},
        {"[other]\r\nversion=" + newer + "\r\n", false},
        {"[update]\r\nversion=" + newer + "x\r\n", false},
        {"[update]\r\nversion=-" + newer + "\r\n", false},
        {"[update]\r\nversion=99999999999999999999999\r\n", false},
        {"<html>not found</html>", false},
    };
    for (const auto& c : quiet) {
        http.set("/tnby.dat", {200, c.body, false});
        ASSERT_TRUE(checkUpdate()) << c.body;
        EXPECT_EQ(newsCount(), before) << c.body;
        EXPECT_EQ(text(OnlineVersion), "") << c.body;
    }
    // A 500 status with an otherwise valid, newer body still announces nothing.
    http.set("/tnby.dat", {500, "[update]\r\nversion=" + newer + "\r\n", false});
    ASSERT_TRUE(checkUpdate());
    EXPECT_EQ(newsCount(), before);

    http.set("/tnby.dat", {200, "[update]\r\nversion=" + newer + "\r\n", false});
    ASSERT_TRUE(checkUpdate());
    // The first valid newer version adds exactly one news item and is stored in OnlineVersion. The
    // repeat check below, with the same body, adds none.
    ASSERT_EQ(newsCount(), before + 1);
    EXPECT_EQ(owner->news().items().back().title, publish::kUpdateTitle);
    EXPECT_EQ(owner->news().items().back().description,
              std::string(publish::kUpdateText) + publish::kProductSite);
    EXPECT_EQ(text(OnlineVersion), newer);
    ASSERT_TRUE(checkUpdate());  // the same version again: nothing new
    EXPECT_EQ(newsCount(), before + 1);
}

TEST_F(OnlineChecksTest, AServerThatNeverAnswersStopsNothing) {
    startOwner();
    goOnline();
    owner->changeSetting(IpEchoUrl, http.url("/hang"));
    owner->changeSetting(Host, std::string("kept"));
    http.set("/hang", {200, "", true});
    // A 1.5 s limit keeps the test short; checking for at least 1400 ms leaves some slack for
    // clock granularity.
    owner->onlineChecks().limits.timeoutMs = 1500;
    bool done = false;
    const int64_t started = platform::EventLoop::nowMs();
    owner->onlineChecks().discoverPublicAddress([&done] { done = true; });

    // The FTP service answers while the request waits.
    Client client(loop, owner->server().ListenPort());
    EXPECT_EQ(client.reply().substr(0, 3), "220");
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(client.command("NOOP").substr(0, 4), "200 ");
    // After the 20 NOOPs the request is still waiting for the silent server.
    EXPECT_FALSE(done);

    while (!done && platform::EventLoop::nowMs() - started < 10000)
        loop.runOnce(50);
    EXPECT_TRUE(done);
    // The continuation ran only once the limit had passed, and the host is untouched.
    EXPECT_GE(platform::EventLoop::nowMs() - started, 1400);
    EXPECT_EQ(text(Host), "kept");
}

// Both bodies begin with a valid value and are padded past 10 MiB: ';' after the newer version,
// 'x' after the address. Neither value is stored, so a valid start does not rescue an oversized
// body.
TEST_F(OnlineChecksTest, AnOversizedBodyIsCutAndNothingIsStored) {
    startOwner();
    const uint64_t running = std::stoull(config::compactVersion());
    std::string big = "[update]\r\nversion=" + std::to_string(running + 1) + "\r\n";
    big.resize(10 * 1024 * 1024, ';');
    http.set("/tnby.dat", {200, big, false});
    http.set("/ip", {200, "203.0.113.7\n" + std::string(10 * 1024 * 1024, 'x'), false});
    owner->changeSetting(UpdateUrl, http.url("/tnby.dat"));
    owner->changeSetting(IpEchoUrl, http.url("/ip"));
    owner->changeSetting(Host, std::string("kept"));
    const size_t before = owner->news().items().size();
    ASSERT_TRUE(checkUpdate());
    ASSERT_TRUE(discover());
    EXPECT_EQ(owner->news().items().size(), before);
    EXPECT_EQ(text(OnlineVersion), "");
    EXPECT_EQ(text(Host), "kept");
}

// The request to the hanging path is still pending when the owner is destroyed. Its FAIL would
// report if the continuation ran during the loop turn that follows.
TEST_F(OnlineChecksTest, OwnerGoneBeforeTheAnswerIsSafe) {
    startOwner();
    owner->changeSetting(IpEchoUrl, http.url("/hang"));
    http.set("/hang", {200, "", true});
    owner->onlineChecks().discoverPublicAddress([] { FAIL() << "ran after the owner went"; });
    loop.runOnce(100);
    owner.reset();
    loop.runOnce(200);
}

}  // namespace
}  // namespace apptest
