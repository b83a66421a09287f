/*
 * Builds the password character pool from the chosen sets and draws each character independently
 * from getrandom through a rejection sampler. passwordPool fixes the pool's order.
 * generatePassword clamps the length and picks one pool index per character. passwordMailto wraps
 * a password into a mailto link with a percent-encoded subject and body.
 */
#include "accounts/PasswordGenerator.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace accounts {

namespace {

void randomBytes(uint8_t* out, size_t size) {
    while (size > 0) {
        // getrandom may return fewer bytes than asked or fail with EINTR, so the loop keeps
        // filling until size reaches zero.
        const ssize_t got = getrandom(out, size, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        out += got;
        size -= static_cast<size_t>(got);
    }
}

// Uniform in [0, bound) without modulo bias: values past the last whole multiple are drawn
// again.
uint32_t uniform(uint32_t bound) {
    // Example with capitals, small letters and digits (bound 62): UINT32_MAX % 62 is 3, so limit
    // is 4294967292 and the 3 highest values are drawn again. That leaves 69273666 values for each
    // residue.
    const uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    for (;;) {
        uint32_t value = 0;
        randomBytes(reinterpret_cast<uint8_t*>(&value), sizeof value);
        if (value < limit)
            return value % bound;
    }
}

std::string percentEncoded(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Only letters, digits and -_.~ pass unchanged. A blank becomes "%20" and a colon "%3A".
    for (const unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string passwordPool(const PasswordSets& sets) {
    std::string pool;
    auto range = [&pool](char first, char last) {
        for (char c = first; c <= last; ++c)
            pool += c;
    };
    if (sets.upper)
        range('A', 'Z');
    if (sets.lower)
        range('a', 'z');
    if (sets.digits)
        range('0', '9');
    if (sets.custom)
        for (const char c : sets.customCharacters)
            if (c > ' ' && c < 0x7f)
                pool += c;
    return pool;
}

std::string generatePassword(int length, const PasswordSets& sets) {
    const std::string pool = passwordPool(sets);
    if (pool.empty())
        return {};
    // The length is clamped only after the empty-pool check: 0 becomes 1, 40 becomes 25.
    length = std::clamp(length, kMinPasswordLength, kMaxPasswordLength);
    std::string out;
    for (int i = 0; i < length; ++i)
        out += pool[uniform(static_cast<uint32_t>(pool.size()))];
    return out;
}

std::string passwordMailto(const std::string& password) {
    return "mailto:?subject=" + percentEncoded("FTP password change") +
           "&Body=" + percentEncoded("Your FTP password has been changed to: " + password);
}

}  // namespace accounts
