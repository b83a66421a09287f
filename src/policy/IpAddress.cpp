/*
 * Matches list addresses by exact text first, then by their parsed four numbers when both parse.
 */
#include "policy/IpAddress.h"

namespace policy {

bool sameAddress(std::string_view a, std::string_view b) {
    if (a == b)
        return true;
    const auto x = platform::parseDecimalIPv4(a);
    if (!x)
        return false;
    const auto y = platform::parseDecimalIPv4(b);
    return y && *x == *y;
}

}  // namespace policy
