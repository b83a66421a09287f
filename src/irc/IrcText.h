// Pure, bounded helpers of the IRC client: the token scanner every line is parsed with, numbers
// read with overflow checks, the "server" setting, outgoing line cleaning and the date and
// duration texts of CTCP TIME and WHOIS idle replies. No state, no I/O; any thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace irc {

// Separators are space, tab, CR and LF. next() skips separators and takes a token; rest()
// skips separators and takes everything left. Missing parts come back empty.
class TokenScanner {
public:
    explicit TokenScanner(std::string_view text) : text_(text) {}
    std::string_view next();
    std::string_view rest();

private:
    void skip();
    std::string_view text_;
    size_t pos_ = 0;
};

// One leading colon removed, if there is one.
std::string_view stripColon(std::string_view s);

// A whole decimal number (digits only) not above max; anything else, an overflow included,
// is not a number.
std::optional<uint64_t> parseNumber(std::string_view s, uint64_t max);

// Seconds since 1970 that the date texts can show (up to the end of year 9999).
constexpr uint64_t MaxTimeValue = 253402300799ULL;

// "host" or "host:port" (6667 without a port); an IPv6 literal in brackets ("[::1]:6667").
// Spaces around the text are ignored; an empty text gives an empty host. A port that is not a
// number from 1 to 65535 makes the setting invalid.
struct ServerAddress {
    std::string host;
    int port = 6667;
};
std::optional<ServerAddress> parseServerSetting(std::string_view text);

// What goes on the wire for one line: CR, LF and NUL become spaces (they would end the line or
// start a forged one) and the text is cut to what servers accept before CR LF.
constexpr size_t MaxSendLength = 510;
std::string cleanOutgoing(std::string_view text);

// Local time as "dddd, mmmm d, h:nn am/pm" (English names, 12-hour clock).
std::string ctcpTimeText(std::time_t t);
// Local time as "dddd, mmmm d ,yyyy  hh:mm AM/PM".
std::string signOnText(std::time_t t);
// "1 wk 2 days 1 hr 5 mins 1 sec"; zero parts left out; "0 secs" for nothing.
std::string idleText(uint64_t seconds);

// ASCII comparison without letter case (nicknames).
bool sameNick(std::string_view a, std::string_view b);

}  // namespace irc
