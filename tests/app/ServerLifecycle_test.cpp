// Starting and stopping the server, the greeting and the network settings, on a real owner with
// real sockets on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "OwnerFixture.h"
#include "app/ServerLifecycle.h"
#include "config/Settings.h"

namespace apptest {
namespace {

using app::buildGreeting;

// The first greeting line carries the version from config::dottedVersion, so the expectations
// follow the version without spelling it out. The "220-" with a hyphen marks a line that more
// lines follow, as in FTP multi-line replies.
const std::string kFirst = "220-Tarnby FTP Server " + config::dottedVersion() + "\r\n";

// buildGreeting puts "220-" before every welcome line but the last, which gets "220 ". The built
// text has no CRLF after its last line, while the reply read from a socket does. For example,
// {"A", "B", "C"} traces to kFirst + "220-A\r\n220-B\r\n220 C".
TEST(GreetingTest, OneLinePerWelcomeLineAndAFinal220) {
    struct Case {
        std::vector<std::string> welcome;
        std::string greeting;
    };
    const Case cases[] = {
        {{"Welcome to my FTP server"}, kFirst + "220 Welcome to my FTP server"},
        {{"A", "B", "C"}, kFirst + "220-A\r\n220-B\r\n220 C"},
        // An empty message still ends the greeting with a final reply line.
        {{}, kFirst + "220 "},
        {{""}, kFirst + "220 "},
    };
    // The line count is streamed on failure, which tells the cases apart in the test output.
    for (const auto& c : cases)
        EXPECT_EQ(buildGreeting(c.welcome), c.greeting) << c.welcome.size() << " lines";
}

// The test runs in this order. A client is greeted with the default text. setWelcomeMessage then
// changes only what later connections see, and the first session still answers NOOP. A second
// startOwner reads the message back, which shows the change was persisted.
TEST_F(OwnerTest, WelcomeMessageIsStoredAndGreetsTheNextConnections) {
    startOwner();
    goOnline();
    // The port is read from the running server rather than from settings, because the clients must
    // reach whatever port it actually listens on.
    const int port = owner->server().ListenPort();
    Client before(loop, port);
    EXPECT_EQ(before.reply(), kFirst + "220 Welcome to my FTP server\r\n");

    owner->lifecycle().setWelcomeMessage({"A", "B", "C"});
    Client after(loop, port);
    EXPECT_EQ(after.reply(), kFirst + "220-A\r\n220-B\r\n220 C\r\n");
    // The earlier session still answers NOOP, so changing the welcome text does not drop
    // connections that are already open.
    EXPECT_EQ(before.command("NOOP"), "200 Ok. Parameter was ''.\r\n");

    // The message survives a restart.
    startOwner();
    goOnline();
    // The port is read again because the restarted server may listen on a different port than
    // before.
    Client restarted(loop, owner->server().ListenPort());
    EXPECT_EQ(restarted.reply(), kFirst + "220-A\r\n220-B\r\n220 C\r\n");
}

// Port "0" lets the system pick a free port, so the status port is compared with ListenPort rather
// than with a fixed number. hasLineEnding checks only the tail of each log line, so whatever comes
// before the ")" is not compared. After the second toggle the connection count reads "0 /
// unlimited".
TEST_F(OwnerTest, StartAndStopWriteTheLogsAndStatus) {
    startOwner();
    app::ServerLifecycle& life = owner->lifecycle();
    life.setBindText("127.0.0.1");
    life.setPort("0");
    life.toggle();
    ASSERT_TRUE(owner->server().IsListening());
    EXPECT_TRUE(life.status().online);
    EXPECT_EQ(life.status().panel, "       Online");
    EXPECT_EQ(life.status().toggleHint, "Server is online");
    EXPECT_EQ(life.status().trayEntry, "Turn server off");
    EXPECT_EQ(life.status().port, std::to_string(owner->server().ListenPort()));
    EXPECT_TRUE(RecordingDesktop::hasLineEnding(desktop.rawLines, ") Server online"));
    EXPECT_TRUE(RecordingDesktop::hasLineEnding(desktop.simpleLines, ") Server is online"));

    life.toggle();
    EXPECT_FALSE(owner->server().IsListening());
    EXPECT_FALSE(life.status().online);
    EXPECT_EQ(life.status().panel, "       Offline");
    EXPECT_EQ(life.status().toggleHint, "Server is offline");
    EXPECT_EQ(life.status().trayEntry, "Turn server on");
    EXPECT_EQ(life.status().connections, "0 / unlimited");
    EXPECT_TRUE(RecordingDesktop::hasLineEnding(desktop.rawLines, ") Server offline"));
    EXPECT_TRUE(RecordingDesktop::hasLineEnding(desktop.simpleLines, ") Server is offline"));
}

// A listening socket on 0.0.0.0 holding an ephemeral port.
class PortBlocker {
public:
    // The zero-filled sockaddr_in leaves the address at INADDR_ANY and the port at 0, so bind
    // takes an ephemeral port. getsockname then reads that port back, and ntohs turns it from
    // network byte order into a host int.
    PortBlocker() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 1);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    // Closing the socket releases the port, so the number it held can be bound by others again.
    ~PortBlocker() { ::close(fd_); }
    std::string port() const { return std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST_F(OwnerTest, ListeningFailuresBecomeNewsItems) {
    PortBlocker taken;
    struct Case {
        std::string bind, port, title, text, reason;
    };
    const Case cases[] = {
        {"Any", taken.port(), "Error: Port in use", "Port " + taken.port() + " is already in use.",
         ""},
        // Other failures name their real reason.
        {"Any", "70000", "Error: Server not started",
         "Port 70000 could not be opened: ", "Invalid port: 70000"},
        {"192.0.2.1", "0", "Error: Server not started",
         "Port 0 could not be opened: ", "Cannot assign requested address"},
    };
    startOwner();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bind + ":" + c.port);
        owner->lifecycle().setBindText(c.bind);
        owner->lifecycle().setPort(c.port);
        EXPECT_FALSE(owner->lifecycle().StartServer());
        EXPECT_FALSE(owner->lifecycle().status().online);
        // Each failed start must leave a news item with this title that is still unread. The same
        // title is used by two of the cases.
        const config::NewsItem* item = owner->news().find(c.title);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->description.substr(0, c.text.size()), c.text);
        EXPECT_NE(item->description.find(c.reason), std::string::npos) << item->description;
        EXPECT_TRUE(item->unread);
    }
}

