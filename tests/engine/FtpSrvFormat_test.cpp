/*
 * Checks the engine's text helpers directly, with no server or socket: PORT argument and REST
 * offset readers, dotted IPv4 reading and the PASV reply, Unix-style LIST lines and hidden names,
 * two-second DOS time, MDTM UTC text and STOU names. Most tests are tables of input and expected
 * output, with the expected text written out in full. The time-zone test changes TZ for the
 * process and puts back the earlier value before it ends.
 */
#include "engine/FtpSrvFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>

using namespace engine;

// The first four numbers form the host and the last two the port, as first × 256 + second. For
// example, 4,1 gives 1025 and 255,255 gives 65535. Spaces and tabs around numbers are allowed, and
// an empty field reads 0.
TEST(PortArgs, ReaderTable) {
    struct Case {
        const char* params;
        const char* host;  // nullptr: refused
        int port;
    } cases[] = {
        {"127,0,0,1,4,1", "127.0.0.1", 1025},
        {" 127 , 0 ,\t0 , 1 , 255 , 255 ", "127.0.0.1", 65535},
        {"127,0,0,1,4", "127.0.0.1", 1024},            // a missing sixth number reads 0
        {"127,0,0,1,4,1,99,junk", "127.0.0.1", 1025},  // after the sixth: ignored
        {"127,0,0,1,,1", "127.0.0.1", 1},              // no digits read 0
        {"", "0.0.0.0", 0},
        {"127,0,0,1,4,1x", nullptr, 0},
        {"127.0.0.1,4,1", nullptr, 0},
        {"256,0,0,1,4,1", nullptr, 0},  // no wrap-around into another address
        {"127,0,0,1,4,256", nullptr, 0},
        {"127,0,0,1,99999999999999999999,1", nullptr, 0},
        {"-1,0,0,1,4,1", nullptr, 0},
    };
    for (const auto& c : cases) {
        // A refused argument yields an empty optional, so no host or port is compared.
        auto got = parsePortArgs(c.params);
        if (!c.host) {
            EXPECT_FALSE(got.has_value()) << c.params;
            continue;
        }
        ASSERT_TRUE(got.has_value()) << c.params;
        EXPECT_EQ(got->host, c.host) << c.params;
        EXPECT_EQ(got->port, c.port) << c.params;
    }
}

TEST(RestOffset, ReaderTable) {
    // One leading sign is read, but no whitespace, hex or exponent. The full int64 range is
    // accepted, and one past the maximum is refused.
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"100", 100},
        {"+7", 7},
        {"-1", -1},  // read, then refused by REST as a bad offset
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {" 5", std::nullopt},
        {"\v5", std::nullopt},
        {"5 ", std::nullopt},
        {"0x10", std::nullopt},
        {"1e3", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        // 42 is a sentinel: on refusal the output must stay untouched.
        int64_t v = 42;
        EXPECT_EQ(parseRestOffset(text, v), expected.has_value()) << text;
        EXPECT_EQ(v, expected.value_or(42)) << text;
    }
}

TEST(Pasv, AddressAndReply) {
    // The first number lands in the high byte. Leading zeros are read as decimal, but a fourth
    // digit is refused.
    EXPECT_EQ(parseDecimalIPv4("10.1.1.1"), 0x0A010101u);
    EXPECT_EQ(parseDecimalIPv4("010.001.001.001"), 0x0A010101u);  // decimal, not octal
    EXPECT_EQ(parseDecimalIPv4("255.255.255.255"), 0xFFFFFFFFu);
    for (const char* bad : {"", "1.2.3", "1.2.3.4.", "1.2.3.256", "0x1.2.3.4", "1..2.3", "1.2.3.4 ",
                            "1.2.3.0004", "a.b.c.d"})
        EXPECT_FALSE(parseDecimalIPv4(bad).has_value()) << bad;
    // pasvReply splits the host into its four bytes and the port into port / 256 and port % 256.
    EXPECT_EQ(pasvReply(0xC0A80102, 1025), "227 Entering Passive Mode (192,168,1,2,4,1).");
    EXPECT_EQ(pasvReply(0x7F000001, 65535), "227 Entering Passive Mode (127,0,0,1,255,255).");
}

