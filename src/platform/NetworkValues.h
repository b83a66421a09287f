// The machine's own network values: its IPv4 addresses (the bind address list), and the address,
// netmask and default gateway of its first non-loopback IPv4 interface. Read once at start by the
// owner; nothing is cached here. Any thread.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct NetworkValues {
    std::string address;  // empty when no non-loopback IPv4 interface is up
    std::string netmask;
    std::string gateway;  // empty without a default route on that interface
};

// Every IPv4 address of an interface that is up, without duplicates: the non-loopback ones in
// interface order, then the loopback ones (binding 127.0.0.1 is a common choice).
std::vector<std::string> ownIPv4Addresses();

NetworkValues readNetworkValues();

// The default gateway of `iface` (any interface when empty) in a /proc/net/route text, dotted;
// empty when there is none. The kernel writes addresses as host-order hexadecimal.
std::string defaultGatewayFromRoute(const std::string& routeText, const std::string& iface);

}  // namespace platform
