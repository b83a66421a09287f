// The asynchronous socket's private side: the state each socket keeps beside its public
// fields, the epoll interest that follows it, and the events raised from readiness. Included by
// AsyncSocket.cpp only.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "platform/AsciiText.h"
#include "platform/AsyncSocket.h"
#include "platform/EventLoop.h"
#include "platform/SendBuffer.h"
#include "platform/SocketAddress.h"

namespace platform {

struct AsyncSocket::Impl {
    explicit Impl(AsyncSocket& owner) : s(owner) {}

    static int socketError(int fd) {
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0)
            return errno;
        return err;
    }

    static constexpr size_t kDiscardChunk = 64 * 1024;
    static constexpr int kDiscardRounds = 16;  // per notification; level triggering brings us back
    static constexpr int kReceiveRounds = 16;

    AsyncSocket& s;
    // Cleared by the destructor; an event call checks it before touching anything again.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    SendBuffer out;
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

    bool pending() const { return !out.empty(); }
    // An emptied buffer's OnDataSent is always queued, never waited for.
    bool wantsWrite() const { return pending(); }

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
    // keepOpen: the handle is handed on (a listener), not closed.
    void release(bool lingerOff, bool keepOpen = false) {
        if (s.fd_ < 0)
            return;
        if (registered)
            s.loop_.unwatch(s.fd_);
        if (lingerOff) {
            linger off{0, 0};
            ::setsockopt(s.fd_, SOL_SOCKET, SO_LINGER, &off, sizeof off);
        }
        if (!keepOpen)
            ::close(s.fd_);  // Linux frees the fd even when close reports EINTR: never retry
        s.fd_ = -1;
        out.release();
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
    // `local`: the owner's own Close or Abort, which ends whatever was still to be reported.
    void closeWith(int err, bool graceful, bool local = false) {
        if (s.fd_ < 0)
            return;
        bool connected = s.state_ == wsConnected;
        // Bytes the stack had taken before the end was noticed keep their order: their
        // OnDataSent (queued for a later turn) comes before OnSessionClosed, so a peer that
        // read everything and hung up at once is not seen as leaving mid-send.
        const bool sentFirst = !local && connected && dataSentPending && !pending();
        if (graceful && connected) {
            flush();
            ::shutdown(s.fd_, SHUT_WR);
            discardInput();
        }
        release(!graceful && connected);
        if (!setState(wsClosed))
            return;
        if (sentFirst && (!call(s.OnDataSent, 0) || s.fd_ >= 0))
            return;  // gone, or the handler already made it a new connection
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

}  // namespace platform
