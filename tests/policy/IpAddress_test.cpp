/*
 * Checks the address helpers: isValidIpAddress accepts exactly four dot-separated decimal parts of
 * one to three digits, each 0 to 255, leading zeros allowed, with no spaces or signs. sameAddress
 * compares two valid addresses by their four numbers and any other text by exact, case-sensitive
 * match.
 */
#include "policy/IpAddress.h"

#include <gtest/gtest.h>

namespace {

TEST(IpAddressTest, ValidAddressSyntax) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"192.168.1.10", true},    {"0.0.0.0", true},         {"255.255.255.255", true},
        {"192.168.001.010", true}, {"000.000.000.000", true}, {"256.1.1.1", false},
        {"1.2.3.256", false},      {"1.2.3", false},          {"1.2.3.4.", false},
        {"1.2.3.4.5", false},      {"1..3.4", false},         {".1.2.3", false},
        {"1.2.3.4 ", false},       {" 1.2.3.4", false},       {"1.2.3.0004", false},
        {"1.2.3.-4", false},       {"1.2.3.a", false},        {"", false},
        {"999.1.1.1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(policy::isValidIpAddress(c.text), c.valid) << '"' << c.text << '"';
}

TEST(IpAddressTest, AddressesCompareAsFourNumbers) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"192.168.001.010", "192.168.1.10", true},
        {"10.0.0.5", "10.0.0.5", true},
        {"10.0.0.5", "10.0.0.50", false},
        {"10.0.0.05", "10.0.0.50", false},
        // Texts that are not addresses match only as written.
        {"bob", "bob", true},
        {"bob", "Bob", false},
        {"1.2.3.4 ", "1.2.3.4", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(policy::sameAddress(c.a, c.b), c.same) << c.a << " / " << c.b;
        // Each pair is also checked in reverse, so the comparison must not depend on argument
        // order.
        EXPECT_EQ(policy::sameAddress(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
}

}  // namespace
