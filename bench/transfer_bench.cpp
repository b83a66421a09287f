// Loopback throughput of the engine with an owner that releases each download block as soon
// as the previous one has left (no speed cap): one download, one upload (passive mode), and a
// LIST of a large directory. Prints MB/s and milliseconds.
//
//   transfer_bench [--download-mib 1024] [--upload-mib 512] [--files 10000] [--dir DIR]
//                  [--block BYTES]
//
// --block sets the server's transfer block size (default 2048).
// DIR (default: a new folder under /tmp) must have room for both files; it is cleaned up.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "engine/FtpSrv.h"
#include "platform/DrivePath.h"
#include "platform/EventLoop.h"

namespace {

using benchsupport::Clock;
using benchsupport::Control;
using benchsupport::secondsSince;

void writeFile(const std::string& path, int64_t bytes) {
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 131 + (i >> 8));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int64_t done = 0; done < bytes; done += static_cast<int64_t>(block.size()))
        if (::write(fd, block.data(), block.size()) < 0)
            std::exit(1);
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    int64_t downMiB = 1024, upMiB = 512;
    int files = 10000;
    int block = 0;
    std::string base = "/tmp";
    // Arguments are read as key/value pairs, so an unknown key is skipped together with its value,
    // and a trailing key that has no value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i];
        if (k == "--download-mib")
            downMiB = std::atoll(argv[i + 1]);
        else if (k == "--upload-mib")
            upMiB = std::atoll(argv[i + 1]);
        else if (k == "--files")
            files = std::atoi(argv[i + 1]);
        else if (k == "--dir")
            base = argv[i + 1];
        else if (k == "--block")
            block = std::atoi(argv[i + 1]);
    }
    // mkdtemp rewrites the XXXXXX in place inside the string's buffer, so dir names the created
    // folder from here on.
    std::string dir = base + "/tarnby-bench-XXXXXX";
    if (!::mkdtemp(dir.data()))
        return 1;
    std::filesystem::create_directory(dir + "/many");
    // downMiB << 20 turns MiB into bytes, e.g. 1024 << 20 = 1073741824.
    writeFile(dir + "/down.bin", downMiB << 20);
    // These empty files are the entries the LIST rounds below report.
    for (int i = 0; i < files; ++i)
        ::close(::open((dir + "/many/file-" + std::to_string(i) + ".txt").c_str(),
                       O_WRONLY | O_CREAT, 0644));

    platform::EventLoop loop;
    engine::TFtpServer server(loop);
    server.Addr = "127.0.0.1";
    // Port 0 lets the system choose a free port, and ListenPort reads the real one once
    // StartListening has run.
    server.Port = "0";
    // The server takes its home directory in drive form, ending in a backslash.
    std::string home = platform::driveFromPosix(dir) + "\\";
    // Every login gets the bench folder as its home, and the bool argument is left untouched.
    server.OnAuthenticate = [&](engine::TFtpServer&, engine::TFtpCtrlSocket& c,
                                const engine::TFtpString&, const engine::TFtpString&,
                                bool&) { c.HomeDirectory = home; };
    // Each time a block has left, the next one is queued at once, which is what removes any speed
    // cap from the download.
    server.OnRetrDataSent = [](engine::TFtpServer& s, engine::TFtpCtrlSocket& c,
                               platform::AsyncSocket& d, int) { s.PostSendNextChunk(c, d); };
    if (block > 0)
        server.XferBlockSize = block;
    server.StartListening();
    int port = server.ListenPort();
    // The engine runs on its own thread, while the blocking client calls below run on the main
    // thread.
    std::thread loopThread([&] { loop.run(); });

    {
        Control c(port);
        c.command("USER bench");
        c.command("PASS x");
        c.command("TYPE I");

        int data = c.passive();
        auto start = Clock::now();
        c.command("RETR down.bin");
        std::vector<char> buf(1 << 20);
        int64_t got = 0;
        // The download ends when the server closes the data connection and recv returns 0, or when
        // recv fails.
        for (ssize_t n; (n = ::recv(data, buf.data(), buf.size(), 0)) > 0;)
            got += n;
        ::close(data);
        // The final reply is read only after the data socket is closed.
        std::string end = c.reply();
        double t = secondsSince(start);
        // Rates are in decimal megabytes, e.g. 1073741824 bytes in 2 s gives 536.9 MB/s.
        std::printf("download %lld MiB: %.1f MB/s (%.2f s, %s)\n", (long long)downMiB,
                    double(got) / 1e6 / t, t, end.c_str());

        data = c.passive();
        start = Clock::now();
        c.command("STOR up.bin");
        // The buffer is sent whole each time, still holding the last downloaded bytes, and the
        // loop stops early if send fails or returns 0.
        for (int64_t sent = 0; sent < (upMiB << 20);) {
            ssize_t n = ::send(data, buf.data(), buf.size(), 0);
            if (n <= 0)
                break;
            sent += n;
        }
        ::close(data);
        end = c.reply();
        t = secondsSince(start);
        // The rate uses the requested size, not the count actually sent.
        std::printf("upload %lld MiB: %.1f MB/s (%.2f s, %s)\n", (long long)upMiB,
                    double(upMiB << 20) / 1e6 / t, t, end.c_str());

        c.command("CWD many");
        // The same listing is run three times, each over a new passive connection.
        for (int round = 0; round < 3; ++round) {
            data = c.passive();
            start = Clock::now();
            c.command("LIST");
            int64_t bytes = 0;
            for (ssize_t n; (n = ::recv(data, buf.data(), buf.size(), 0)) > 0;)
                bytes += n;
            ::close(data);
            end = c.reply();
            std::printf("LIST of %d files: %.1f ms (%lld bytes, %s)\n", files,
                        secondsSince(start) * 1000, (long long)bytes, end.c_str());
        }
        c.command("QUIT");
    }
    // quit is posted so that it runs on the loop's own thread, and join then waits for run to
    // return.
    loop.post([&] { loop.quit(); });
    loopThread.join();
    // This also removes up.bin, which the server wrote into the folder.
    std::filesystem::remove_all(dir);
    return 0;
}
