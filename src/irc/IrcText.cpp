/*
 * Implements the bounded text helpers with string views: a scanner that steps over runs of
 * separators, digit-by-digit number parsing that tests for overflow before each multiply, the
 * server-setting parser, and formatters that turn local time or a count of seconds into English
 * text. The date texts get their parts from localtime_r and return an empty string when that call
 * fails.
 */
#include "irc/IrcText.h"

#include <time.h>

#include "platform/AsciiText.h"

namespace irc {

namespace {

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

const char* const kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};

// localtime_r fills a struct owned by the caller rather than a shared static buffer, so these
// helpers can run on any thread.
std::optional<std::tm> localParts(std::time_t t) {
    std::tm parts{};
    if (::localtime_r(&t, &parts) == nullptr)
        return std::nullopt;
    return parts;
}

// 0 becomes 12 and 13 becomes 1, as a 12-hour clock shows them.
int hour12(int hour) {
    int h = hour % 12;
    return h == 0 ? 12 : h;
}

std::string twoDigits(int v) {
    // Keeps only the last two digits: 7 gives "07" and 123 gives "23".
    return std::string(1, char('0' + v / 10 % 10)) + char('0' + v % 10);
}

}  // namespace

void TokenScanner::skip() {
    while (pos_ < text_.size() && isSeparator(text_[pos_]))
        ++pos_;
}

std::string_view TokenScanner::next() {
    skip();
    size_t start = pos_;
    while (pos_ < text_.size() && !isSeparator(text_[pos_]))
        ++pos_;
    // At the end of the text this is an empty view, which is how missing tokens come back empty.
    return text_.substr(start, pos_ - start);
}

std::string_view TokenScanner::rest() {
    skip();
    std::string_view r = text_.substr(pos_);
    // Moving to the end makes any later next() or rest() return empty.
    pos_ = text_.size();
    return r;
}

std::string_view stripColon(std::string_view s) {
    if (!s.empty() && s.front() == ':')
        s.remove_prefix(1);
    return s;
}

std::optional<uint64_t> parseNumber(std::string_view s, uint64_t max) {
    if (s.empty())
        return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        uint64_t digit = uint64_t(c - '0');
        // Checks before multiplying so v never overflows. With max 65535 and v at 6553, digit 5
        // passes (65530/10 = 6553) but digit 6 fails (65529/10 = 6552).
        if (v > (max - digit) / 10)
            return std::nullopt;
        v = v * 10 + digit;
    }
    return v;
}

std::optional<ServerAddress> parseServerSetting(std::string_view text) {
    while (!text.empty() && isSeparator(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSeparator(text.back()))
        text.remove_suffix(1);
    ServerAddress out;
    std::string_view host = text;
    std::string_view port;
    bool hasPort = false;
    // A bracketed host runs up to the first ']'. "[::1]:6697" gives host "::1" with port 6697,
    // "[::1]" keeps 6667, and anything but ':' after the bracket makes the setting invalid.
    if (!text.empty() && text.front() == '[') {
        size_t close = text.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = text.substr(1, close - 1);
        std::string_view after = text.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return std::nullopt;
            port = after.substr(1);
            hasPort = true;
        }
    } else if (size_t colon = text.find(':'); colon != std::string_view::npos) {
        // Only a single colon splits host and port; "host:" leaves an empty port, which
        // parseNumber rejects.
        if (text.find(':', colon + 1) == std::string_view::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
            hasPort = true;
        }  // several colons: a bare IPv6 address, no port
    }
    if (hasPort) {
        auto p = parseNumber(port, 65535);
        if (!p || *p == 0)
            return std::nullopt;
        out.port = int(*p);
    }
    out.host = std::string(host);
    return out;
}

std::string cleanOutgoing(std::string_view text) {
    // Cutting before replacing keeps the result within MaxSendLength bytes; each bad byte becomes
    // one space, so the length does not change.
    std::string out(text.substr(0, MaxSendLength));
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return out;
}

std::string ctcpTimeText(std::time_t t) {
    auto p = localParts(t);
    if (!p)
        return "";
    // tm_wday counts from Sunday (0) and tm_mon from January (0), matching the arrays. For
    // example, 14:05 on Tuesday, March 3 gives "Tuesday, March 3, 2:05 pm".
    return std::string(kWeekdays[p->tm_wday]) + ", " + kMonths[p->tm_mon] + " " +
           std::to_string(p->tm_mday) + ", " + std::to_string(hour12(p->tm_hour)) + ":" +
           twoDigits(p->tm_min) + (p->tm_hour < 12 ? " am" : " pm");
}

std::string signOnText(std::time_t t) {
    auto p = localParts(t);
    if (!p)
        return "";
    // Unlike ctcpTimeText, the hour is zero-padded and the year is shown. The same moment gives
    // "Tuesday, March 3 ," then the four-digit year, two spaces and "02:05 PM".
    return std::string(kWeekdays[p->tm_wday]) + ", " + kMonths[p->tm_mon] + " " +
           std::to_string(p->tm_mday) + " ," + std::to_string(p->tm_year + 1900) + "  " +
           twoDigits(hour12(p->tm_hour)) + ":" + twoDigits(p->tm_min) +
           (p->tm_hour < 12 ? " AM" : " PM");
}

std::string idleText(uint64_t seconds) {
    struct Unit {
        uint64_t size;
        const char* name;
    };
    static const Unit units[] = {
        {604800, "wk"}, {86400, "day"}, {3600, "hr"}, {60, "min"}, {1, "sec"}};
    std::string out;
    // Units run from largest to smallest, each taking what it can from the remainder: 781501
    // seconds give 1 wk, 2 days, 1 hr, 5 mins and 1 sec.
    for (const Unit& u : units) {
        uint64_t n = seconds / u.size;
        seconds -= n * u.size;
        if (n == 0)
            continue;
        out += std::to_string(n) + " " + u.name + (n == 1 ? "" : "s") + " ";
    }
    if (out.empty())
        return "0 secs";
    // Drops the space left after the last part.
    out.pop_back();
    return out;
}

bool sameNick(std::string_view a, std::string_view b) {
    return platform::equalsNoCase(a, b);
}

}  // namespace irc
