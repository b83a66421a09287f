/*
 * Parses dotted IPv4 text by hand into one 32-bit number, shifting each group in after the last;
 * validity is just whether that parse succeeds.
 */
#include "platform/IpAddress.h"

namespace platform {

std::optional<uint32_t> parseDecimalIPv4(std::string_view text) {
    uint32_t result = 0;
    size_t pos = 0;
    for (int group = 0; group < 4; ++group) {
        if (group > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return std::nullopt;
            ++pos;
        }
        unsigned value = 0;
        size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // A fourth digit refuses the group before it is added, so value never passes 999.
            if (++digits > 3)
                return std::nullopt;
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
        }
        if (digits == 0 || value > 255)
            return std::nullopt;
        result = (result << 8) | value;
    }
    if (pos != text.size())
        return std::nullopt;
    return result;
}

bool isValidIpAddress(std::string_view text) {
    return parseDecimalIPv4(text).has_value();
}

}  // namespace platform
