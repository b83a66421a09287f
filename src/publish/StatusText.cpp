/*
 * Fills a status column template by replacing each recognised variable name found at a '%' with
 * text built from StatusValues, and formats uptimes as days, hours, minutes and seconds.
 */
#include "publish/StatusText.h"

#include <time.h>

#include <cstdio>

namespace publish {

namespace {

// ASCII-only, case-insensitive match of name at position at; running off the end of text counts as
// a mismatch.
bool matchesAt(const std::string& text, size_t at, const char* name) {
    for (size_t i = 0; name[i]; ++i) {
        if (at + i >= text.size())
            return false;
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(static_cast<unsigned char>(text[at + i])) !=
            lower(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

std::string generalNumber(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return buf;
}

// variable is the index of the matched name in kStatusVariables; any index past 3 gives the OS
// uptime.
std::string valueOf(size_t variable, const StatusValues& v) {
    switch (variable) {
        case 0:
            return "TNBY: " + uptimeText(v.serverUptimeMs);
        case 1:
            return "Server: " + v.host + ":" + v.port;
        case 2:
            return "Upload: " + generalNumber(v.totalSpeed);
        case 3:
            return "Users: " + std::to_string(v.sessions);
        default:
            return "OS: " + uptimeText(v.osUptimeMs);
    }
}

}  // namespace

// Negative input counts as 0. 90061000 ms is 90061 s, which gives "1D 1H 1M 1S".
std::string uptimeText(int64_t ms) {
    if (ms < 0)
        ms = 0;
    const int64_t seconds = ms / 1000;
    return std::to_string(seconds / 86400) + "D " + std::to_string(seconds / 3600 % 24) + "H " +
           std::to_string(seconds / 60 % 60) + "M " + std::to_string(seconds % 60) + "S";
}

int64_t osUptimeMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    // CLOCK_BOOTTIME includes time spent suspended; nanoseconds are cut to whole milliseconds.
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string fillColumn(const std::string& columnTemplate, const StatusValues& values) {
    std::string out;
    size_t at = 0;
    while (at < columnTemplate.size()) {
        bool replaced = false;
        if (columnTemplate[at] == '%') {
            // Names are tried in table order and the first match wins. A '%' that matches no name
            // is copied as it is.
            for (size_t v = 0; v < kStatusVariables.size() && !replaced; ++v) {
                if (matchesAt(columnTemplate, at, kStatusVariables[v].name)) {
                    out += valueOf(v, values);
                    at += std::char_traits<char>::length(kStatusVariables[v].name);
                    replaced = true;
                }
            }
        }
        if (!replaced)
            out += columnTemplate[at++];
    }
    return out;
}

}  // namespace publish
