// The asynchronous socket's public calls: opening, listening, accepting and connecting a handle,
// closing it, and receiving and sending; the events come from AsyncSocketImpl.h.
#include "platform/AsyncSocket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/AsyncSocketImpl.h"

namespace platform {

AsyncSocket::AsyncSocket(EventLoop& loop) : loop_(loop), d(std::make_unique<Impl>(*this)) {}

AsyncSocket::~AsyncSocket() {
    *d->alive = false;
    d->release(false);
}

void AsyncSocket::Listen() {
    in_addr addr;
    int port;
    d->checkSettings(addr, port);
    auto token = d->alive;
    d->openHandle();
    if (!d->setState(wsOpened))
        return;
    // SO_REUSEADDR lets the listener bind its port again while old connections on it are still in
    // TIME_WAIT.
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    d->applyOptions(false);
    sockaddr_in sa = makeSocketAddress(addr, port);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0)
        d->failOpen("Cannot bind " + Addr + ":" + Port, errno);
    if (!d->setState(wsBound))
        return;
    if (::listen(fd_, SOMAXCONN) < 0)
        d->failOpen("Cannot listen on " + Addr + ":" + Port, errno);
    if (!d->setState(wsListening))
        return;
    d->updateWatch();
}

int AsyncSocket::Accept() {
    if (fd_ < 0 || state_ != wsListening) {
        // Errors are reported as Winsock-style codes in lastError_.
        lastError_ = WSAEINVAL;
        return -1;
    }
    for (;;) {
        // The accepted socket is non-blocking and close-on-exec from the start, so a program
        // spawned meanwhile never inherits it.
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c >= 0)
            return c;
        // EINTR retries; any other error, including would-block when no connection is waiting,
        // returns -1 with the code in lastError_.
        if (errno != EINTR) {
            lastError_ = wsaFromErrno(errno);
            return -1;
        }
    }
}

void AsyncSocket::TakeOver(int fd) {
    d->release(false);  // e.g. the passive listener this object was until now
    fd_ = fd;
    int flags = ::fcntl(fd, F_GETFL);
    // A taken-over descriptor may arrive blocking; it is made non-blocking for the event loop, and
    // its other flags are kept.
    if (flags >= 0 && !(flags & O_NONBLOCK))
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    d->applyOptions(true);
    if (!d->setState(wsConnected))
        return;
    d->updateWatch();
}

int AsyncSocket::ReleaseListener() {
    if (fd_ < 0 || state_ != wsListening)
        return -1;
    const int fd = fd_;
    // The returned descriptor belongs to the caller from now on, and this object reports itself
    // closed.
    d->release(false, true);
    state_ = wsClosed;
    return fd;
}

void AsyncSocket::AdoptListener(int fd) {
    d->release(false);
    fd_ = fd;
    if (!d->setState(wsListening))
        return;
    d->updateWatch();
}

