// Passive data connections for the policy fixture's blocking client: open one with PASV, send
// a whole buffer, read until the server closes or goes quiet.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "SessionPolicyFixture.h"

namespace policytest {

// A connected data socket (owned by the caller), or -1. rcvBuf > 0 shrinks its receive buffer
// (a slow reader).
inline int openPassive(Client& c, int rcvBuf = 0) {
    const std::string reply = c.command("PASV");
    const size_t open = reply.find('(');
    int n[6] = {};
    if (reply.rfind("227 ", 0) != 0 || open == std::string::npos ||
        std::sscanf(reply.c_str() + open, "(%d,%d,%d,%d,%d,%d)", &n[0], &n[1], &n[2], &n[3], &n[4],
                    &n[5]) != 6)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (rcvBuf > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvBuf, sizeof rcvBuf);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(n[4] * 256 + n[5]));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool sendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Everything until the peer closes, or until nothing came for quietMs.
inline std::string readAvailable(int fd, int quietMs = 5000) {
    std::string out;
    char buf[16384];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, quietMs) <= 0)
            return out;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return out;
        out.append(buf, static_cast<size_t>(n));
    }
}

// Uploads bytes with STOR name (or another verb) over a new passive connection; returns the
// end reply.
inline std::string upload(Client& c, const std::string& name, const std::string& bytes,
                          const std::string& verb = "STOR") {
    const int data = openPassive(c);
    if (data < 0)
        return "<no data connection>";
    const std::string started = c.command(verb + " " + name);
    if (started.rfind("150 ", 0) != 0) {
        ::close(data);
        return started;
    }
    sendAll(data, bytes);
    ::shutdown(data, SHUT_WR);
    readAvailable(data);  // the server closes when it is done
    ::close(data);
    return c.readReply();
}

// Downloads name over a new passive connection; the bytes, and the end reply in *reply.
inline std::string download(Client& c, const std::string& command, std::string* reply) {
    const int data = openPassive(c);
    if (data < 0) {
        *reply = "<no data connection>";
        return "";
    }
    const std::string started = c.command(command);
    if (started.rfind("150 ", 0) != 0) {
        ::close(data);
        *reply = started;
        return "";
    }
    std::string bytes = readAvailable(data);
    ::close(data);
    *reply = c.readReply();
    return bytes;
}

}  // namespace policytest
