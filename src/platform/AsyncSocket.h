// Non-blocking TCP socket driven by the EventLoop: listener, control connection and data
// connection alike. Owns its fd (closed by Close/Abort or the destructor) and its send buffer.
// Events are raised on the loop thread; an exception escaping an event handler is caught here
// (OnBgException, then Abort of this socket only) and never reaches the loop.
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
    std::string BindAddr;      // Connect: local address to bind first (empty: none)
    std::string BindPort;      // Connect: local port to bind; port 20 refused -> ephemeral
    bool LingerOnOff = false;  // SO_LINGER; applied when the handle is created or taken over
    int LingerSeconds = 0;
    unsigned Options = 0;  // TSocketOption bits

    // Operations.
    void Listen();                       // throws ESocketException (address in use, bad port, ...)
    int Accept();                        // pending connection's fd, or -1 with LastError() set
    void TakeOver(int fd);               // own an accepted fd: linger, notifications, wsConnected
    void Connect();                      // throws ESocketException on immediate failure
    void Close();                        // graceful; OnSessionClosed(0) once; no-op when closed
    void Abort();                        // like Close, without shutting down sending first
    void Shutdown(int how);              // 0 receive, 1 send, 2 both
    int Receive(void* buf, size_t len);  // >0 bytes, 0 nothing available, <0 error
    void Send(const void* data, size_t len);
    void SendText(std::string_view text);
    bool AllSent() const;            // the send buffer is empty
    size_t BufferedBytes() const;    // bytes waiting in the send buffer
    void PauseReceive(bool paused);  // stop/resume OnDataAvailable (backpressure)

    std::string LocalAddress() const;  // dotted, or "error" unless bound/connected/listening
    std::string LocalPort() const;     // decimal, or "error"
    std::string GetPeerAddr() const;   // dotted, or "error" unless connected
    // Raw local IPv4 address (host byte order) and port; false unless bound/connected/listening.
    bool LocalSockAddr(uint32_t& addr, uint16_t& port) const;

    TSocketState State() const { return state_; }
    int Handle() const { return fd_; }
    int LastError() const { return lastError_; }  // WSA number of the last failed call
    EventLoop& Loop() const { return loop_; }

    // Events. Each may be set or cleared at any time.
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
