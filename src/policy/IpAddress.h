// IPv4 address texts as the owner types them and as the lists store them. The lists keep the text
// as typed; matching goes through sameAddress so that leading zeros do not open a gap in a ban or
// an access list.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace policy {

// Four groups of one to three decimal digits joined by three dots, each below 256 (leading zeros
// allowed). Nothing else: no blanks, no empty group, no fifth group.
bool isValidIpAddress(std::string_view text);

// The address as one number, or nothing when the text is not a valid address.
std::optional<uint32_t> parseIpAddress(std::string_view text);

// Two valid addresses match when their four numbers do (192.168.001.010 is 192.168.1.10); any
// other pair of texts matches only when the texts are equal.
bool sameAddress(std::string_view a, std::string_view b);

}  // namespace policy
