// What the loopback benchmarks share: a desktop that stays quiet, connecting to 127.0.0.1, and a
// minimal blocking control connection with passive mode.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Desktop.h"

namespace benchsupport {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Only the owner's messages reach the terminal; everything else would disturb the timing.
class QuietDesktop : public app::Desktop {
public:
    void showPopUp(const std::string&, const std::string&) override {}
    void playSound(const std::string&) override {}
    void message(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    bool confirm(const std::string&, bool safeAnswer) override { return safeAnswer; }
    void flash(bool) override {}
    void openSpyWindow(engine::SessionIdType) override {}
    void appendSpyLine(engine::SessionIdType, const std::string&) override {}
    void tableChanged(app::Table) override {}
    void logLine(logging::ActivityLog::Kind, const std::string&) override {}
    void serverStatusChanged() override {}
};

// A connected socket to 127.0.0.1:port, or -1.
inline int connectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A benchmark cannot go on without its connection.
inline int connectOrExit(int port) {
    const int fd = connectLoopback(port);
    if (fd < 0) {
        std::perror("connect");
        std::exit(1);
    }
    return fd;
}

// Blocking control connection; reads the greeting on connecting.
class Control {
public:
    explicit Control(int port) : fd_(connectOrExit(port)) { reply(); }
    ~Control() { ::close(fd_); }
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // The final line of the next reply, or "<closed>".
    std::string reply() {
        for (;;) {
            const size_t lf = buf_.find('\n');
            if (lf != std::string::npos) {
                std::string line = buf_.substr(0, lf);
                buf_.erase(0, lf + 1);
                if (line.size() >= 4 && line[3] == '-')
                    continue;
                return line;
            }
            char tmp[4096];
            const ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
            if (n <= 0)
                return "<closed>";
            buf_.append(tmp, static_cast<size_t>(n));
        }
    }
    std::string command(const std::string& line) {
        const std::string l = line + "\r\n";
        ::send(fd_, l.data(), l.size(), MSG_NOSIGNAL);
        return reply();
    }
    // PASV and a connected data socket; exits when the server refuses.
    int passive() {
        const std::string r = command("PASV");
        int n[6];
        if (r.find('(') == std::string::npos ||
            std::sscanf(r.c_str() + r.find('('), "(%d,%d,%d,%d,%d,%d)", &n[0], &n[1], &n[2], &n[3],
                        &n[4], &n[5]) != 6) {
            std::fprintf(stderr, "PASV: %s\n", r.c_str());
            std::exit(1);
        }
        return connectOrExit(n[4] * 256 + n[5]);
    }

private:
    int fd_;
    std::string buf_;
};

}  // namespace benchsupport
