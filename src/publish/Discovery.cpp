/*
 * Parses the address-echo reply and the update file strictly, and decides whether an offered
 * version should be announced.
 */
#include "publish/Discovery.h"

#include "platform/IniFile.h"

namespace publish {

namespace {

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::optional<std::string> echoedAddress(const std::string& body) {
    const std::string line = trimmed(body.substr(0, body.find('\n')));
    int octets = 0;
    size_t at = 0;
    while (octets < 4) {
        size_t digits = 0;
        unsigned value = 0;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9' && digits < 4) {
            value = value * 10 + unsigned(line[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return std::nullopt;
        ++octets;
        if (octets < 4) {
            if (at >= line.size() || line[at] != '.')
                return std::nullopt;
            ++at;
        }
    }
    if (at != line.size())
        return std::nullopt;
    return line;
}

std::optional<uint64_t> wholeNumber(const std::string& text) {
    // At most 19 digits keeps the value below 10^19, which fits in 64 bits, so the loop cannot
    // overflow.
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + uint64_t(c - '0');
    }
    return value;
}

std::optional<uint64_t> updateVersion(const std::string& body) {
    const platform::IniFile ini("", body);
    return wholeNumber(ini.readString("update", "version", ""));
}

bool announceUpdate(uint64_t offered, const std::string& announced, const std::string& running) {
    // An announced or running text that is not a number counts as 0, so offered 5 against "" and
    // "3" is announced.
    const uint64_t seen = wholeNumber(announced).value_or(0);
    const uint64_t own = wholeNumber(running).value_or(0);
    return offered > seen && offered > own;
}

}  // namespace publish
