// How a session's data connection is made and watched: the passive listener and its port
// range, the accept of the passive connection, the active connect's settings, and the watch that
// ends a data connection on which no byte moves.
#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "engine/FtpSrvXfer.h"
#include "platform/DrivePath.h"

namespace engine {

using platform::AsyncSocket;

namespace {

const char* const kTimedOut = "Data connection timed out";

// A passive range port, marked in use until the returned lease is dropped.
std::shared_ptr<void> leasePort(TFtpServer& s, int port) {
    return std::shared_ptr<void>(new int(port), [&s, port](void* p) {
        delete static_cast<int*>(p);
        int i = port - s.PasvPortRangeStart();
        if (i >= 0 && i < s.PasvPortRangeSize())
            s.PasvPortInUse[static_cast<size_t>(i)] = 0;
    });
}

// The port a passive lease holds.
int leasedPort(const std::shared_ptr<void>& lease) {
    return lease ? *static_cast<const int*>(lease.get()) : 0;
}

}  // namespace

// ---- Passive ----

void TFtpServer::parkListener(int port, int fd) {
    const int i = port - pasvPortRangeStart_;
    if (i < 0 || i >= std::min(PasvPortRangeSize(), kParkedListeners) || parked_.count(port)) {
        ::close(fd);
        return;
    }
    ::listen(fd, 1);  // a listening socket only takes the new backlog
    parked_.emplace(port, fd);
}

int TFtpServer::takeParkedListener(int port) {
    const auto it = parked_.find(port);
    if (it == parked_.end())
        return -1;
    const int fd = it->second;
    parked_.erase(it);
    // Whatever connected while nobody was waiting for it is not the client this port is for.
    for (;;) {
        const int stale = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (stale >= 0) {
            ::close(stale);
            continue;
        }
        if (errno == EINTR)
            continue;
        break;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
        ::close(fd);
        return -1;
    }
    ::listen(fd, SOMAXCONN);
    return fd;
}

void TFtpServer::closeParkedListeners() {
    for (const auto& [port, fd] : parked_)
        ::close(fd);
    parked_.clear();
}

uint16_t TFtpTransfer::listenPassive() {
    cancel("Transfer cancelled by PASV");
    // The old listener's port is held until the new one listens, so that a late connection
    // for the previous reply never lands on the new listener.
    std::shared_ptr<void> previous = std::move(c_.pasvLease_);
    c_.DataConn->Close();
    try {
        listenOnRange();
    } catch (const FtpServerException&) {
        if (!previous)
            throw;
        previous.reset();  // a full range: the old listener's port is free again
        listenOnRange();
    }
    uint32_t addr;
    uint16_t port;
    if (!c_.DataConn->LocalSockAddr(addr, port))
        throw FtpServerException("Cannot read the passive port");
    c_.passive_ = true;
    watch();
    return port;
}

// Listens on the lowest free port of the range (any port when the range is off). A port
// another program holds is skipped, and stays free for later.
void TFtpTransfer::listenOnRange() {
    AsyncSocket& d = *c_.DataConn;
    d.Addr = "0.0.0.0";
    d.Proto = "tcp";
    d.Options = platform::wsoNoReceiveLoop;
    d.LingerOnOff = false;
    attachListener();
    if (s_.PasvPortRangeStart() == 0 || s_.PasvPortRangeSize() == 0) {
        d.Port = "0";
        d.Listen();
        c_.setPhase(Phase::Listening);
        return;
    }
    std::string lastError;
    for (int i = 0; i < s_.PasvPortRangeSize(); ++i) {
        int port = s_.PasvPortRangeStart() + i;
        if (s_.PasvPortInUse[static_cast<size_t>(i)] || port > 65535)
            continue;
        s_.PasvPortInUse[static_cast<size_t>(i)] = 1;
        auto lease = leasePort(s_, port);
        d.Port = std::to_string(port);
        if (const int kept = s_.takeParkedListener(port); kept >= 0) {
            d.AdoptListener(kept);
            c_.pasvLease_ = std::move(lease);
            c_.setPhase(Phase::Listening);
            return;
        }
        try {
            d.Listen();
            c_.pasvLease_ = std::move(lease);
            c_.setPhase(Phase::Listening);
            return;
        } catch (const platform::ESocketException& e) {
            if (e.code != platform::WSAEADDRINUSE)
                throw;
            lastError = e.what();
        }
    }
    throw FtpServerException(lastError.empty() ? "No available PASV Ports" : lastError);
}

void TFtpTransfer::dropPassive() {
    c_.passive_ = false;
    if (c_.TransferInProgress())
        return;  // it keeps the connection it has; it ends in its own way
    detach(*c_.DataConn);
    c_.DataConn->Close();
    c_.pasvLease_.reset();
    settle();
}

void TFtpTransfer::attachListener() {
    AsyncSocket& d = *c_.DataConn;
    detach(d);
    d.OnSessionAvailable = [&s = s_, &c = c_](int e) { TFtpTransfer(s, c).passiveAccept(e); };
    d.OnSessionClosed = [&s = s_, &c = c_](int) {
        c.pasvLease_.reset();
        if (!c.TransferInProgress())
            TFtpTransfer(s, c).settle();
    };
}

// A passive connection before its command.
void TFtpTransfer::attachIdle() {
    AsyncSocket& d = *c_.DataConn;
    detach(d);
    d.OnSessionClosed = [&s = s_, &c = c_](int) {
        c.pasvLease_.reset();
        if (!c.TransferInProgress())
            TFtpTransfer(s, c).settle();
    };
    d.PauseReceive(true);  // upload bytes sent ahead of STOR wait in the socket
}

void TFtpTransfer::passiveAccept(int e) {
    if (e != 0)
        return;
    int fd = c_.DataConn->Accept();
    if (fd < 0)
        return;
    platform::File accepted(fd);
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    char text[INET_ADDRSTRLEN] = "";
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0)
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    // Only the client itself may connect: anyone else is hung up on, the listener waits on.
    if (c_.PeerAddress != text)
        return;
    c_.DataConn->LingerOnOff = false;
    if (const int port = leasedPort(c_.pasvLease_); port != 0) {
        const int listener = c_.DataConn->ReleaseListener();
        if (listener >= 0)
            s_.parkListener(port, listener);  // for the next PASV that gets this port
    }
    c_.DataConn->TakeOver(accepted.release());  // port kept
    watch();                                    // the connection came: its time starts now
    if (c_.phase_ == Phase::PassiveWaiting) {
        attachTransfer();
        connected(0);
    } else if (c_.TransferInProgress()) {
        attachIdle();  // a download's start step takes it
    } else {
        settle();
    }
}

