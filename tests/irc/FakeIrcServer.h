// A scripted IRC server for the client tests: a plain listening socket on 127.0.0.1 that takes
// one client at a time. Every wait polls in short steps and calls `idle` in between, so that a
// client on the test's own loop keeps running (idle may be empty on another thread).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/EventLoop.h"

namespace irctest {

inline int64_t nowMs() {
    return platform::EventLoop::nowMs();
}

// Runs the loop until pred holds or the time is up; returns pred().
template <class Pred>
bool runUntil(platform::EventLoop& loop, Pred pred, int64_t timeoutMs = 5000) {
    int64_t end = nowMs() + timeoutMs;
    while (!pred() && nowMs() < end)
        loop.runOnce(10);
    return pred();
}

class FakeIrcServer {
public:
    // backlog: the listener's accept queue (0 lets a single connection wait).
    explicit FakeIrcServer(std::function<void()> idle, int backlog = 16, int rcvBuf = 0)
        : idle_(std::move(idle)) {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (rcvBuf > 0)  // inherited by the accepted connection
            ::setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &rcvBuf, sizeof rcvBuf);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(listenFd_, backlog);
        socklen_t len = sizeof sa;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
    }
    ~FakeIrcServer() {
        closeClient();
        ::close(listenFd_);
    }
    FakeIrcServer(const FakeIrcServer&) = delete;
    FakeIrcServer& operator=(const FakeIrcServer&) = delete;

    int port() const { return port_; }
    int clientFd() const { return fd_; }

    bool acceptClient(int timeoutMs = 5000) {
        closeClient();
        if (!waitFor(listenFd_, POLLIN, timeoutMs))
            return false;
        fd_ = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        buf_.clear();
        return fd_ >= 0;
    }

    void closeClient() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // Writes everything, waiting while the client's window is full.
    bool send(std::string_view bytes, int timeoutMs = 10000) {
        int64_t end = nowMs() + timeoutMs;
        while (!bytes.empty()) {
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                bytes.remove_prefix(size_t(n));
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            int left = int(end - nowMs());
            if (left <= 0 || !waitFor(fd_, POLLOUT, left))
                return false;
        }
        return true;
    }
    bool sendLine(std::string_view line) { return send(std::string(line) + "\r\n"); }

    // One line without CR LF, or "<timeout>" / "<closed>".
    std::string readLine(int timeoutMs = 5000) {
        int64_t end = nowMs() + timeoutMs;
        for (;;) {
            size_t lf = buf_.find('\n');
            if (lf != std::string::npos) {
                std::string line = buf_.substr(0, lf);
                buf_.erase(0, lf + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return line;
            }
            int left = int(end - nowMs());
            if (left <= 0 || !waitFor(fd_, POLLIN, left))
                return "<timeout>";
            char tmp[4096];
            ssize_t n = ::recv(fd_, tmp, sizeof tmp, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                return "<closed>";
            if (n > 0)
                buf_.append(tmp, size_t(n));
        }
    }

    // Reads until the client closes (lines are dropped); false on time-out.
    bool waitClosed(int timeoutMs = 5000) {
        for (;;) {
            std::string l = readLine(timeoutMs);
            if (l == "<closed>")
                return true;
            if (l == "<timeout>")
                return false;
        }
    }

private:
    bool waitFor(int fd, short events, int timeoutMs) {
        int64_t end = nowMs() + timeoutMs;
        for (;;) {
            pollfd p{fd, events, 0};
            int step = idle_ ? 5 : int(end - nowMs());
            if (step < 0)
                step = 0;
            if (::poll(&p, 1, step) > 0)
                return true;
            if (nowMs() >= end)
                return false;
            if (idle_)
                idle_();
        }
    }

    std::function<void()> idle_;
    int listenFd_ = -1;
    int fd_ = -1;
    int port_ = 0;
    std::string buf_;
};

}  // namespace irctest
