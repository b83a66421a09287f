/*
 * Case-insensitive comparisons and case conversion built on the byte-wise asciiLower and
 * asciiUpper. Only A-Z and a-z ever change, and lengths never do.
 */
#include "platform/AsciiText.h"

namespace platform {

std::string asciiLowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = asciiLower(c);
    return out;
}

std::string asciiUppered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = asciiUpper(c);
    return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    // Case mapping keeps lengths, so strings of different lengths can never match.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    // The length check comes first, so startsWithNoCase("%us", "%user%") is false without
    // comparing.
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    // endsWithNoCase("Sound.WAV", ".wav") compares the last four bytes and is true.
    return text.size() >= suffix.size() &&
           equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace platform