TEST(ListLine, FormatTable) {
    // formatListLine shows the time of day for entries of the year passed as its second argument,
    // and the year for all others.
    const DosTime thisYear{2024, 3, 7, 14, 5, 0};
    const DosTime oldYear{2019, 12, 31, 23, 59, 58};
    struct Case {
        ListEntry e;
        const char* line;
    } cases[] = {
        {{"a.exe", false, true, 1234, thisYear},
         "-r-xr-xr-x   1 ftp      ftp         1234 Mar 07 14:05 a.exe\r\n"},
        {{"a.exe", false, true, 1234, oldYear},
         "-r-xr-xr-x   1 ftp      ftp         1234 Dec 31  2019 a.exe\r\n"},
        {{"run.Bat", false, false, 0, thisYear},
         "-rwxrwxrwx   1 ftp      ftp            0 Mar 07 14:05 run.Bat\r\n"},
        {{"x.com.txt", false, false, 5, thisYear},
         "-rw-rw-rw-   1 ftp      ftp            5 Mar 07 14:05 x.com.txt\r\n"},
        {{"exe", false, false, 5, thisYear},
         "-rw-rw-rw-   1 ftp      ftp            5 Mar 07 14:05 exe\r\n"},
        {{"sub dir", true, false, 4096, thisYear},
         "drw-rw-rw-   1 ftp      ftp         4096 Mar 07 14:05 sub dir\r\n"},
        {{"big", false, false, 3000000000LL, DosTime{2024, 1, 2, 3, 4, 0}},
         "-rw-rw-rw-   1 ftp      ftp   3000000000 Jan 02 03:04 big\r\n"},
        {{"old", false, false, 7, DosTime{987, 1, 2, 3, 4, 0}},
         "-rw-rw-rw-   1 ftp      ftp            7 Jan 02   987 old\r\n"},
        {{"no month", false, false, 7, DosTime{0, 0, 0, 0, 0, 0}},
         "-rw-rw-rw-   1 ftp      ftp            7 ??? 00     0 no month\r\n"},
        {{"back\\slash \xe9", false, false, 1, thisYear},
         "-rw-rw-rw-   1 ftp      ftp            1 Mar 07 14:05 back\\slash \xe9\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatListLine(c.e, 2024), c.line) << c.e.name;
    // A future date of the current year still shows the time of day.
    EXPECT_EQ(formatListLine({"f", false, false, 1, {2024, 12, 31, 9, 0, 0}}, 2024).substr(41),
              "Dec 31 09:00 f\r\n");
}

TEST(ListLine, HiddenNames) {
    // A leading dot hides a name, except for "." and "..".
    EXPECT_TRUE(isHiddenName(".profile"));
    EXPECT_TRUE(isHiddenName("..."));
    EXPECT_FALSE(isHiddenName("."));
    EXPECT_FALSE(isHiddenName(".."));
    EXPECT_FALSE(isHiddenName("a.b"));
}

TEST(DosTime, TwoSecondResolution) {
    // tm_year counts from 1900 and tm_mon from 0, so the DosTime year and month are 1900 and 1
    // higher. Seconds round down to an even value, so 59 becomes 58.
    std::tm tm{};
    tm.tm_year = 124;
    tm.tm_mon = 2;
    tm.tm_mday = 7;
    tm.tm_hour = 14;
    tm.tm_min = 5;
    tm.tm_sec = 59;
    DosTime d = dosTimeFromTm(tm);
    EXPECT_EQ(d.year, 2024);
    EXPECT_EQ(d.month, 3);
    EXPECT_EQ(d.day, 7);
    EXPECT_EQ(d.second, 58);
}

TEST(Mdtm, UtcTextAtTwoSeconds) {
    // The text is UTC from seconds since the epoch, with seconds rounded down to even and a fixed
    // ".000" suffix.
    EXPECT_EQ(mdtmText(0), "19700101000000.000");
    EXPECT_EQ(mdtmText(1709820301), "20240307140500.000");  // 14:05:01 -> :00
    EXPECT_EQ(mdtmText(1709820302), "20240307140502.000");
    EXPECT_EQ(mdtmText(4102444799), "20991231235958.000");
}

TEST(Mdtm, UsesTheOffsetOfTheFilesDate) {
    // A summer file read in winter: the UTC text must not move by the current offset.
    const char* old = getenv("TZ");
    // The earlier TZ is saved so the process environment can be restored; tzset makes each change
    // take effect.
    std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // The MDTM text keeps hour 12 UTC, while local time shows 14, the two-hour summer offset of
    // that date rather than the offset in force now.
    EXPECT_EQ(mdtmText(1719835200), "20240701120000.000");
    DosTime local = localDosTime(1719835200);
    EXPECT_EQ(local.hour, 14);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(Stou, UniqueNames) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        // Names are "FTP" plus 8 uppercase hex digits, 11 characters in all. More than 45 distinct
        // names out of 50 allows a few repeats.
        std::string n = uniqueFileName();
        EXPECT_EQ(n.substr(0, 3), "FTP");
        EXPECT_EQ(n.size(), 11u);
        EXPECT_EQ(n.find_first_not_of("0123456789ABCDEF", 3), std::string::npos) << n;
        seen.insert(n);
    }
    EXPECT_GT(seen.size(), 45u);
}
