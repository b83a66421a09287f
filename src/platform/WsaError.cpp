// errno -> Windows Sockets numbers: clients and logs see the numbers the server always used.
#include <errno.h>

#include <cstring>

#include "platform/AsyncSocket.h"

namespace platform {

// Maps errno values to the Windows Sockets constants declared for AsyncSocket; several errno
// values share one constant, and zero stays zero so success passes through.
int wsaFromErrno(int err) {
    switch (err) {
        case 0:
            return 0;
        case EINTR:
            return WSAEINTR;
        case EBADF:
            return WSAEBADF;
        case EACCES:
        // Both permission errors report as the one access error.
        case EPERM:
            return WSAEACCES;
        case EFAULT:
            return WSAEFAULT;
        case EINVAL:
            return WSAEINVAL;
        case EMFILE:
        // Per-process and system-wide descriptor limits both report as too many open files.
        case ENFILE:
            return WSAEMFILE;
        // EAGAIN is the non-blocking "try again" of a send or receive, so it becomes would-block.
        case EAGAIN:
            return WSAEWOULDBLOCK;
        case EINPROGRESS:
            return WSAEINPROGRESS;
        case EALREADY:
            return WSAEALREADY;
        case ENOTSOCK:
            return WSAENOTSOCK;
        case EDESTADDRREQ:
            return WSAEDESTADDRREQ;
        case EMSGSIZE:
            return WSAEMSGSIZE;
        case EPROTOTYPE:
            return WSAEPROTOTYPE;
        case ENOPROTOOPT:
            return WSAENOPROTOOPT;
        case EPROTONOSUPPORT:
            return WSAEPROTONOSUPPORT;
        case EOPNOTSUPP:
            return WSAEOPNOTSUPP;
        case EAFNOSUPPORT:
            return WSAEAFNOSUPPORT;
        case EADDRINUSE:
            return WSAEADDRINUSE;
        case EADDRNOTAVAIL:
            return WSAEADDRNOTAVAIL;
        case ENETDOWN:
            return WSAENETDOWN;
        case ENETUNREACH:
            return WSAENETUNREACH;
        case ENETRESET:
            return WSAENETRESET;
        case ECONNABORTED:
            return WSAECONNABORTED;
        case ECONNRESET:
        case EPIPE:  // on a connected socket the peer has gone; our own shutdown never sends
            return WSAECONNRESET;
        case ENOBUFS:
        // Out of memory reports as out of buffer space.
        case ENOMEM:
            return WSAENOBUFS;
        case EISCONN:
            return WSAEISCONN;
        case ENOTCONN:
            return WSAENOTCONN;
        case ESHUTDOWN:
            return WSAESHUTDOWN;
        case ETIMEDOUT:
            return WSAETIMEDOUT;
        case ECONNREFUSED:
            return WSAECONNREFUSED;
        case ELOOP:
            return WSAELOOP;
        case ENAMETOOLONG:
            return WSAENAMETOOLONG;
        case EHOSTDOWN:
            return WSAEHOSTDOWN;
        case EHOSTUNREACH:
            return WSAEHOSTUNREACH;
        default:
            // Any other errno is offset by 10000, so an unmapped value still shows its own number
            // in the last digits.
            return 10000 + err;
    }
}

std::string socketErrorText(const std::string& what, int err) {
    // Log text pairs the system's own message for the errno with the mapped number, e.g. "bind:
    // Address already in use (error #" followed by the WSAEADDRINUSE value.
    return what + ": " + std::strerror(err) + " (error #" + std::to_string(wsaFromErrno(err)) + ")";
}

}  // namespace platform
