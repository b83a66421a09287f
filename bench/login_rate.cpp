// Login rate: the owner (session policy, logs, statistics) in this process on 127.0.0.1, and
// parallel clients that each repeat connect + USER + PASS + QUIT. Prints logins per second and
// the latency of a whole login.
//
//   login_rate [--accounts 10] [--clients 8] [--seconds 5]
//
// users.dat gets the given number of accounts; the clients spread their logins over all of them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "app/Owner.h"
#include "platform/DrivePath.h"
#include "platform/EventLoop.h"

namespace {

using benchsupport::Clock;
using benchsupport::QuietDesktop;

// Writes count accounts named userN with password pwN, in INI form with CRLF endings. All of them
// share one home folder, given as a drive path from driveFromPosix with a trailing backslash. The
// ofstream truncates any earlier users.dat.
void writeAccounts(const std::string& dataDir, int count) {
    const std::string home = dataDir + "/home";
    std::filesystem::create_directories(home);
    const std::string homeDrive = platform::driveFromPosix(home) + "\\";
    std::ofstream users(dataDir + "/users.dat", std::ios::binary);
    for (int i = 0; i < count; ++i)
        users << "[user" << i << "]\r\npassword=pw" << i << "\r\nhomedir=" << homeDrive
              << "\r\nhomedirperm=RWDAMLSK\r\ngroup=\r\nicon=3\r\niconsel=0\r\nenable=Yes\r\n";
}

// TCP_NODELAY is set only when the connect succeeded; -1 passes through unchanged.
int connectTo(int port) {
    const int fd = benchsupport::connectLoopback(port);
    int one = 1;
    if (fd >= 0)
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Reads until a final reply line; returns its code, or 0 on a failure.
int readReply(int fd, std::string& buf) {
    char tmp[4096];
    for (;;) {
        size_t start = 0;
        for (size_t nl; (nl = buf.find('\n', start)) != std::string::npos; start = nl + 1) {
            if (nl - start >= 4 && buf[start + 3] == ' ') {
                const int code = std::atoi(buf.substr(start, 3).c_str());
                buf.erase(0, nl + 1);
                return code;
            }
        }
        // A timeout or error returns 0, which none of the expected codes in login matches.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0)
            return 0;
        const ssize_t n = ::read(fd, tmp, sizeof tmp);
        if (n <= 0)
            return 0;
        buf.append(tmp, static_cast<size_t>(n));
    }
}

bool sendLine(int fd, const std::string& line) {
    const std::string out = line + "\r\n";
    return ::send(fd, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size());
}

// One complete login; the server closes first after QUIT, so no TIME_WAIT piles up here.
bool login(int port, int account) {
    const int fd = connectTo(port);
    if (fd < 0)
        return false;
    std::string buf;
    const std::string n = std::to_string(account);
    // The && chain stops at the first wrong code or failed send, so a refused USER never sends
    // PASS.
    bool ok = readReply(fd, buf) == 220 && sendLine(fd, "USER user" + n) &&
              readReply(fd, buf) == 331 && sendLine(fd, "PASS pw" + n) &&
              readReply(fd, buf) == 230 && sendLine(fd, "QUIT") && readReply(fd, buf) == 221;
    char tmp[256];
    // After 221 this drains until read returns 0, which means the server closed its side first. A
    // failed login skips the drain and closes at once.
    while (ok && ::read(fd, tmp, sizeof tmp) > 0) {
    }
    ::close(fd);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    int accounts = 10, clients = 8, seconds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        const int v = std::atoi(argv[i + 1]);
        // Each value is clamped to at least 1, so accounts can never make the modulo below divide
        // by zero.
        if (k == "--accounts")
            accounts = std::max(1, v);
        else if (k == "--clients")
            clients = std::max(1, v);
        else if (k == "--seconds")
            seconds = std::max(1, v);
    }

    char pattern[] = "/tmp/login_rate.XXXXXX";
    const std::string dataDir = ::mkdtemp(pattern);
    writeAccounts(dataDir, accounts);

    // serverLoop is written on the server thread before set_value. main reads it only after the
    // future's get, so the promise orders the write before the read.
    platform::EventLoop* serverLoop = nullptr;
    std::promise<int> portPromise;
    std::thread serverThread([&] {
        platform::EventLoop loop;
        QuietDesktop desktop;
        // The Owner is built, run and destroyed on the server thread, inside the same scope as its
        // loop.
        app::Owner owner(loop, desktop,
                         app::OwnerOptions{dataDir, dataDir + "/store.ini", config::CommandLine{}});
        owner.start();
        owner.lifecycle().setBindText("127.0.0.1");
        owner.lifecycle().setPort("0");
        owner.lifecycle().StartServer();
        serverLoop = &loop;
        // With port "0" the kernel picks the port, and ListenPort reports the one it chose.
        portPromise.set_value(owner.server().ListenPort());
        loop.run();
    });
    const int port = portPromise.get_future().get();
    if (port <= 0) {
        std::fprintf(stderr, "server did not start\n");
        return 1;
    }

    // The two counters are shared by all workers and are atomic. Latencies get one vector per
    // worker, so push_back needs no lock.
    std::atomic<long> done{0}, failed{0};
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    std::vector<std::thread> workers;
    for (int c = 0; c < clients; ++c) {
        workers.emplace_back([&, c] {
            // Worker c takes sequence numbers c, c+clients, c+2·clients and so on, so the workers
            // together cover 0, 1, 2… without overlap. The deadline is checked before each login,
            // so a login started just before it still completes.
            for (long i = c; Clock::now() < end; i += clients) {
                const auto t0 = Clock::now();
                // A stride through the whole table, so lookups hit every part of it.
                const int account = static_cast<int>((i * 7919) % accounts);
                if (login(port, account)) {
                    ++done;
                    latencies[static_cast<size_t>(c)].push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                } else {
                    ++failed;
                }
            }
        });
    }
    for (auto& w : workers)
        w.join();
    // Elapsed is measured after the joins, so it includes the logins that finished past the
    // deadline.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // The loop is stopped and the thread joined, so the Owner is destroyed before the data folder
    // is removed.
    serverLoop->quit();
    serverThread.join();

    std::vector<double> all;
    for (const auto& l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    // pct takes index floor(p·n), clamped to n-1. With 200 samples, p 0.99 picks all[198]. With no
    // samples it returns 0.
    const auto pct = [&](double p) {
        return all.empty() ? 0.0 : all[std::min(all.size() - 1, size_t(p * all.size()))];
    };
    std::printf(
        "accounts %d, clients %d: %ld logins in %.2f s = %.0f logins/s (%ld failed); "
        "login latency p50 %.2f ms, p99 %.2f ms\n",
        accounts, clients, done.load(), elapsed, done.load() / elapsed, failed.load(), pct(0.5),
        pct(0.99));
    std::filesystem::remove_all(dataDir);
    // Any failed login makes the exit status 1, even though the figures are still printed.
    return failed.load() == 0 ? 0 : 1;
}