// ---- Active ----

void TFtpTransfer::configureActive(bool bindLocal) {
    AsyncSocket& d = *c_.DataConn;
    detach(d);
    d.Close();
    c_.pasvLease_.reset();
    d.Proto = "tcp";
    d.Addr = c_.DataHost;
    d.Port = c_.DataPortText;
    d.BindAddr = bindLocal ? c_.LocalAddress() : std::string();
    d.BindPort = bindLocal ? "ftp-data" : "";
    d.LingerOnOff = false;
    d.Options = platform::wsoNoReceiveLoop;
}

// ---- Data time-out ----

namespace {

// What the client has acknowledged of a download, from the kernel: a client that stops reading
// stops acknowledging, whatever we still hold for it.
struct SendProgress {
    uint64_t acked = 0;
    bool allAcked = false;  // nothing sent waits for the client
};

SendProgress sendProgress(const AsyncSocket& d) {
    SendProgress p;
    if (d.State() != platform::wsConnected)
        return p;
    tcp_info info{};
    socklen_t len = sizeof info;
    if (::getsockopt(d.Handle(), IPPROTO_TCP, TCP_INFO, &info, &len) != 0 ||
        len < offsetof(tcp_info, tcpi_notsent_bytes) + sizeof info.tcpi_notsent_bytes)
        return p;
    p.acked = info.tcpi_bytes_acked;
    p.allAcked = info.tcpi_unacked == 0 && info.tcpi_notsent_bytes == 0 && d.BufferedBytes() == 0;
    return p;
}

}  // namespace