// The probe block yields a port number that was free when it closed, while taken stays bound for
// the whole test. Offline, applyPort only stores the value. Online, it moves the listener to the
// new port. Given a taken port, it returns an error and leaves the server not listening at all.
TEST_F(OwnerTest, ApplyPortListensAgainOnlyWhileOnline) {
    startOwner();
    std::string next;
    {
        PortBlocker probe;  // a free port number, released at the end of the block
        next = probe.port();
    }
    PortBlocker taken;

    owner->lifecycle().setPort(next);
    EXPECT_EQ(owner->lifecycle().applyPort(), std::nullopt);  // offline: nothing
    EXPECT_FALSE(owner->server().IsListening());
    // The value reads back from the store even though the server is offline, so the port was
    // persisted without any listening.
    EXPECT_EQ(owner->store().readString(config::kServer, "port"), next);

    goOnline();
    const int first = owner->server().ListenPort();
    owner->lifecycle().setPort(next);
    EXPECT_EQ(owner->lifecycle().applyPort(), std::nullopt);
    EXPECT_EQ(owner->server().ListenPort(), std::stoi(next));
    // This check shows the listener really moved, rather than having been on that port already.
    EXPECT_NE(first, std::stoi(next));

    owner->lifecycle().setPort(taken.port());
    EXPECT_NE(owner->lifecycle().applyPort(), std::nullopt);
    EXPECT_FALSE(owner->server().IsListening());
}

