// IPv4 addresses in the ban and access lists. The lists keep the text as typed; matching goes
// through sameAddress so that leading zeros do not open a gap in a ban or an access list.
#pragma once

#include <string_view>

#include "platform/IpAddress.h"

namespace policy {

using platform::isValidIpAddress;

// Two valid addresses match when their four numbers do (192.168.001.010 is 192.168.1.10); any
// other pair of texts matches only when the texts are equal.
bool sameAddress(std::string_view a, std::string_view b);

}  // namespace policy
