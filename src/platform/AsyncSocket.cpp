// The asynchronous socket on the event loop: its handle's life, the epoll interest that follows
// its state, and the events raised from readiness.
#include "platform/AsyncSocket.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "platform/AsciiText.h"
#include "platform/EventLoop.h"
#include "platform/SendBuffer.h"
#include "platform/SocketAddress.h"

namespace platform {

namespace {

int socketError(int fd) {
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0)
        return errno;
    return err;
}

// sendfile has no MSG_NOSIGNAL: a peer that has gone would raise SIGPIPE, whose default action
// ends the process. A program that chose a handler of its own keeps it. Looked at on every file
// region (one cheap call), since the program may set the default back after our first look.
void keepSigpipeFromKilling() {
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        ::signal(SIGPIPE, SIG_IGN);
}

constexpr size_t kDiscardChunk = 64 * 1024;
constexpr int kDiscardRounds = 16;  // per notification; level triggering brings us back
constexpr int kReceiveRounds = 16;

}  // namespace

struct AsyncSocket::Impl {
    explicit Impl(AsyncSocket& owner) : s(owner) {}

    AsyncSocket& s;
    // Cleared by the destructor; an event call checks it before touching anything again.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    SendBuffer out;
    // A region of a file sent after out's bytes, by the kernel straight from the page cache.
    int fileFd = -1;
    off_t fileOffset = 0;
    size_t fileLeft = 0;
    bool dataSentPending = false;  // a Send happened since the last OnDataSent
    // OnDataSent for a Send that left nothing behind waits in the loop's deferred queue;
    // asking epoll whether the socket is writable would cost two epoll_ctl calls and a turn.
    bool sentNoticeQueued = false;
    uint64_t handleEpoch = 0;  // changes with every handle, so a queued notice knows its own

    bool registered = false;
    uint32_t mask = 0;
    bool paused = false;
    bool readMuted = false;  // a handler ignored the data: no more notices until it receives
    bool readShut = false;
    bool hupSeen = false;

    // Set by Receive while a handler runs, read by the receive loop afterwards.
    bool receiveCalled = false;
    bool shortRead = false;  // the last read got less than it asked for: nothing more waits
    size_t consumed = 0;
    bool eofSeen = false;
    int recvError = 0;

    // Raises an event; false when the socket died inside it (then nothing may be touched).
    template <class F, class... A>
    bool call(const F& event, A... args) {
        if (!event)
            return true;
        auto token = alive;
        F fn = event;  // the handler may replace or clear the event while it runs
        try {
            fn(args...);
        } catch (const std::exception& e) {
            if (!*token)
                return false;
            backgroundError(e);
        } catch (...) {
            if (!*token)
                return false;
            backgroundError(std::runtime_error("unknown error in socket event"));
        }
        return *token;
    }

    void backgroundError(const std::exception& e) {
        auto token = alive;
        bool canClose = true;
        if (s.OnBgException) {
            auto fn = s.OnBgException;
            try {
                fn(e, canClose);
            } catch (...) {
            }
            if (!*token)
                return;
        }
        if (canClose)
            s.Abort();
    }

    bool setState(TSocketState next) {
        TSocketState old = s.state_;
        if (old == next)
            return true;
        s.state_ = next;
        return call(s.OnChangeState, old, next);
    }

    bool pending() const { return !out.empty() || fileLeft > 0; }
    // An emptied buffer's OnDataSent is always queued, never waited for.
    bool wantsWrite() const { return pending(); }

    void dropFile() {
        fileFd = -1;
        fileLeft = 0;
    }

    void queueSentNotice() {
        if (sentNoticeQueued)
            return;
        sentNoticeQueued = true;
        s.loop_.defer([this, token = alive, epoch = handleEpoch] {
            if (!*token)
                return;
            sentNoticeQueued = false;
            if (epoch != handleEpoch || s.state_ != wsConnected || pending() || !dataSentPending)
                return;
            dataSentPending = false;
            call(s.OnDataSent, 0);
        });
    }

