/*
 * Gives tests plain POSIX data connections for an FTP client. openPassive sends PASV, reads the
 * port from the 227 reply and connects from a chosen local address to that port on 127.0.0.1.
 * upload and download send their verb only after the data socket is open, move bytes only after a
 * 150 reply, and read the final reply once the data side is done. Reads wait with poll and a time
 * limit, so a silent server ends a read instead of blocking it.
 */
#include "support/DataSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace testsupport {

// Returns a connected descriptor or -1 for a bad port or a failed socket, bind or connect. The
// bind uses port zero, so the system picks the local port while the server sees the given source
// address.
int connectFrom(const char* local, int port, int rcvBuf) {
    if (port <= 0 || port > 65535)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The buffer size is set before connecting, so it applies from the start of the connection.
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

// For example, "227 Entering Passive Mode (127,0,0,1,19,137)" gives 19*256+137 = 5001. A reply
// without "(" or without six numbers gives -1, which connectFrom then refuses.
int pasvPort(const std::string& reply) {
    const size_t open = reply.find('(');
    int n[6] = {};
    if (open == std::string::npos || std::sscanf(reply.c_str() + open, "(%d,%d,%d,%d,%d,%d)", &n[0],
                                                 &n[1], &n[2], &n[3], &n[4], &n[5]) != 6)
        return -1;
    return n[4] * 256 + n[5];
}

int openPassive(FtpClient& c, int rcvBuf, const char* from) {
    const std::string reply = c.command("PASV");
    if (reply.rfind("227 ", 0) != 0)
        return -1;
    return connectFrom(from, pasvPort(reply), rcvBuf);
}

// Loops over partial sends. MSG_NOSIGNAL turns a closed peer into an error return instead of
// SIGPIPE. Returns false on an error or a zero-byte send.
bool sendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Returns what arrived until nothing came for quietMs, the peer closed, or poll or recv failed.
// None of these cases are told apart.
std::string readAll(int fd, int quietMs) {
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

// Reads at most n bytes and never asks for more than remain. It stops early after 5 seconds of
// silence or on close, so callers compare the result's size with n.
std::string readN(int fd, size_t n) {
    std::string out;
    char buf[8192];
    while (out.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0)
            break;
        const ssize_t got = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
        if (got <= 0)
            break;
        out.append(buf, static_cast<size_t>(got));
    }
    return out;
}

// True only when poll times out. A closed peer counts as readable and a poll error as not quiet,
// so both give false.
bool quietFor(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 0;
}

std::string upload(FtpClient& c, const std::string& name, const std::string& bytes,
                   const std::string& verb) {
    const int data = openPassive(c);
    if (data < 0)
        return "<no data connection>";
    // The data socket is opened before the verb is sent. Any reply other than 150 is returned as
    // is, without sending data.
    const std::string started = c.command(verb + " " + name);
    if (started.rfind("150 ", 0) != 0) {
        ::close(data);
        return started;
    }
    sendAll(data, bytes);
    ::shutdown(data, SHUT_WR);
    readAll(data);  // the server closes when it is done
    ::close(data);
    return c.readReply();
}

// reply must point to a string. It receives the final reply or the failure text, while the return
// value holds the received bytes.
std::string download(FtpClient& c, const std::string& command, std::string* reply) {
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
    std::string bytes = readAll(data);
    ::close(data);
    *reply = c.readReply();
    return bytes;
}

}  // namespace testsupport