void AsyncSocket::Connect() {
    in_addr addr;
    int port;
    d->checkSettings(addr, port);
    in_addr bindAddr{};
    int bindPort = 0;
    // The local address is used only when BindAddr or BindPort is set. Both are checked before a
    // handle is opened, so a bad value throws without leaving a handle open.
    bool bindFirst = !BindAddr.empty() || !BindPort.empty();
    if (bindFirst) {
        bindPort = parseSocketPort(BindPort, Proto);
        if (!parseSocketAddress(BindAddr, bindAddr) || bindPort < 0) {
            lastError_ = WSAEINVAL;
            throw ESocketException("Invalid local address: " + BindAddr + ":" + BindPort,
                                   lastError_);
        }
    }
    d->openHandle();
    if (!d->setState(wsOpened))
        return;
    if (bindFirst) {
        int one = 1;  // several data connections share local port 20
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in local = makeSocketAddress(bindAddr, bindPort);
        int r = ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        // Only a permission error on a nonzero port gets the retry.
        if (r < 0 && (errno == EACCES || errno == EPERM) && bindPort != 0) {
            local.sin_port = 0;  // a privileged port needs root: any port will do
            r = ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        if (r < 0)
            d->failOpen("Cannot bind " + BindAddr + ":" + BindPort, errno);
        if (!d->setState(wsBound))
            return;
    }
    d->applyOptions(true);
    sockaddr_in sa = makeSocketAddress(addr, port);
    int r = ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    // EINPROGRESS is the normal non-blocking result and counts as no error; the outcome then
    // arrives through the watch.
    int err = r < 0 && errno != EINPROGRESS ? errno : 0;
    if (!d->setState(wsConnecting))
        return;
    if (err == 0) {
        d->updateWatch();  // success, immediate or not, is reported from the loop
        return;
    }
    // An immediate failure is reported like a late one, from the loop, never inside Connect.
    int fd = fd_;
    // The callback checks the token, the descriptor and the state, so the failure is dropped if
    // the socket was destroyed, closed or reconnected before the loop runs it.
    loop_.defer([this, token = d->alive, fd, code = wsaFromErrno(err)] {
        if (*token && fd_ == fd && state_ == wsConnecting)
            d->finishConnect(code);
    });
}

void AsyncSocket::Close() {
    d->closeWith(0, true, true);
}

void AsyncSocket::Abort() {
    d->closeWith(0, false, true);
}

void AsyncSocket::Shutdown(int how) {
    if (fd_ < 0)
        return;
    // how follows shutdown's order: 0 receive, 1 send, 2 both. Shutting the sending side flushes
    // what can go now, drops the rest and drops the pending sent notice.
    if (how == 1 || how == 2) {
        d->flush();
        d->out.clear();  // nothing can follow a shut sending direction
        d->dataSentPending = false;
    }
    if (how == 0 || how == 2)
        d->readShut = true;
    ::shutdown(fd_, how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR);
    d->updateWatch();
}

int AsyncSocket::Receive(void* buf, size_t len) {
    if (fd_ < 0 || state_ != wsConnected) {
        lastError_ = WSAENOTCONN;
        return -1;
    }
    d->receiveCalled = true;
    // The first Receive after reading was muted restores the read watch.
    if (d->readMuted) {
        d->readMuted = false;
        d->updateWatch();
    }
    for (;;) {
        ssize_t n = ::recv(fd_, buf, len, 0);
        if (n > 0) {
            d->consumed += size_t(n);
            d->shortRead = size_t(n) < len;
            return int(n);
        }
        if (n == 0) {
            // A zero-length request, or a read after the read side was shut, returns 0 without
            // marking end of stream.
            if (len > 0 && !d->readShut)
                d->eofSeen = true;
            return 0;
        }
        if (errno == EINTR)
            continue;
        lastError_ = wsaFromErrno(errno);
        // Would-block returns 0, like end of stream, but leaves eofSeen clear and records the code
        // in lastError_.
        if (errno == EAGAIN)
            return 0;
        d->recvError = lastError_;
        return -1;
    }
}

void AsyncSocket::Send(const void* data, size_t len) {
    if (len == 0)
        return;
    if (fd_ < 0 || (state_ != wsConnected && state_ != wsConnecting)) {
        lastError_ = WSAENOTCONN;
        return;
    }
    d->dataSentPending = true;
    auto bytes = static_cast<const char*>(data);
    // Nothing waiting: the kernel usually takes it all, and then nothing is copied or watched.
    // An error is left for the loop to report: no event is ever raised inside Send.
    if (state_ == wsConnected && !d->pending()) {
        size_t done = SendBuffer::sendNow(fd_, bytes, len);
        if (done == len) {
            d->queueSentNotice();
            return;
        }
        bytes += done;
        len -= done;
    }
    // The remainder is copied into out, and the watch sends it once the socket is writable.
    d->out.append(bytes, len);
    d->updateWatch();
}

void AsyncSocket::SendFile(int fd, int64_t offset, size_t len) {
    if (len == 0)
        return;
    if (fd_ < 0 || state_ != wsConnected) {
        lastError_ = WSAENOTCONN;
        return;
    }
    // This is taken before the append, so the file is flushed at once only when it heads the
    // queue; behind other data it waits for the watch.
    const bool nothingWaiting = d->out.empty();
    d->out.appendFile(fd, offset, len);
    d->dataSentPending = true;
    if (nothingWaiting && d->flush() && !d->pending()) {
        d->queueSentNotice();
        return;
    }
    d->updateWatch();
}

void AsyncSocket::SendText(std::string_view text) {
    Send(text.data(), text.size());
}

bool AsyncSocket::AllSent() const {
    return !d->pending();
}

size_t AsyncSocket::BufferedBytes() const {
    return d->out.size();
}

void AsyncSocket::PauseReceive(bool paused) {
    // Repeating the current value skips the watch update.
    if (d->paused == paused)
        return;
    d->paused = paused;
    d->updateWatch();
}

}  // namespace platform
