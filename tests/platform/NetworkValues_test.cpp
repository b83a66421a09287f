// The machine's network values: the default gateway read from the kernel's routing table text,
// and the address list the bind choice offers.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/NetworkValues.h"

namespace platformtest {
namespace {

// A header row, then one eth0 route whose Destination is not all zeros, then default routes for
// wlan0 (metric 600) and eth0 (metric 100), in that order.
const std::string kRoute =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
    "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
    "eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";

TEST(NetworkValuesTest, DefaultGatewayOfAnInterface) {
    struct Case {
        std::string text, iface, gateway;
    };
    // An empty interface name takes the first default row in file order, wlan0 here, not the one
    // with the lowest metric. An unknown interface, a header with no rows, a Gateway field that is
    // not hex or is zero, and empty text all give an empty string.
    const Case cases[] = {
        {kRoute, "eth0", "192.0.2.1"},
        {kRoute, "wlan0", "192.168.1.1"},
        {kRoute, "", "192.168.1.1"},  // the first default route
        {kRoute, "eth1", ""},
        {"Iface\tDestination\tGateway\n", "eth0", ""},
        {"Iface\tDestination\tGateway\neth0\t00000000\tZZ\n", "eth0", ""},
        {"Iface\tDestination\tGateway\neth0\t00000000\t00000000\n", "eth0", ""},
        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::defaultGatewayFromRoute(c.text, c.iface), c.gateway) << c.iface;
}

TEST(NetworkValuesTest, OwnAddressesEndWithLoopback) {
    const auto addresses = platform::ownIPv4Addresses();
    // Loopback must be present, and every entry from it to the end must start with "127.", so
    // loopback addresses come after all the others.
    const auto loopback = std::find(addresses.begin(), addresses.end(), "127.0.0.1");
    ASSERT_NE(loopback, addresses.end());
    for (auto it = loopback; it != addresses.end(); ++it)
        EXPECT_EQ(it->rfind("127.", 0), 0u) << *it;
}

}  // namespace
}  // namespace platformtest
