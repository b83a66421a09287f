/*
 * Text routines for the FTP engine. They parse PORT numbers and REST offsets, build PASV replies
 * and LIST lines, print MDTM timestamps and make random STOU names. Only uniqueFileName keeps
 * state, in one generator per thread. Listing times go through localDosTime, which rounds to even
 * seconds. appendListLine prints those times, and formatListLine wraps it for a single line.
 */
#include "engine/FtpSrvFormat.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "platform/AsciiText.h"

namespace engine {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// Leading and trailing blanks are skipped. At the end of the text, pos is left at the end, so
// every later call reads 0; that is how a missing trailing number reads 0.
bool readPortNumber(std::string_view text, size_t& pos, int& value) {
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // The value is clamped at each digit so that long inputs cannot overflow an int. "99999"
        // runs 9, 99, 999, 9999, then 99999 clamped to 65536.
        value = std::min(value * 10 + (text[pos] - '0'), 65536);
        ++pos;
    }
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    if (pos == text.size())
        return true;
    if (text[pos] != ',')
        return false;
    ++pos;
    return true;
}

std::optional<PortArgs> parsePortArgs(std::string_view params) {
    int n[6];
    size_t pos = 0;
    for (int& v : n) {
        if (!readPortNumber(params, pos, v) || v > 255)
            return std::nullopt;
    }
    PortArgs a;
    a.host = std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) + "." +
             std::to_string(n[3]);
    a.port = static_cast<uint16_t>(n[4] * 256 + n[5]);
    return a;
}

bool parseRestOffset(std::string_view text, int64_t& value) {
    size_t start = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    // This rejects "" and a lone "+" or "-". It also makes text[0] safe to read below.
    if (start == text.size())
        return false;
    uint64_t magnitude = 0;
    // A negative value may reach 2^63, which is INT64_MIN's magnitude. A positive value may reach
    // only 2^63-1.
    const uint64_t limit = text[0] == '-' ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        unsigned digit = static_cast<unsigned>(text[i] - '0');
        // This tests magnitude*10+digit > limit without overflowing. "9223372036854775808" fails,
        // while "-9223372036854775808" passes.
        if (magnitude > (limit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    // The negation is done in unsigned arithmetic, so a magnitude of 2^63 becomes INT64_MIN
    // without signed overflow.
    value = text[0] == '-' ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

std::string pasvReply(uint32_t addr, uint16_t port) {
    char buf[96];
    // The address is split from its high byte down. 0xC0A80102 with port 1025 prints
    // "(192,168,1,2,4,1)".
    std::snprintf(buf, sizeof buf, "227 Entering Passive Mode (%u,%u,%u,%u,%u,%u).",
                  addr >> 24 & 255, addr >> 16 & 255, addr >> 8 & 255, addr & 255,
                  unsigned(port) >> 8, unsigned(port) & 255);
    return buf;
}

DosTime dosTimeFromTm(const std::tm& t) {
    DosTime d;
    d.year = t.tm_year + 1900;
    d.month = t.tm_mon + 1;
    d.day = t.tm_mday;
    d.hour = t.tm_hour;
    d.minute = t.tm_min;
    // Seconds are truncated to even, so 59 becomes 58.
    d.second = t.tm_sec / 2 * 2;
    return d;
}

DosTime localDosTime(int64_t unixTime) {
    std::time_t t = static_cast<std::time_t>(unixTime);
    std::tm tm{};
    // If the conversion fails, the result is the default of midnight on 1980-01-01.
    if (!localtime_r(&t, &tm))
        return DosTime{};
    return dosTimeFromTm(tm);
}

bool isHiddenName(std::string_view name) {
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

std::string listPermissions(const ListEntry& e) {
    std::string p = "-rw-rw-rw-";
    if (e.directory)
        p[0] = 'd';
    // Clearing positions 2, 5 and 8 removes every "w". Execute bits come only from the extension,
    // compared without case.
    if (e.readOnly)
        p[2] = p[5] = p[8] = '-';
    if (platform::endsWithNoCase(e.name, ".EXE") || platform::endsWithNoCase(e.name, ".COM") ||
        platform::endsWithNoCase(e.name, ".BAT"))
        p[3] = p[6] = p[9] = 'x';
    return p;
}

namespace {

// printf's "%<width>.<digits>d": right-aligned in width characters, at least digits digits.
void appendNumber(std::string& out, long long value, int width, int digits = 1) {
    char buf[24];
    char* const end = buf + sizeof buf;
    char* p = end;
    // The negation is done in unsigned arithmetic, so LLONG_MIN still gets its magnitude. At most
    // 20 digits and a sign fit in the 24-byte buffer.
    unsigned long long u = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                     : static_cast<unsigned long long>(value);
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    while (end - p < digits)
        *--p = '0';
    if (value < 0)
        *--p = '-';
    // Spaces pad on the left up to width. A value of 7 with width 2 and digits 2 gives "07", and
    // 1234 with width 11 gives 7 spaces followed by "1234".
    out.append(static_cast<size_t>(std::max<long>(width - (end - p), 0)), ' ');
    out.append(p, end);
}

}  // namespace

// Written piece by piece: a listing makes one line per entry, and a formatted print costs more
// than the file system's own look at the entry.
void appendListLine(std::string& line, const ListEntry& e, int currentYear) {
    const DosTime& t = e.time;
    line += listPermissions(e);
    line += "   1 ftp      ftp  ";
    appendNumber(line, static_cast<long long>(e.size), 11);
    line += ' ';
    line += t.month >= 1 && t.month <= 12 ? kMonths[t.month - 1] : "???";
    line += ' ';
    appendNumber(line, t.day, 2, 2);
    line += ' ';
    if (t.year == currentYear) {
        appendNumber(line, t.hour, 2, 2);
        line += ':';
        appendNumber(line, t.minute, 2, 2);
    } else {
        // A four-digit year in width 5 gets one leading space, so it takes the same 5 columns as
        // "HH:MM".
        appendNumber(line, t.year, 5);
    }
    line += ' ';
    line += e.name;
    line += "\r\n";
}

std::string formatListLine(const ListEntry& e, int currentYear) {
    std::string line;
    // The fixed part of a line comes to 56 characters while the size fits in 11 digits, so 64 plus
    // the name covers it.
    line.reserve(64 + e.name.size());
    appendListLine(line, e, currentYear);
    return line;
}

std::string mdtmText(int64_t unixTime) {
    // This rounds down to an even second for negative times too. 3 becomes 2, and -3 becomes -4,
    // since ((-3 % 2) + 2) % 2 is 1.
    int64_t even = unixTime - ((unixTime % 2) + 2) % 2;
    std::time_t t = static_cast<std::time_t>(even);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d.000", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string uniqueFileName() {
    // The generator is seeded once per thread from random_device. Each call prints 32 random bits
    // as 8 uppercase hex digits, 12 bytes with the terminator.
    static thread_local std::mt19937 gen{std::random_device{}()};
    char buf[16];
    std::snprintf(buf, sizeof buf, "FTP%08X", static_cast<unsigned>(gen()));
    return buf;
}

}  // namespace engine
