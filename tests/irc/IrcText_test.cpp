/*
 * Checks the free text helpers used by the IRC component, and the IrcLineReader that cuts received
 * bytes into lines. Most tests are tables of input and expected output, with the input streamed
 * next to each failure. Token scanning, bounded number parsing, server settings, outgoing line
 * cleaning, date and idle texts and nick comparison are each tested alone. The feedAll helper
 * pushes blocks into one reader in order and collects every completed line and the last feed
 * result. It stops after TooLong, so nothing is fed past a rejected line.
 */
#include "irc/IrcText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "irc/IrcLineReader.h"

namespace irc {
namespace {

TEST(IrcText, TokensRestAndColon) {
    // Leading spaces and tabs are skipped, and runs of them separate tokens; the first token keeps
    // its colon.
    TokenScanner s("  :nick!u@h\tPRIVMSG  #c :hello  world ");
    EXPECT_EQ(s.next(), ":nick!u@h");
    EXPECT_EQ(s.next(), "PRIVMSG");
    // The copy keeps its own position, so after s.rest() it still returns "#c" next.
    TokenScanner copy = s;
    // rest() skips the whitespace before "#c" but keeps the inner double space and the trailing
    // space. It also uses up the scanner, so the next call to next() gives "".
    EXPECT_EQ(s.rest(), "#c :hello  world ");
    EXPECT_EQ(copy.next(), "#c");
    EXPECT_EQ(s.next(), "");  // nothing left: empty, never a failure
    EXPECT_EQ(s.rest(), "");
    EXPECT_EQ(TokenScanner("").next(), "");
    // CR and LF count as whitespace here, so a text made only of them has an empty rest.
    EXPECT_EQ(TokenScanner("\r\n \t").rest(), "");
    // Exactly one leading colon is removed; a trailing colon is kept, and empty input stays empty.
    EXPECT_EQ(stripColon("::x"), ":x");
    EXPECT_EQ(stripColon("x:"), "x:");
    EXPECT_EQ(stripColon(""), "");
}

// parseNumber takes plain decimal digits only: empty text, a sign, a hex prefix, a leading space
// or a trailing letter give nullopt. A value equal to max is accepted and one above is refused.
// For example, "18446744073709551616" is one past UINT64_MAX and must be caught, not wrapped.
// Leading zeros are fine: "001" gives 1.
TEST(IrcText, NumbersWithOverflowChecks) {
    struct Case {
        const char* text;
        uint64_t max;
        std::optional<uint64_t> want;
    } cases[] = {
        {"0", 10, 0},
        {"001", 2147483647, 1},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", 2147483647, std::nullopt},
        {"18446744073709551615", UINT64_MAX, UINT64_MAX},
        {"18446744073709551616", UINT64_MAX, std::nullopt},
        {"99999999999999999999999", UINT64_MAX, std::nullopt},
        {"", 10, std::nullopt},
        {"-1", 10, std::nullopt},
        {"+1", 10, std::nullopt},
        {"1a", 10, std::nullopt},
        {" 1", 10, std::nullopt},
        {"0x10", 100, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseNumber(c.text, c.max), c.want) << c.text;
}

// A port of 0, above 65535, empty, or not a number makes the setting invalid, while a missing port
// means 6667. Surrounding spaces are trimmed, and an empty text is valid with an empty host. IPv6
// hosts may be bracketed, with or without a port, or given bare as "::1". An unclosed bracket, or
// text after the bracket that is not ":port", is invalid.
TEST(IrcText, ServerSetting) {
    struct Case {
        const char* text;
        bool valid;
        const char* host;
        int port;
    } cases[] = {
        {"irc.example.org", true, "irc.example.org", 6667},
        {"irc.example.org:7000", true, "irc.example.org", 7000},
        {"  127.0.0.1:6697 ", true, "127.0.0.1", 6697},
        {"", true, "", 6667},
        {"host:65535", true, "host", 65535},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:", false, "", 0},
        {"host:abc", false, "", 0},
        {"host:99999999999999999999", false, "", 0},
        {"[::1]:7000", true, "::1", 7000},
        {"[::1]", true, "::1", 6667},
        {"::1", true, "::1", 6667},
        {"[::1", false, "", 0},
        {"[::1]x", false, "", 0},
    };
    for (const auto& c : cases) {
        auto got = parseServerSetting(c.text);
        // ASSERT, so got is never dereferenced when validity already differs from the case.
        ASSERT_EQ(got.has_value(), c.valid) << c.text;
        if (!c.valid)
            continue;
        EXPECT_EQ(got->host, c.host) << c.text;
        EXPECT_EQ(got->port, c.port) << c.text;
    }
}

TEST(IrcText, OutgoingLinesCannotForgeAnother) {
    // CR, LF and NUL each become a space, so "\r\n" turns into two spaces and the text stays one
    // line for the server.
    EXPECT_EQ(cleanOutgoing("PRIVMSG #c :a\r\nQUIT :x"), "PRIVMSG #c :a  QUIT :x");
    EXPECT_EQ(cleanOutgoing(std::string("a\0b", 3)), "a b");
    // 600 characters are cut down to MaxSendLength.
    EXPECT_EQ(cleanOutgoing(std::string(600, 'x')).size(), MaxSendLength);
    EXPECT_EQ(cleanOutgoing(""), "");
}

// Runs with TZ=UTC.
TEST(IrcText, DateAndDurationTexts) {
    // 2023-11-14 22:13:20 UTC, a Tuesday.
    EXPECT_EQ(ctcpTimeText(1700000000), "Tuesday, November 14, 10:13 pm");
    // The sign-on text has a space before its comma, two spaces before the time, uppercase AM/PM
    // and a year. The CTCP time text has no year and lowercase am/pm.
    EXPECT_EQ(signOnText(1700000000), "Tuesday, November 14 ,2023  10:13 PM");
    // Midnight and noon on the 12-hour clock.
    EXPECT_EQ(ctcpTimeText(0), "Thursday, January 1, 12:00 am");
    EXPECT_EQ(signOnText(43200 + 5 * 60), "Thursday, January 1 ,1970  12:05 PM");
    // MaxTimeValue still formats, with a four-digit year.
    EXPECT_EQ(signOnText(MaxTimeValue), "Friday, December 31 ,9999  11:59 PM");

    // Units are wks, days, hrs, mins and secs, singular when 1, and units with zero are left out
    // except that 0 prints "0 secs".
    EXPECT_EQ(idleText(0), "0 secs");
    EXPECT_EQ(idleText(1), "1 sec");
    EXPECT_EQ(idleText(86400 + 3600 + 60 + 1), "1 day 1 hr 1 min 1 sec");
    // 2 * 604800 + 120 has no days, hours or seconds, so only "2 wks 2 mins" remains.
    EXPECT_EQ(idleText(2 * 604800 + 2 * 60), "2 wks 2 mins");
    EXPECT_EQ(idleText(3 * 3600), "3 hrs");
    // UINT64_MAX / 604800 is 30500568904943 weeks with 25215 s left over: 7 * 3600 = 25200 s plus
    // 15 secs, and the zero minutes are dropped.
    EXPECT_EQ(idleText(UINT64_MAX), "30500568904943 wks 7 hrs 15 secs");
}

TEST(IrcText, NicksCompareWithoutCase) {
    EXPECT_TRUE(sameNick("TarnBot", "tarnbot"));
    EXPECT_FALSE(sameNick("bot", "bot2"));
    // Letters fold, but "[" and "{" stay different characters.
    EXPECT_FALSE(sameNick("bot[", "bot{"));
}

// ---- Line reader ----

std::vector<std::string> feedAll(IrcLineReader& r, const std::vector<std::string>& blocks,
                                 IrcLineReader::Result* last = nullptr) {
    std::vector<std::string> lines;
    for (const auto& b : blocks) {
        // Returning true asks the reader to go on with the next line.
        auto res = r.feed(b, [&](std::string& line) {
            lines.push_back(line);
            return true;
        });
        if (last)
            *last = res;
        // After TooLong the rest of the blocks is not fed.
        if (res == IrcLineReader::Result::TooLong)
            break;
    }
    return lines;
}

// The input is split into three blocks at every first cut and at every seventh second cut, and the
// lines must always be the same. "\n" and "\r\n" end a line, so "\n\r\n\n" yields two empty lines.
// A CR not right before LF stays in the line: "lone\rcr\r\r\n" gives "lone\rcr\r". The
// unterminated "partial" is never reported as a line but is returned by takePartial.
TEST(IrcLineReader, SameLinesWhereverTheInputIsSplit) {
    const std::string input = "PING :a\r\n:s 001 bot :hi\n\r\n\nlone\rcr\r\r\npartial";
    const std::vector<std::string> want = {"PING :a", ":s 001 bot :hi", "", "", "lone\rcr\r"};
    for (size_t cut = 0; cut <= input.size(); ++cut) {
        for (size_t cut2 = cut; cut2 <= input.size(); cut2 += 7) {
            IrcLineReader r;
            auto lines = feedAll(
                r, {input.substr(0, cut), input.substr(cut, cut2 - cut), input.substr(cut2)});
            EXPECT_EQ(lines, want) << cut << "/" << cut2;
            EXPECT_EQ(r.takePartial(), "partial");
        }
    }
}

// The limit counts a CR right before the LF but not the LF itself. So max characters fit, and so
// do max - 1 characters plus CR, but max characters plus CR do not. Each case runs with three
// block sizes, so the limit falls at different places inside the blocks.
TEST(IrcLineReader, LineLimitCountsTheCr) {
    const size_t max = IrcLineReader::MaxLineLength;
    struct Case {
        std::string body;  // before the LF
        bool fits;
    } cases[] = {
        {std::string(max, 'a'), true},
        {std::string(max - 1, 'a') + "\r", true},
        {std::string(max, 'a') + "\r", false},
        {std::string(max + 1, 'a'), false},
    };
    for (const auto& c : cases) {
        for (size_t block : {size_t(1000), size_t(4096), max + 10}) {
            IrcLineReader r;
            std::vector<std::string> blocks;
            std::string all = c.body + "\nnext\n";
            for (size_t i = 0; i < all.size(); i += block)
                blocks.push_back(all.substr(i, block));
            IrcLineReader::Result res{};
            auto lines = feedAll(r, blocks, &res);
            if (c.fits) {
                ASSERT_EQ(lines.size(), 2u);
                // The reported line lacks the CR, so the lengths differ by one in that case.
                EXPECT_EQ(lines[0].size() + (c.body.back() == '\r' ? 1 : 0), c.body.size());
                EXPECT_EQ(lines[1], "next");
            } else {
                EXPECT_EQ(res, IrcLineReader::Result::TooLong);
                // A too-long first line gives no lines at all, and "next" is never reached.
                EXPECT_TRUE(lines.empty());
            }
            // The buffer never grows past the limit, even after refusing a line.
            EXPECT_LE(r.capacity(), max);
        }
    }
}

TEST(IrcLineReader, StopLeavesTheRestUnread) {
    IrcLineReader r;
    int seen = 0;
    // The first call returns false because ++seen is 1, so "b" and "c" are never handed out and
    // the result is Stopped.
    auto res = r.feed("a\nb\nc", [&](std::string&) { return ++seen < 1; });
    EXPECT_EQ(res, IrcLineReader::Result::Stopped);
    EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace irc
