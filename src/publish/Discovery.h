// What the address-echo page and the update file say, read strictly: an address is accepted
// only as a dotted IPv4 address on the body's first line, a version only as a whole decimal
// number in section "update", key "version".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace publish {

inline constexpr const char* kUpdateTitle = "Update available";
inline constexpr const char* kUpdateText =
    "There is a new version of Tarnby FTP Server available at: ";
inline constexpr const char* kProductSite = "https://tarnby-ftp.example.org/";

// The first line of the body, when it is a dotted IPv4 address (blanks around it allowed).
std::optional<std::string> echoedAddress(const std::string& body);

// A whole decimal number (no sign, no blanks), overflow-checked.
std::optional<uint64_t> wholeNumber(const std::string& text);

// "version" of section "update" in the body, read as an INI file.
std::optional<uint64_t> updateVersion(const std::string& body);

// True when `offered` is newer than both the version already announced ("online version",
// empty or not a number: 0) and the running program's.
bool announceUpdate(uint64_t offered, const std::string& announced, const std::string& running);

}  // namespace publish
