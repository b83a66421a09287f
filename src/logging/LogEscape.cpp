#include "logging/LogEscape.h"

#include <algorithm>
#include <cstdio>

namespace logging {

namespace {

// Length of the well-formed UTF-8 sequence that starts at text[i] (its code point in cp), or 0
// when the bytes there are not one: stray continuation bytes, overlong forms, surrogates, code
// points past U+10FFFF and sequences cut short.
size_t decodeUtf8(std::string_view text, size_t i, char32_t& cp) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - i < length)
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(k) & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

// Code points that end or reorder what a reader sees without being visible themselves.
bool disguises(char32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) ||                    // C1 controls (NEL among them)
           cp == 0x2028 || cp == 0x2029 ||                  // line and paragraph separators
           (cp >= 0x202A && cp <= 0x202E) ||                // embeddings and overrides
           (cp >= 0x2066 && cp <= 0x2069) ||                // isolates
           cp == 0x061C || cp == 0x200E || cp == 0x200F ||  // the marks that steer them
           cp == 0xFEFF;                                    // an invisible no-break space
}

void appendHex(std::string& out, const char* format, unsigned value) {
    char buf[12];
    std::snprintf(buf, sizeof buf, format, value);
    out += buf;
}

bool plainAscii(unsigned char c) {
    return c >= 32 && c < 127;
}

}  // namespace

std::string escapeControl(std::string_view text) {
    // Most lines are plain ASCII: they go through untouched.
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return plainAscii(static_cast<unsigned char>(c)); }))
        return std::string(text);

    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (plainAscii(c)) {
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x80) {
            if (c == '\r')
                out += "\\r";
            else if (c == '\n')
                out += "\\n";
            else if (c == '\t')
                out += "\\t";
            else
                appendHex(out, "\\x%02X", c);
            ++i;
        } else if (char32_t cp = 0; size_t length = decodeUtf8(text, i, cp)) {
            if (disguises(cp))
                appendHex(out, "\\u%04X", static_cast<unsigned>(cp));
            else
                out.append(text.substr(i, length));
            i += length;
        } else {
            appendHex(out, "\\x%02X", c);
            ++i;
        }
    }
    return out;
}

}  // namespace logging