TEST_F(OwnerTest, PassiveRangeApplyTakesTheLastPort) {
    startOwner();
    engine::TFtpServer& server = owner->server();
    config::SettingsStore& store = owner->store();
    struct Case {
        int first, last;
        int size;  // 0: refused
    };
    const Case cases[] = {
        {2000, 2009, 10}, {1, 65535, 65535}, {65534, 65535, 2}, {4000, 4000, 1},
        {0, 10, 0},       {10, 65536, 0},    {500, 400, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
        const int startBefore = server.PasvPortRangeStart();
        const int sizeBefore = server.PasvPortRangeSize();
        const auto refusal = owner->lifecycle().applyPassiveRange(c.first, c.last);
        if (c.size) {
            EXPECT_EQ(refusal, std::nullopt);
            EXPECT_EQ(server.PasvPortRangeStart(), c.first);
            EXPECT_EQ(server.PasvPortRangeSize(), c.size);
            EXPECT_EQ(store.readInteger(config::kServer, "passive mode small port"), c.first);
            EXPECT_EQ(store.readInteger(config::kServer, "passive mode big port"), c.last);
        } else {
            EXPECT_NE(refusal, std::nullopt);
            EXPECT_EQ(server.PasvPortRangeStart(), startBefore);
            EXPECT_EQ(server.PasvPortRangeSize(), sizeBefore);
        }
    }

    // A port of the range handed out: the engine refuses and nothing is stored.
    server.PasvPortInUse[0] = 1;
    // The expected stored value of 4000 comes from the last case accepted in the loop, {4000,
    // 4000}. The three refused cases after it and this refusal by the engine stored nothing.
    EXPECT_EQ(owner->lifecycle().applyPassiveRange(3000, 3010),
              "Unable to change PasvPortRangeStart when port is in use.");
    EXPECT_EQ(store.readInteger(config::kServer, "passive mode small port"), 4000);
}

TEST_F(OwnerTest, PassiveAddressRules) {
    startOwner();
    app::ServerLifecycle& life = owner->lifecycle();
    config::SettingsStore& store = owner->store();
    engine::TFtpServer& server = owner->server();

    // Box off: any text is stored, the engine keeps its own address.
    EXPECT_EQ(life.setPassiveAddress("192.168."), std::nullopt);
    EXPECT_EQ(store.readString(config::kServer, "Passive IP"), "192.168.");
    EXPECT_EQ(server.PasvIpAddr, "");

    // Switching on applies a valid text at once; leading zeros are decimal parts.
    EXPECT_EQ(life.setPassiveAddress("192.168.001.010"), std::nullopt);
    life.setPassiveEnabled(true);
    EXPECT_TRUE(store.readBool(config::kServer, "passive mode"));
    EXPECT_EQ(server.PasvIpAddr, "192.168.001.010");
    EXPECT_EQ(life.setPassiveAddress("10.0.0.9"), std::nullopt);
    EXPECT_EQ(server.PasvIpAddr, "10.0.0.9");

    // Box on and an invalid text: the message, the box goes off, the address goes.
    for (const std::string bad : {"10.0.0", "256.1.1.1", "1.2.3.4 ", "1.2.3.4.5", "a.b.c.d"}) {
        // The box is switched on before each bad text, because the previous refusal switched it
        // off.
        life.setPassiveEnabled(true);
        EXPECT_EQ(life.setPassiveAddress(bad),
                  "The passive IP address " + bad + " is not a valid IP address.");
        EXPECT_FALSE(life.passiveEnabled());
        EXPECT_FALSE(store.readBool(config::kServer, "passive mode"));
        EXPECT_EQ(store.readString(config::kServer, "Passive IP"), "10.0.0.9");
        EXPECT_EQ(server.PasvIpAddr, "");
    }
    // The refused text stays in the field for this run: switching on again announces nothing.
    EXPECT_EQ(life.passiveAddress(), "a.b.c.d");
    life.setPassiveEnabled(true);
    EXPECT_EQ(server.PasvIpAddr, "");
    life.setPassiveEnabled(false);

    // Switching the box off takes the address out of use at once.
    life.setPassiveAddress("10.0.0.9");
    life.setPassiveEnabled(true);
    life.setPassiveEnabled(false);
    EXPECT_EQ(server.PasvIpAddr, "");
}

// setSpeedCapText returns the text that is kept. "12.5" is accepted. Letters, two dots, a minus
// sign and an empty text each return the previous "12.5" and leave the stored "max upload"
// unchanged.
TEST_F(OwnerTest, SpeedCapKeepsOnlyDecimalNumbers) {
    startOwner();
    app::ServerLifecycle& life = owner->lifecycle();
    life.setSpeedCapEnabled(true);
    EXPECT_TRUE(owner->store().readBool(config::kServer, "enable max upload"));
    EXPECT_EQ(life.setSpeedCapText("12.5"), "12.5");
    EXPECT_DOUBLE_EQ(life.speedCapKBps(), 12.5);
    for (const std::string bad : {"abc", "1.2.3", "-4", ""}) {
        EXPECT_EQ(life.setSpeedCapText(bad), "12.5") << bad;
        EXPECT_EQ(owner->store().readString(config::kServer, "max upload"), "12.5");
    }
}

// A Port of "ftp" is the service name and is shown as 21. A numeric Port such as "2121" is shown
// as it is. The copied text ends with CRLF.
TEST_F(OwnerTest, CopyServerInfo) {
    startOwner();
    owner->lifecycle().setHost("ftp.example.org");
    owner->server().Port = "ftp";
    EXPECT_EQ(owner->lifecycle().copyServerInfo(), "FTP address: ftp.example.org port: 21\r\n");
    owner->server().Port = "2121";
    EXPECT_EQ(owner->lifecycle().copyServerInfo(), "FTP address: ftp.example.org port: 2121\r\n");
}

TEST_F(OwnerTest, BindChoiceAppliesAtTheNextStart) {
    startOwner();
    owner->lifecycle().setNetworkValues({"127.0.0.1"});
    EXPECT_EQ(owner->lifecycle().bindList(), (std::vector<std::string>{"Any", "127.0.0.1"}));
    owner->lifecycle().setPort("0");
    ASSERT_TRUE(owner->lifecycle().StartServer());
    EXPECT_EQ(owner->server().Addr, "0.0.0.0");

    owner->lifecycle().chooseBind(1);
    EXPECT_EQ(owner->store().readString(config::kServer, "bind"), "127.0.0.1");
    EXPECT_EQ(owner->server().Addr, "0.0.0.0");  // still listening as before
    owner->lifecycle().stop();
    ASSERT_TRUE(owner->lifecycle().StartServer());
    EXPECT_EQ(owner->server().Addr, "127.0.0.1");
}

}  // namespace
}  // namespace apptest
