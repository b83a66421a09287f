// Dotted IPv4 address texts as people type them (the owner, a client's PORT, the command line):
// four groups of one to three decimal digits joined by three dots, each below 256. Leading zeros
// are allowed and decimal (010 is 10, never octal). Nothing else: no blanks, no empty group, no
// fifth group. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The address as one number (first group in the high byte), or nothing when the text is not
// a valid address.
std::optional<uint32_t> parseDecimalIPv4(std::string_view text);

bool isValidIpAddress(std::string_view text);

}  // namespace platform
