// FTP NOOP round trips through the engine while the administration bot on the same loop is
// flooded by its server: channel lines into its view, login attempts with wrong passwords and
// commands from a nick that is not logged in, NAMES replies. The bots must never stall the FTP
// service. Prints p50/p99/max of the round trips without and with the flood, the flood's line
// rate and the memory the bot then holds.
//
//   irc_bots_flood [--samples 5000]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "engine/FtpSrv.h"
#include "irc/AdminBot.h"
#include "platform/EventLoop.h"

namespace {

using benchsupport::Clock;

struct Stats {
    double p50, p99, max;
};

Stats measure(int port, int samples) {
    benchsupport::Control ctl(port);
    std::vector<double> us;
    us.reserve(size_t(samples));
    for (int i = 0; i < samples; ++i) {
        auto t0 = Clock::now();
        std::string r = ctl.command("NOOP");
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        if (r.rfind("200", 0) != 0) {
            std::fprintf(stderr, "NOOP: %s\n", r.c_str());
            std::exit(1);
        }
    }
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 99 / 100], us.back()};
}

// Accepts the IRC client, welcomes it, then writes channel lines (and a CTCP query now and
// then) as fast as the client takes them until told to stop.
class FloodServer {
public:
    FloodServer() {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(listenFd_, 4);
        socklen_t len = sizeof sa;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
    }
    ~FloodServer() {
        stop = true;
        if (thread_.joinable())
            thread_.join();
        ::close(listenFd_);
    }
    void start() {
        thread_ = std::thread([this] {
            int fd = ::accept(listenFd_, nullptr, nullptr);
            std::string hello =
                ":irc.bench 001 bot :Welcome\r\n:bot!b@h JOIN :#tarnby\r\n"
                ":irc.bench 353 bot = #tarnby :@bot a b c\r\n";
            ::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
            std::string batch;
            uint64_t n = 0;
            while (!stop) {
                batch.clear();
                for (int i = 0; i < 500; ++i, ++n) {
                    if (n % 1000 == 999)
                        batch += ":a!x@h PRIVMSG bot :\x01VERSION\x01\r\n";
                    else if (n % 100 == 1)
                        batch +=
                            ":a!x@h PRIVMSG bot :!admin boss wrong" + std::to_string(n) + "\r\n";
                    else if (n % 100 == 2)
                        batch += ":a!x@h PRIVMSG #tarnby :!usersonline\r\n";
                    else if (n % 1000 == 3)
                        batch += ":irc.bench 353 bot = #tarnby :x" + std::to_string(n) + "\r\n";
                    else
                        batch += ":a!x@h PRIVMSG #tarnby :flood line " + std::to_string(n) + "\r\n";
                }
                if (!flooding) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                if (::send(fd, batch.data(), batch.size(), MSG_NOSIGNAL) < 0)
                    break;
            }
            ::close(fd);
        });
    }
    int port = 0;
    std::atomic<bool> stop{false};
    std::atomic<bool> flooding{false};

private:
    int listenFd_;
    std::thread thread_;
};

// What the bot asks of the server: small fixed answers, so the figures are the bot's own cost.
struct BenchHost : irc::AdminBotHost {
    std::vector<irc::BotAdmin> botAdmins() override { return {{"boss", "right", true}}; }
    void logBoth(const std::string&) override {}
    std::string statsCounter(const std::string&) override { return "0"; }
    std::string osUptimeText() override { return "0D 0H 0M 0S"; }
    std::string serverUptimeText() override { return "0D 0H 0M 0S"; }
    std::string versionText() override { return "1.0.0.0"; }
    std::optional<std::string> startFtp() override { return std::nullopt; }
    void stopFtp() override {}
    std::vector<irc::OnlineUser> onlineUsers() override { return {}; }
    bool kickSession(uint64_t) override { return false; }
};

}  // namespace

int main(int argc, char** argv) {
    int samples = 5000;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--samples")
            samples = std::atoi(argv[i + 1]);

    platform::EventLoop loop;
    engine::TFtpServer ftp(loop);
    ftp.Addr = "127.0.0.1";
    ftp.Port = "0";
    ftp.StartListening();

    FloodServer flood;
    flood.start();
    BenchHost host;
    irc::AdminBot admin(loop, host, platform::systemClock());
    admin.settings = {"127.0.0.1:" + std::to_string(flood.port), "#tarnby", "bot"};
    uint64_t lines = 0;
    admin.views().OnChanged = [&](irc::ChannelViews::Change change, size_t) {
        if (change == irc::ChannelViews::Change::Line)
            ++lines;
    };
    admin.irc().OnDisConnect = [] { std::fprintf(stderr, "IRC connection ended\n"); };
    admin.connect();

    Stats quiet{}, flooded{};
    double floodSeconds = 0;
    uint64_t floodLines = 0, before = 0;
    std::thread client([&] {
        quiet = measure(ftp.ListenPort(), samples);
        flood.flooding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the flood build up
        loop.post([&] { before = lines; });
        auto t0 = Clock::now();
        flooded = measure(ftp.ListenPort(), samples);
        floodSeconds = benchsupport::secondsSince(t0);
        loop.post([&] {
            floodLines = lines - before;
            loop.quit();
        });
    });
    loop.run();
    client.join();
    flood.stop = true;

    std::printf("NOOP round trip, %d samples (microseconds)\n", samples);
    std::printf("  quiet:            p50 %8.1f  p99 %8.1f  max %8.1f\n", quiet.p50, quiet.p99,
                quiet.max);
    std::printf("  IRC flooded:      p50 %8.1f  p99 %8.1f  max %8.1f\n", flooded.p50, flooded.p99,
                flooded.max);
    std::printf("  channel lines the bot took during the flooded run: %llu (%.0f lines/s)\n",
                static_cast<unsigned long long>(floodLines), double(floodLines) / floodSeconds);
    const auto& view = admin.views().at(0);
    std::printf(
        "  bot holds: transcript %zu lines, user list %zu names, raw log %zu lines, "
        "input buffer %zu bytes, output queue %zu bytes\n",
        view.transcript.size(), view.users.size(), admin.rawLog().size(),
        admin.irc().InputBytesHeld(), admin.irc().QueuedBytes());
    return 0;
}
