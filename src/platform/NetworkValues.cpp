/*
 * Lists the up IPv4 interfaces through getifaddrs, freshly on each call, and derives from them the
 * bind address list and the first non-loopback interface's values. That interface's gateway comes
 * from reading /proc/net/route and passing its text to defaultGatewayFromRoute, which only parses,
 * so any route text can be given to it.
 */
#include "platform/NetworkValues.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

std::string dotted(const sockaddr* sa) {
    char buf[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    ::inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
    return buf;
}

struct Interface {
    std::string name, address, netmask;
    bool loopback = false;
};

std::vector<Interface> ipv4Interfaces() {
    std::vector<Interface> found;
    ifaddrs* list = nullptr;
    // A failed getifaddrs gives an empty list, so callers see no interfaces rather than an error.
    if (::getifaddrs(&list) != 0)
        return found;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
            continue;
        Interface it;
        it.name = i->ifa_name ? i->ifa_name : "";
        it.address = dotted(i->ifa_addr);
        it.netmask = i->ifa_netmask ? dotted(i->ifa_netmask) : "";
        it.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
        found.push_back(std::move(it));
    }
    ::freeifaddrs(list);
    return found;
}

std::string readFile(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::vector<std::string> ownIPv4Addresses() {
    const auto interfaces = ipv4Interfaces();
    std::vector<std::string> result;
    // Two passes over the same list put every non-loopback address ahead of every loopback one
    // while keeping interface order within each; the find keeps an address seen on two interfaces
    // once.
    for (bool loopback : {false, true})
        for (const auto& i : interfaces)
            if (i.loopback == loopback &&
                std::find(result.begin(), result.end(), i.address) == result.end())
                result.push_back(i.address);
    return result;
}

NetworkValues readNetworkValues() {
    NetworkValues values;
    for (const auto& i : ipv4Interfaces()) {
        if (i.loopback)
            continue;
        values.address = i.address;
        values.netmask = i.netmask;
        values.gateway = defaultGatewayFromRoute(readFile("/proc/net/route"), i.name);
        break;
    }
    return values;
}

std::string defaultGatewayFromRoute(const std::string& routeText, const std::string& iface) {
    std::istringstream lines(routeText);
    std::string line;
    std::getline(lines, line);  // column titles
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway;
        if (!(fields >> name >> destination >> gateway))
            continue;
        // Destination 00000000 is the default route; an empty iface accepts the first such line of
        // any interface.
        if ((!iface.empty() && name != iface) || destination != "00000000")
            continue;
        if (gateway.size() != 8 ||
            gateway.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            continue;
        in_addr addr{};
        // The hex text is the kernel's host-order value, so the number strtoul reads, stored
        // straight into s_addr, has the right bytes: on a little-endian machine 0101A8C0 gives
        // 192.168.1.1.
        addr.s_addr = static_cast<in_addr_t>(std::strtoul(gateway.c_str(), nullptr, 16));
        if (addr.s_addr == 0)
            continue;
        char buf[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &addr, buf, sizeof buf);
        return buf;
    }
    return {};
}

}  // namespace platform
