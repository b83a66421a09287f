// IPv4 socket addresses: the socket settings' texts and the dotted answers; AsyncSocket's own
// local and peer addresses.
#include "platform/SocketAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include "platform/AsciiText.h"
#include "platform/AsyncSocket.h"

namespace platform {

bool parseSocketAddress(const std::string& text, in_addr& out) {
    if (text.empty()) {
        out.s_addr = htonl(INADDR_ANY);
        return true;
    }
    // inet_pton accepts only the dotted form, returning 1 on success; no name lookup is tried.
    return ::inet_pton(AF_INET, text.c_str(), &out) == 1;
}

// Decimal, or a service name; the two names the server needs work without /etc/services.
int parseSocketPort(const std::string& text, const std::string& proto) {
    if (text.empty())
        return 0;
    if (text.find_first_not_of("0123456789") == std::string::npos) {
        // Six or more digits are refused before stoi, which could otherwise overflow int on a long
        // run of digits.
        if (text.size() > 5)
            return -1;
        int v = std::stoi(text);
        return v <= 65535 ? v : -1;
    }
    servent se, *found = nullptr;
    char buf[1024];
    // The reentrant lookup fills se from buf; s_port is in network order, hence ntohs.
    if (::getservbyname_r(text.c_str(), proto.c_str(), &se, buf, sizeof buf, &found) == 0 && found)
        return ntohs(uint16_t(found->s_port));
    // These fallbacks are reached only when the services database has no entry, and they match any
    // case.
    if (equalsNoCase(text, "ftp"))
        return 21;
    if (equalsNoCase(text, "ftp-data"))
        return 20;
    return -1;
}

sockaddr_in makeSocketAddress(in_addr a, int port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = a;
    sa.sin_port = htons(uint16_t(port));
    return sa;
}

std::string dottedAddress(const sockaddr_in& sa) {
    char buf[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &sa.sin_addr, buf, sizeof buf);
    return buf;
}

// ---- A socket's own addresses ----

bool AsyncSocket::LocalSockAddr(uint32_t& addr, uint16_t& port) const {
    // Only a bound, connected or listening socket has a local address worth asking for; any other
    // state reports failure.
    if (fd_ < 0 || (state_ != wsBound && state_ != wsConnected && state_ != wsListening))
        return false;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) < 0)
        return false;
    // Returned in host order; LocalAddress converts the address back with htonl before formatting.
    addr = ntohl(sa.sin_addr.s_addr);
    port = ntohs(sa.sin_port);
    return true;
}

std::string AsyncSocket::LocalAddress() const {
    uint32_t addr;
    uint16_t port;
    // Any failure is answered with the literal text "error", as LocalPort and GetPeerAddr also do.
    if (!LocalSockAddr(addr, port))
        return "error";
    return dottedAddress(makeSocketAddress(in_addr{htonl(addr)}, port));
}

std::string AsyncSocket::LocalPort() const {
    uint32_t addr;
    uint16_t port;
    if (!LocalSockAddr(addr, port))
        return "error";
    return std::to_string(port);
}

std::string AsyncSocket::GetPeerAddr() const {
    // The peer is asked only when connected; a listening socket has none.
    if (fd_ < 0 || state_ != wsConnected)
        return "error";
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&sa), &len) < 0)
        return "error";
    return dottedAddress(sa);
}

}  // namespace platform
