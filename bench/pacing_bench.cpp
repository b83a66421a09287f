// Transfers through the whole owner (session policy, ratio and quota bookkeeping, pacing) on
// 127.0.0.1: downloads under the speed cap, an uncapped download and an upload to an account
// with quota enabled. Prints KB/s for the capped runs and MB/s for the others.
//
//   pacing_bench [--caps 500,100] [--cap-seconds 5] [--download-mib 1024] [--upload-mib 512]
//                [--dir DIR]
//
// DIR (default: a new folder under /tmp) must have room for both files; it is cleaned up.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "app/Owner.h"
#include "platform/DrivePath.h"
#include "platform/EventLoop.h"
#include "platform/IniFile.h"

namespace {

using benchsupport::Clock;
using benchsupport::Control;
using benchsupport::QuietDesktop;
using benchsupport::secondsSince;

// A single account "bench" with quota enabled, Quota_current 0 and a maximum far above the upload
// sizes. The upload therefore updates the bookkeeping, and the result is read back at the end.
void writeAccount(const std::string& dataDir, const std::string& home) {
    std::ofstream users(dataDir + "/users.dat", std::ios::binary);
    users << "[bench]\r\npassword=pw\r\nhomedir=" << platform::driveFromPosix(home)
          << "\\\r\nhomedirperm=RWDAMLSK\r\nenable=Yes\r\nQuota=1\r\nQuota_current=0\r\n"
          << "Quota_max=9000000000000\r\n";
}

// Runs fn on the owner's loop and waits for it.
template <class F>
void onLoop(platform::EventLoop& loop, F fn) {
    // The caller blocks until set_value, so the lambda's by-reference captures of done and fn stay
    // valid while the loop runs it.
    std::promise<void> done;
    loop.post([&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<double> caps{500, 100};
    double capSeconds = 5;
    int64_t downMiB = 1024, upMiB = 512;
    std::string base = "/tmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--caps") {
            caps.clear();
            std::stringstream list(argv[i + 1]);
            // Caps are a comma-separated list; atof turns each item that is not a number into 0.
            for (std::string item; std::getline(list, item, ',');)
                caps.push_back(std::atof(item.c_str()));
        } else if (k == "--cap-seconds") {
            capSeconds = std::atof(argv[i + 1]);
        } else if (k == "--download-mib") {
            downMiB = std::atoll(argv[i + 1]);
        } else if (k == "--upload-mib") {
            upMiB = std::atoll(argv[i + 1]);
        } else if (k == "--dir") {
            base = argv[i + 1];
        }
    }
    // mkdtemp rewrites the XXXXXX in dir's own buffer, so dir then holds the created folder's
    // path.
    std::string dir = base + "/tarnby-pacing-XXXXXX";
    if (!::mkdtemp(dir.data()))
        return 1;
    const std::string dataDir = dir + "/data", home = dir + "/home";
    std::filesystem::create_directories(dataDir);
    std::filesystem::create_directories(home);
    writeAccount(dataDir, home);
    {
        // One 1 MiB block of the bytes (i·131 + (i>>8)) mod 256 is written downMiB times. For
        // example, i = 256 gives 33537, whose low byte is 1.
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 131 + (i >> 8));
        std::ofstream down(home + "/down.bin", std::ios::binary);
        for (int64_t i = 0; i < downMiB; ++i)
            down.write(block.data(), static_cast<std::streamsize>(block.size()));
        if (!down)
            return 1;
    }

    platform::EventLoop loop;
    QuietDesktop desktop;
    // The owner is declared here so main can reach it through onLoop, but it is created and reset
    // only on the server thread.
    std::unique_ptr<app::Owner> owner;
    std::promise<int> portPromise;
    std::thread serverThread([&] {
        owner = std::make_unique<app::Owner>(
            loop, desktop,
            app::OwnerOptions{dataDir, dataDir + "/store.ini", config::CommandLine{}});
        owner->start();
        owner->lifecycle().setBindText("127.0.0.1");
        owner->lifecycle().setPort("0");
        owner->lifecycle().StartServer();
        portPromise.set_value(owner->server().ListenPort());
        loop.run();
        // The Owner is destroyed on its own thread after run returns, before main joins.
        owner.reset();
    });
    const int port = portPromise.get_future().get();
    if (port <= 0) {
        std::fprintf(stderr, "server did not start\n");
        return 1;
    }

