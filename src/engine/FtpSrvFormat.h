// Pure text routines of data connections, listings and file commands: the PORT number reader,
// REST offsets, PASV replies and addresses, LIST lines, MDTM times and STOU names. No I/O, no
// state.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/IpAddress.h"

namespace engine {

// One number of a PORT argument: blanks, decimal digits (none reads 0), blanks, then the end
// or a "," (consumed). False on any other character. Values above 65535 saturate.
bool readPortNumber(std::string_view text, size_t& pos, int& value);

struct PortArgs {
    std::string host;  // dotted, from the first four numbers
    uint16_t port = 0;
};

// Six numbers, each 0..255; a missing trailing number reads 0 and anything after the sixth
// is ignored. Nothing on a bad character or a number out of range.
std::optional<PortArgs> parsePortArgs(std::string_view params);

// A REST offset: decimal, optionally signed, 64-bit, nothing before or after it. False (value
// unchanged) for anything else, an overflow included.
bool parseRestOffset(std::string_view text, int64_t& value);

// The passive address is read with decimal parts ("010" is 10); host byte order.
using platform::parseDecimalIPv4;

// "227 Entering Passive Mode (a,b,c,d,p1,p2)." for an address in host byte order.
std::string pasvReply(uint32_t addr, uint16_t port);

// A calendar time at the two-second resolution of packed DOS dates.
struct DosTime {
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
DosTime dosTimeFromTm(const std::tm& t);
DosTime localDosTime(int64_t unixTime);

struct ListEntry {
    std::string name;
    bool directory = false;
    bool readOnly = false;  // the owner has no write bit
    int64_t size = 0;
    DosTime time;  // local time
};

// Hidden: a name starting with "." other than "." and "..".
bool isHiddenName(std::string_view name);
// "-rw-rw-rw-" with "d" for a directory, no "w" when read-only, "x" for .EXE/.COM/.BAT.
std::string listPermissions(const ListEntry& e);
// One LIST line with its CR LF; entries of currentYear show the time of day, others the year.
std::string formatListLine(const ListEntry& e, int currentYear);
// The same appended to line.
void appendListLine(std::string& line, const ListEntry& e, int currentYear);

// MDTM text of a file time: UTC, "YYYYMMDDHHMMSS.000", seconds at two-second resolution.
std::string mdtmText(int64_t unixTime);

// "FTP" followed by eight random hex digits.
std::string uniqueFileName();

}  // namespace engine