// Adds what the client has acknowledged since the last look; true when it has everything sent.
bool TFtpTransfer::countAcked() {
    const SendProgress p = sendProgress(*c_.DataConn);
    if (p.acked > c_.watch_.ackedSeen) {
        c_.DataBytesMoved += static_cast<int64_t>(p.acked - c_.watch_.ackedSeen);
        c_.watch_.ackedSeen = p.acked;
    }
    return p.allAcked;
}

int64_t TFtpTransfer::dataTimeout() const {
    const int64_t server = s_.DataTimeoutMs > 0 ? s_.DataTimeoutMs : limits::DataTimeoutMs;
    return c_.DataTimeoutMs > 0 ? std::min(c_.DataTimeoutMs, server) : server;
}

bool TFtpTransfer::dataInUse() const {
    return c_.TransferInProgress() || c_.DataConn->State() != platform::wsClosed;
}

void TFtpTransfer::stopWatch() {
    if (c_.watch_.timer)
        c_.Loop().cancelTimer(c_.watch_.timer);
    c_.watch_.timer = 0;
}

void TFtpTransfer::timeOut() {
    if (!c_.TransferInProgress()) {
        c_.DataConn->Abort();
        c_.pasvLease_.reset();
        settle();
        return;
    }
    c_.TransferAborted = true;
    c_.XferError = kTimedOut;
    c_.dataFailed_ = true;
    if (attached()) {
        c_.DataConn->Abort();  // no lingering over bytes nobody reads; the closed step answers
        return;
    }
    c_.DataConn->Abort();
    c_.pasvLease_.reset();
    c_.RestOffset = 0;
    const TFtpCmdType kind = c_.xferKind_;
    clearRecord();
    const std::string answer = std::string("426 Connection closed; ") + kTimedOut + ".";
    s_.SendReply(c_, answer);
    report(kind, answer);
}

void TFtpTransfer::checkData() {
    if (!dataInUse()) {
        stopWatch();
        return;
    }
    const bool allAcked = isDownload(c_.xferKind_) && countAcked();
    const int64_t now = platform::EventLoop::nowMs();
    // A download the server holds back (the owner's pacing, a speed cap, a delayed start) while
    // the client has everything sent is not the client's stall.
    const bool serversWait =
        c_.phase_ == Phase::Starting || (allAcked && c_.phase_ == Phase::BlockSent);
    auto& w = c_.watch_;
    if (c_.DataBytesMoved != w.mark || serversWait) {
        w.mark = c_.DataBytesMoved;
        w.lastMoveMs = now;
        return;
    }
    if (now - w.lastMoveMs < dataTimeout())
        return;
    timeOut();
    if (!dataInUse())
        stopWatch();
}

void TFtpTransfer::watch() {
    c_.watch_.mark = c_.DataBytesMoved;
    c_.watch_.lastMoveMs = platform::EventLoop::nowMs();
    stopWatch();
    // A few looks per time-out, at most one a second: a stall is noticed within a quarter of
    // the time-out, and a long transfer costs one timer event a second.
    const int64_t interval = std::clamp<int64_t>(dataTimeout() / 4, 10, 1000);
    const SessionIdType id = c_.SessionId;
    // The session cancels the timer when it goes, and the server outlives its sessions.
    c_.watch_.timer = c_.Loop().addTimer(
        interval,
        [&s = s_, id] {
            if (TFtpCtrlSocket* session = s.FindSession(id))
                TFtpTransfer(s, *session).checkData();
        },
        true);
}

}  // namespace engine
