/*
 * Implements a blocking test client over one TCP connection to loopback. Every read goes through
 * fill, which appends whatever arrives to buf_ and sets closed_ on end of stream or a receive
 * error. The line and reply readers cut complete lines out of buf_ within one deadline. With a
 * wait callback, fill uses non-blocking receives and hands idle time to the callback in slices of
 * at most 10 ms, so a loop on the same thread can answer. Without one, fill blocks in poll.
 * "<closed>" and "<timeout>" are returned in place of lines that never came.
 */
#include "support/FtpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Negative once the deadline has passed; callers treat anything up to zero as expired.
int msLeft(Clock::time_point deadline) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
}

Clock::time_point after(int ms) {
    return Clock::now() + std::chrono::milliseconds(ms);
}

}  // namespace

// Each failure path closes the socket itself before throwing, because the destructor does not run
// for a constructor that throws.
FtpClient::FtpClient(int port, Options options) : wait_(std::move(options.wait)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        throw std::runtime_error("socket failed");
    if (options.rcvBuf > 0)
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &options.rcvBuf, sizeof options.rcvBuf);
    // Binding first fixes the source address; the port stays 0, so the system picks one.
    if (options.from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, options.from, &local.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0) {
            ::close(fd_);
            throw std::runtime_error("bind failed");
        }
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) {
        ::close(fd_);
        throw std::runtime_error("connect failed");
    }
}

// The moved-from object gets -1, so its destructor leaves the socket open.
FtpClient::FtpClient(FtpClient&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)),
      closed_(o.closed_),
      buf_(std::move(o.buf_)),
      wait_(std::move(o.wait_)) {}

FtpClient::~FtpClient() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool FtpClient::sendRaw(std::string_view bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error instead of SIGPIPE; a return of 0 also
        // fails, so the loop cannot spin.
        ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

bool FtpClient::fill(int timeoutMs) {
    if (closed_)
        return false;
    char tmp[4096];
    ssize_t n = 0;
    if (wait_) {
        // Small slices: the loop may return early, and data may come while it runs.
        const auto deadline = after(timeoutMs);
        for (;;) {
            n = ::recv(fd_, tmp, sizeof tmp, MSG_DONTWAIT);
            // Data or end of stream, or any error other than "nothing yet", ends the loop.
            if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                break;
            const int left = msLeft(deadline);
            if (left <= 0)
                return false;
            // With 25 ms left the callback gets 10, 10, then 5.
            wait_(std::min(left, 10));
        }
    } else {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        n = ::recv(fd_, tmp, sizeof tmp, 0);
    }
    // Zero is an orderly close and negative is an error; both set closed_, so every later fill
    // returns false at once.
    if (n <= 0) {
        closed_ = true;
        return false;
    }
    buf_.append(tmp, static_cast<size_t>(n));
    return true;
}

std::string FtpClient::readLine(int timeoutMs) {
    const auto deadline = after(timeoutMs);
    for (;;) {
        size_t lf = buf_.find('\n');
        if (lf != std::string::npos) {
            // Bytes after the newline stay in buf_ for the next call; a bare LF ends a line as
            // well as CR LF.
            std::string line = buf_.substr(0, lf);
            buf_.erase(0, lf + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        const int left = msLeft(deadline);
        // One deadline covers all fills, so the whole call takes at most about timeoutMs however
        // the data is split.
        if (left <= 0 || !fill(left))
            return closed_ ? "<closed>" : "<timeout>";
    }
}

std::string FtpClient::readReply(int timeoutMs) {
    std::string first = readLine(timeoutMs);
    // A fourth character '-' starts a multi-line reply, e.g. "211-Features" continues until a line
    // starting "211 ". Each further line gets a fresh timeoutMs.
    if (first.size() < 4 || first[3] != '-')
        return first;
    std::string reply = first;
    const std::string end = first.substr(0, 3) + " ";
    for (;;) {
        std::string line = readLine(timeoutMs);
        reply += "\n" + line;
        // A sentinel line ends the loop and stays in the returned text.
        if (line.rfind(end, 0) == 0 || line == "<closed>" || line == "<timeout>")
            return reply;
    }
}

std::string FtpClient::readRawReply(int timeoutMs) {
    const auto deadline = after(timeoutMs);
    for (;;) {
        size_t start = 0;
        // Continuation lines are skipped; the first line with a space after three characters ends
        // the reply, and everything before it is returned raw.
        for (size_t nl; (nl = buf_.find("\r\n", start)) != std::string::npos; start = nl + 2) {
            if (nl - start >= 4 && buf_[start + 3] == ' ') {
                std::string reply = buf_.substr(0, nl + 2);
                buf_.erase(0, nl + 2);
                return reply;
            }
        }
        const int left = msLeft(deadline);
        if (left <= 0 || !fill(left))
            return std::exchange(buf_, {});
    }
}

bool FtpClient::expectClosed(int timeoutMs) {
    const auto deadline = after(timeoutMs);
    while (!closed_) {
        const int left = msLeft(deadline);
        if (left <= 0)
            return false;
        // The result is not needed: the loop checks closed_, and received data is discarded.
        fill(left);
        buf_.clear();
    }
    return true;
}

bool FtpClient::quiet(int waitMs) {
    // Data already buffered but unread counts as not quiet.
    if (!buf_.empty())
        return false;
    if (wait_) {
        const auto deadline = after(waitMs);
        // With a callback the whole wait is spent in it, then a single poll with a zero timeout
        // decides.
        for (int left; (left = msLeft(deadline)) > 0;)
            wait_(std::min(left, 10));
        waitMs = 0;
    }
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, waitMs) == 0;
}

}  // namespace testsupport
