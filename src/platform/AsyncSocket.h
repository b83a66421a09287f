// Non-blocking TCP socket driven by the EventLoop: listener, control connection and data
// connection alike. Owns its fd (closed by Close/Abort or the destructor) and its send buffer.
// Events are raised on the loop thread; an exception escaping an event handler is caught here
// (OnBgException, then Abort of this socket only) and never reaches the loop.
// The loop must outlive the socket; everything runs on the loop's thread. Close, Abort and the
// state changes of Listen/Connect/TakeOver raise their events synchronously; every other event
// comes from the loop.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class EventLoop;

enum TSocketState {
    wsInvalidState = 0,
    wsOpened = 1,
    wsBound = 2,
    wsConnecting = 3,
    wsConnected = 4,
    wsAccepting = 5,
    wsListening = 6,
    wsClosed = 7,
};

enum TSocketOption : unsigned {
    wsoNoReceiveLoop = 1,  // one OnDataAvailable per readiness notification
};

// Windows Sockets error numbers, as reported to events and clients.
enum WsaError : int {
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEDESTADDRREQ = 10039,
    WSAEMSGSIZE = 10040,
    WSAEPROTOTYPE = 10041,
    WSAENOPROTOOPT = 10042,
    WSAEPROTONOSUPPORT = 10043,
    WSAEOPNOTSUPP = 10045,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAENETRESET = 10052,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAELOOP = 10062,
    WSAENAMETOOLONG = 10063,
    WSAEHOSTDOWN = 10064,
    WSAEHOSTUNREACH = 10065,
};

// errno -> Windows Sockets number; an errno without a counterpart maps to 10000 + errno.
int wsaFromErrno(int err);
// "what: <errno's text> (error #<its Windows Sockets number>)", the text of a failed call.
std::string socketErrorText(const std::string& what, int err);

class ESocketException : public std::runtime_error {
public:
    ESocketException(const std::string& msg, int wsaCode)
        : std::runtime_error(msg), code(wsaCode) {}
    int code;
};

class AsyncSocket {
public:
    explicit AsyncSocket(EventLoop& loop);
    virtual ~AsyncSocket();  // closes the handle without raising any event
    AsyncSocket(const AsyncSocket&) = delete;
    AsyncSocket& operator=(const AsyncSocket&) = delete;

    // Settings, read by Listen and Connect.
    std::string Addr = "0.0.0.0";  // dotted IPv4; peer for Connect, local for Listen
    std::string Port = "0";        // decimal or service name ("ftp" 21, "ftp-data" 20)
    std::string Proto = "tcp";
    std::string BindAddr;  // Connect: local address to bind first (empty: none)
    std::string BindPort;  // Connect: local port to bind; port 20 refused -> ephemeral
    // SO_LINGER, applied when the handle is created or taken over. Only 0 seconds (a reset on
    // close) is applied: a longer linger would block the thread in close(), so the kernel's
    // background close delivers the data instead.
    bool LingerOnOff = false;
    int LingerSeconds = 0;
    unsigned Options = 0;  // TSocketOption bits

    // Operations.
    // Listen and Connect throw ESocketException (code = WSA number) for bad settings, a socket
    // already open, or a failed bind/listen; the socket is then back in wsClosed without
    // OnSessionClosed. Connection failures after that are reported as events.
    void Listen();
    int Accept();  // pending connection's fd (non-blocking, close-on-exec), or -1 + LastError()
    // Owns an accepted fd: linger, notifications, wsConnected. A handle this object still
    // holds (the passive listener) is dropped first, without events.
    void TakeOver(int fd);
    // Hands the listening handle out, still listening: no longer watched or owned here, and
    // this object is closed, without events. -1 unless listening.
    int ReleaseListener();
    // Owns and watches a handle that listens already (one ReleaseListener gave out):
    // wsListening, as after Listen.
    void AdoptListener(int fd);
    // Binds BindAddr:BindPort first when either is set (address reuse on; a refused privileged
    // port falls back to any port), then connects. OnSessionConnected always comes from the loop.
    void Connect();
    // Graceful: flushes what the stack takes now, shuts down sending, drops unread input (so
    // the close is not a reset), closes, wsClosed, OnSessionClosed(0). No-op when closed.
    void Close();
    void Abort();            // like Close without flushing or shutting down; lingering off
    void Shutdown(int how);  // 0 receive, 1 send (unsent buffer dropped), 2 both
    // >0 bytes, 0 nothing available (or end of stream), <0 error. Never blocks.
    int Receive(void* buf, size_t len);
    // Appends to the send buffer and tries at once; errors surface later as OnSessionClosed.
    // On a socket without a connection the bytes are dropped (LastError WSAENOTCONN).
    void Send(const void* data, size_t len);
    void SendText(std::string_view text);
    // Sends len bytes of the open file fd from offset, after what is buffered, without
    // copying them through this process. The file must stay open until OnDataSent or the
    // end of the connection. A file that turns out shorter sends what it has.
    void SendFile(int fd, int64_t offset, size_t len);
    bool AllSent() const;          // the send buffer is empty
    size_t BufferedBytes() const;  // bytes waiting in the send buffer
    // Backpressure: stops OnDataAvailable (or OnSessionAvailable on a listener) until resumed.
    void PauseReceive(bool paused);

    std::string LocalAddress() const;  // dotted, or "error" unless bound/connected/listening
    std::string LocalPort() const;     // decimal, or "error"
    // Dotted, or "error" unless connected. A socket taken over from an accept may answer the
    // address it was accepted from instead, also after the connection ended.
    virtual std::string GetPeerAddr() const;
    // Raw local IPv4 address (host byte order) and port; false unless bound/connected/listening.
    bool LocalSockAddr(uint32_t& addr, uint16_t& port) const;

    TSocketState State() const { return state_; }
    int Handle() const { return fd_; }
    int LastError() const { return lastError_; }  // WSA number of the last failed call
    EventLoop& Loop() const { return loop_; }

    // Events. Each may be set or cleared at any time, also from inside a handler.
    // OnDataAvailable: without wsoNoReceiveLoop it is raised again while data remains and the
    // handler received something. A handler that does not call Receive gets no further notice
    // until Receive is called (no spinning). Unset, incoming bytes are read and dropped.
    // At the peer's end of stream every byte is delivered before OnSessionClosed(0); a reset
    // closes with 10054. OnDataSent(0) comes from the loop once the buffer has emptied after a
    // Send, never inside Send. Unset OnSessionAvailable: pending connections are refused.
    std::function<void(int error)> OnSessionAvailable;
    std::function<void(int error)> OnSessionConnected;
    std::function<void(int error)> OnSessionClosed;
    std::function<void(int error)> OnDataAvailable;
    std::function<void(int error)> OnDataSent;
    std::function<void(TSocketState oldState, TSocketState newState)> OnChangeState;
    std::function<void(const std::exception& e, bool& canClose)> OnBgException;

private:
    struct Impl;
    EventLoop& loop_;
    int fd_ = -1;
    TSocketState state_ = wsClosed;
    int lastError_ = 0;
    std::unique_ptr<Impl> d;
};

}  // namespace platform