    {
        // The Control lives in this block, so its destructor closes the control connection before
        // the loop is told to quit.
        Control c(port);
        c.command("USER bench");
        c.command("PASS pw");
        c.command("TYPE I");
        std::vector<char> buf(1 << 20);

        for (const double cap : caps) {
            // The cap is changed on the owner's loop, and main waits for it, so the setting is in
            // place before this round's RETR is sent.
            onLoop(loop, [&] {
                owner->lifecycle().setSpeedCapEnabled(true);
                owner->lifecycle().setSpeedCapText(std::to_string(cap));
            });
            const int data = c.passive();
            c.command("RETR down.bin");
            const auto start = Clock::now();
            int64_t got = 0;
            // Data is read for capSeconds only. The 50 ms poll lets the clock be checked even
            // while no data arrives, and a closed or failed data socket ends the round early.
            while (secondsSince(start) < capSeconds) {
                pollfd p{data, POLLIN, 0};
                if (::poll(&p, 1, 50) > 0) {
                    const ssize_t n = ::recv(data, buf.data(), buf.size(), 0);
                    if (n <= 0)
                        break;
                    got += n;
                }
            }
            // The rate is bytes/1024/seconds, e.g. 2,560,000 bytes over 5 s prints 500.0 KB/s.
            const double t = secondsSince(start);
            c.command("ABOR");
            ::close(data);
            c.reply();  // ABOR's own reply follows the transfer's
            std::printf("capped download, cap %g KB/s: %.1f KB/s over %.1f s\n", cap,
                        double(got) / 1024 / t, t);
        }
        // The cap is switched off on the loop before the full-speed download starts.
        onLoop(loop, [&] { owner->lifecycle().setSpeedCapEnabled(false); });

        int data = c.passive();
        // The clock starts before RETR, so the command's round trip is included in the time.
        auto start = Clock::now();
        c.command("RETR down.bin");
        int64_t got = 0;
        // The whole file is read until the server closes the data connection, which marks its end.
        for (ssize_t n; (n = ::recv(data, buf.data(), buf.size(), 0)) > 0;)
            got += n;
        ::close(data);
        // The transfer's final reply is printed with the figures.
        std::string end = c.reply();
        double t = secondsSince(start);
        std::printf("uncapped download %lld MiB: %.1f MB/s (%.2f s, %s)\n", (long long)downMiB,
                    double(got) / 1e6 / t, t, end.c_str());

        data = c.passive();
        start = Clock::now();
        c.command("STOR up.bin");
        // upMiB<<20 bytes go out in 1 MiB chunks of buf; 512 gives 536,870,912 bytes. Closing the
        // data socket afterwards marks the end of the upload.
        for (int64_t sent = 0; sent < (upMiB << 20);) {
            const ssize_t n = ::send(data, buf.data(), buf.size(), 0);
            if (n <= 0)
                break;
            sent += n;
        }
        ::close(data);
        end = c.reply();
        t = secondsSince(start);
        // users.dat is read back only after the upload's final reply, to show what the quota
        // bookkeeping recorded.
        const std::string quota =
            platform::IniFile(dataDir + "/users.dat").readString("bench", "Quota_current", "");
        // The rate uses the requested size upMiB<<20, not the count of bytes that send accepted.
        std::printf("upload %lld MiB with quota: %.1f MB/s (%.2f s, %s, Quota_current %s)\n",
                    (long long)upMiB, double(upMiB << 20) / 1e6 / t, t, end.c_str(), quota.c_str());
        c.command("QUIT");
    }
    // quit is posted onto the loop itself. The join then waits for the Owner's destruction before
    // the folder is removed.
    loop.post([&] { loop.quit(); });
    serverThread.join();
    std::filesystem::remove_all(dir);
    return 0;
}