    // Writes what the kernel takes now without buffering; returns the bytes taken. An error
    // is left for the loop to report (the caller buffers the rest and waits for writability).
    size_t sendDirect(const char* data, size_t len) {
        size_t done = 0;
        while (done < len) {
            ssize_t n = ::send(s.fd_, data + done, len - done, MSG_NOSIGNAL);
            if (n > 0)
                done += size_t(n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        return done;
    }

    // Moves a file region still waiting into the buffer, so bytes sent after it keep their
    // order. Rare: the engine sends a region only when nothing else is pending.
    void bufferFile() {
        char chunk[16 * 1024];
        while (fileLeft > 0) {
            ssize_t n = ::pread(fileFd, chunk, std::min(fileLeft, sizeof chunk), fileOffset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;  // the file ended early: what it had is what is sent
            out.append(chunk, size_t(n));
            fileOffset += n;
            fileLeft -= size_t(n);
        }
        dropFile();
    }

    void updateWatch() {
        if (s.fd_ < 0)
            return;
        uint32_t m = 0;
        switch (s.state_) {
            case wsListening:
                if (!paused)
                    m = EPOLLIN;
                break;
            case wsConnecting:
                m = EPOLLOUT;
                break;
            case wsConnected:
                if (!paused && !readMuted && !readShut)
                    m |= EPOLLIN | EPOLLRDHUP;
                if (wantsWrite())
                    m |= EPOLLOUT;
                break;
            default:
                break;
        }
        // A hang-up is reported whatever the mask; while nobody reads, park the fd instead
        // of spinning on it.
        if (m == 0 && hupSeen) {
            if (registered)
                s.loop_.unwatch(s.fd_);
            registered = false;
            return;
        }
        if (!registered) {
            s.loop_.watch(s.fd_, m, [this](uint32_t ev) { onEvents(ev); });
            registered = true;
        } else if (m != mask) {
            s.loop_.modify(s.fd_, m);
        }
        mask = m;
    }

    // Drops the handle and the per-connection state without raising anything.
    void release(bool lingerOff) {
        if (s.fd_ < 0)
            return;
        if (registered)
            s.loop_.unwatch(s.fd_);
        if (lingerOff) {
            linger off{0, 0};
            ::setsockopt(s.fd_, SOL_SOCKET, SO_LINGER, &off, sizeof off);
        }
        ::close(s.fd_);  // Linux frees the fd even when close reports EINTR: never retry
        s.fd_ = -1;
        out.release();
        dropFile();
        ++handleEpoch;
        dataSentPending = registered = paused = readMuted = readShut = hupSeen = false;
        mask = 0;
        eofSeen = false;
        recvError = 0;
    }

    // Sends what the stack takes now; false on a socket error (lastError set).
    bool flush() {
        if (!out.flush(s.fd_)) {
            s.lastError_ = wsaFromErrno(errno);
            return false;
        }
        while (fileLeft > 0 && out.empty()) {
            ssize_t n = ::sendfile(s.fd_, fileFd, &fileOffset, fileLeft);
            if (n > 0) {
                fileLeft -= size_t(n);
            } else if (n == 0) {
                dropFile();  // the file ended early: what it had is what is sent
            } else if (errno == EINTR) {
                continue;
            } else if (errno == EAGAIN) {
                break;
            } else {
                s.lastError_ = wsaFromErrno(errno);
                return false;
            }
        }
        if (fileLeft == 0)
            dropFile();
        return true;
    }

    // Reads and drops what has arrived; a close with unread input would reset the connection
    // and could destroy the reply sent just before it.
    void discardInput() {
        char buf[4096];
        for (int i = 0; i < 64; ++i)
            if (::recv(s.fd_, buf, sizeof buf, 0) <= 0)
                return;
    }

    // The one way a connection ends with events: state wsClosed, then OnSessionClosed(err).
    void closeWith(int err, bool graceful) {
        if (s.fd_ < 0)
            return;
        bool connected = s.state_ == wsConnected;
        if (graceful && connected) {
            flush();
            ::shutdown(s.fd_, SHUT_WR);
            discardInput();
        }
        release(!graceful && connected);
        if (!setState(wsClosed))
            return;
        call(s.OnSessionClosed, err);
    }

    size_t available() const {
        int n = 0;
        if (::ioctl(s.fd_, FIONREAD, &n) < 0)
            return 0;
        return size_t(n);
    }

    void applyOptions(bool connected) {
        // A lingering close blocks the thread on Linux even on a non-blocking socket, so only
        // the abortive form (0 s) is applied; a longer linger is left to the kernel's
        // background close, which delivers the data just the same.
        linger l{s.LingerOnOff && s.LingerSeconds == 0 ? 1 : 0, 0};
        ::setsockopt(s.fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        if (connected) {
            int one = 1;  // replies are written whole; waiting for more only adds latency
            ::setsockopt(s.fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
    }

    void onEvents(uint32_t ev) {
        switch (s.state_) {
            case wsListening:
                onListenReady(ev);
                return;
            case wsConnecting:
                onConnectReady(ev);
                return;
            case wsConnected:
                break;
            default:
                return;
        }
        if (recvError) {
            closeWith(recvError, false);
            return;
        }
        if (ev & EPOLLERR) {
            if (int err = socketError(s.fd_)) {
                s.lastError_ = wsaFromErrno(err);
                closeWith(s.lastError_, false);
                return;
            }
        }
        if (ev & EPOLLHUP)
            hupSeen = true;
        int fd = s.fd_;
        if ((ev & EPOLLOUT) && !onWritable())
            return;
        if (s.state_ != wsConnected || s.fd_ != fd)
            return;
        if (ev & (EPOLLIN | EPOLLRDHUP | EPOLLHUP))
            onReadable(ev);
    }

    void onListenReady(uint32_t ev) {
        if (!s.OnSessionAvailable) {
            int c = ::accept4(s.fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0)
                ::close(c);  // nobody takes connections: refuse rather than spin
            return;
        }
        int err = (ev & EPOLLERR) ? wsaFromErrno(socketError(s.fd_)) : 0;
        call(s.OnSessionAvailable, err);
    }

    void onConnectReady(uint32_t ev) {
        int err = socketError(s.fd_);
        if (err == 0 && (ev & (EPOLLERR | EPOLLHUP)))
            err = ECONNREFUSED;
        finishConnect(wsaFromErrno(err));
    }

    void finishConnect(int err) {
        if (err == 0) {
            if (!setState(wsConnected))
                return;
            int fd = s.fd_;
            updateWatch();
            if (!call(s.OnSessionConnected, 0) || s.fd_ != fd)
                return;
            updateWatch();
            return;
        }
        s.lastError_ = err;
        int fd = s.fd_;
        if (!call(s.OnSessionConnected, err) || s.fd_ != fd)
            return;
        closeWith(0, false);
    }

    // False when the socket has closed or died.
    bool onWritable() {
        int fd = s.fd_;
        if (!flush()) {
            closeWith(s.lastError_, false);
            return false;
        }
        if (!pending() && dataSentPending) {
            dataSentPending = false;
            updateWatch();
            return call(s.OnDataSent, 0) && s.fd_ == fd && s.state_ == wsConnected;
        }
        updateWatch();
        return true;
    }

    void dropInput() {
        char buf[kDiscardChunk];
        for (int i = 0; i < kDiscardRounds; ++i) {
            ssize_t n = ::recv(s.fd_, buf, sizeof buf, 0);
            if (n > 0)
                continue;
            if (n == 0)
                closeWith(0, true);
            else if (errno != EAGAIN && errno != EINTR)
                closeWith(wsaFromErrno(errno), false);
            return;
        }
    }

    void onReadable(uint32_t ev) {
        bool peerGone = ev & (EPOLLRDHUP | EPOLLHUP);
        if (paused || readMuted || readShut) {
            if (readShut && (ev & EPOLLHUP))
                closeWith(0, false);
            else
                updateWatch();  // parks a hung-up fd
            return;
        }
        if (peerGone && available() == 0) {
            closeWith(0, true);
            return;
        }
        if (!s.OnDataAvailable) {
            dropInput();
            return;
        }
        int fd = s.fd_;
        for (int round = 0;; ++round) {
            receiveCalled = false;
            shortRead = false;
            consumed = 0;
            if (!call(s.OnDataAvailable, 0) || s.fd_ != fd || s.state_ != wsConnected)
                return;
            if (recvError) {
                closeWith(recvError, false);
                return;
            }
            if (eofSeen) {
                closeWith(0, true);
                return;
            }
            if (!receiveCalled) {
                readMuted = true;  // Receive re-arms
                updateWatch();
                return;
            }
            // A short read means the kernel held no more; the round limit lets other
            // connections have their turn (level triggering brings us back).
            if (paused || readShut || (s.Options & wsoNoReceiveLoop) || consumed == 0 ||
                shortRead || round >= kReceiveRounds)
                break;
        }
        // The end of the stream came with the last bytes: report it now, not a turn later.
        if (peerGone && !paused && !readShut && available() == 0)
            closeWith(0, true);
    }

    void openHandle() {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            int err = errno;
            s.lastError_ = wsaFromErrno(err);
            throw ESocketException(socketErrorText("socket", err), s.lastError_);
        }
        s.fd_ = fd;
    }

    // Undoes a half-made Listen or Connect and reports why.
    [[noreturn]] void failOpen(const std::string& what, int err) {
        s.lastError_ = wsaFromErrno(err);
        int code = s.lastError_;
        release(false);
        setState(wsClosed);
        throw ESocketException(socketErrorText(what, err), code);
    }

    void checkSettings(in_addr& addr, int& port) {
        if (!equalsNoCase(s.Proto, "tcp")) {
            s.lastError_ = WSAEPROTONOSUPPORT;
            throw ESocketException("Unsupported protocol: " + s.Proto, s.lastError_);
        }
        if (!parseSocketAddress(s.Addr, addr)) {
            s.lastError_ = WSAEINVAL;
            throw ESocketException("Invalid address: " + s.Addr, s.lastError_);
        }
        port = parseSocketPort(s.Port, s.Proto);
        if (port < 0) {
            s.lastError_ = WSAEINVAL;
            throw ESocketException("Invalid port: " + s.Port, s.lastError_);
        }
        if (s.fd_ >= 0) {
            s.lastError_ = WSAEISCONN;
            throw ESocketException("Socket already in use", s.lastError_);
        }
    }
};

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
        lastError_ = WSAEINVAL;
        return -1;
    }
    for (;;) {
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c >= 0)
            return c;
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
    if (flags >= 0 && !(flags & O_NONBLOCK))
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    d->applyOptions(true);
    if (!d->setState(wsConnected))
        return;
    d->updateWatch();
}

void AsyncSocket::Connect() {
    in_addr addr;
    int port;
    d->checkSettings(addr, port);
    in_addr bindAddr{};
    int bindPort = 0;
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
    int err = r < 0 && errno != EINPROGRESS ? errno : 0;
    if (!d->setState(wsConnecting))
        return;
    if (err == 0) {
        d->updateWatch();  // success, immediate or not, is reported from the loop
        return;
    }
    // An immediate failure is reported like a late one, from the loop, never inside Connect.
    int fd = fd_;
    loop_.defer([this, token = d->alive, fd, code = wsaFromErrno(err)] {
        if (*token && fd_ == fd && state_ == wsConnecting)
            d->finishConnect(code);
    });
}

void AsyncSocket::Close() {
    d->closeWith(0, true);
}

void AsyncSocket::Abort() {
    d->closeWith(0, false);
}

void AsyncSocket::Shutdown(int how) {
    if (fd_ < 0)
        return;
    if (how == 1 || how == 2) {
        d->flush();
        d->out.clear();  // nothing can follow a shut sending direction
        d->dropFile();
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
            if (len > 0 && !d->readShut)
                d->eofSeen = true;
            return 0;
        }
        if (errno == EINTR)
            continue;
        lastError_ = wsaFromErrno(errno);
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
        size_t done = d->sendDirect(bytes, len);
        if (done == len) {
            d->queueSentNotice();
            return;
        }
        bytes += done;
        len -= done;
    }
    if (d->fileLeft > 0)
        d->bufferFile();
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
    keepSigpipeFromKilling();
    if (d->fileLeft > 0)
        d->bufferFile();
    d->fileFd = fd;
    d->fileOffset = offset;
    d->fileLeft = len;
    d->dataSentPending = true;
    if (d->out.empty() && d->flush() && !d->pending()) {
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
    return d->out.size() + d->fileLeft;
}

void AsyncSocket::PauseReceive(bool paused) {
    if (d->paused == paused)
        return;
    d->paused = paused;
    d->updateWatch();
}

}  // namespace platform
