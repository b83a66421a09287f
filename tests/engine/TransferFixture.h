// Transfer tests' shared parts: raw data sockets on loopback and an engine fixture whose owner
// releases each download block as soon as the previous one has left.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine/EngineFixture.h"

namespace enginetest {

// Connects to 127.0.0.1:port from the given local address; -1 on failure. rcvBuf > 0 shrinks
// the receive buffer first (a client that reads little or nothing fills it at once).
inline int connectFrom(const char* local, int port, int rcvBuf = 0) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (rcvBuf > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvBuf, sizeof rcvBuf);
    sockaddr_in me{};
    me.sin_family = AF_INET;
    ::inet_pton(AF_INET, local, &me.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) < 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Everything until the peer closes (or a time-out of ms without data).
inline std::string readAll(int fd, int ms = 5000) {
    std::string out;
    char buf[8192];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return out;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return out;
        out.append(buf, static_cast<size_t>(n));
    }
}

// Exactly n bytes (fewer only on close or after 5 s without data).
inline std::string readN(int fd, size_t n) {
    std::string out;
    char buf[8192];
    while (out.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0)
            break;
        ssize_t got = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
        if (got <= 0)
            break;
        out.append(buf, static_cast<size_t>(got));
    }
    return out;
}

inline bool quietFor(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 0;
}

inline int pasvPort(const std::string& reply) {
    auto open = reply.find('(');
    int n[6] = {};
    if (open == std::string::npos || std::sscanf(reply.c_str() + open, "(%d,%d,%d,%d,%d,%d)", &n[0],
                                                 &n[1], &n[2], &n[3], &n[4], &n[5]) != 6)
        return -1;
    return n[4] * 256 + n[5];
}

class TransferFixture : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The window's role: release the next block as soon as the last one has left.
        onLoop([this] {
            auto record = server_->OnRetrDataSent;
            server_->OnRetrDataSent = [this, record](engine::TFtpServer& s,
                                                     engine::TFtpCtrlSocket& c,
                                                     platform::AsyncSocket& d, int e) {
                record(s, c, d, e);
                if (autoRelease_)
                    s.PostSendNextChunk(c, d);
            };
            return 0;
        });
    }

    // PASV and connect: the data connection's fd.
    int passiveData(FtpClient& c, const char* from = "127.0.0.1", int rcvBuf = 0) {
        int port = pasvPort(c.command("PASV"));
        EXPECT_GT(port, 0);
        return connectFrom(from, port, rcvBuf);
    }

    // Until the server has taken the passive connection of session 1.
    void waitAccepted() {
        for (int i = 0; i < 500; ++i) {
            if (onLoop([this] { return session(1)->PassiveAccepted(); }))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        FAIL() << "passive connection not accepted";
    }

    // The hook entries of session 1 from the first one containing `from` on.
    std::vector<std::string> hooksFrom(const std::string& from) {
        auto all = hooks_.entries();
        auto it = std::find_if(all.begin(), all.end(),
                               [&](const std::string& e) { return e.find(from) != e.npos; });
        return std::vector<std::string>(it, all.end());
    }

    std::atomic<bool> autoRelease_{true};
};

}  // namespace enginetest
