#include "platform/AsciiText.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

TEST(AsciiText, OnlyAsciiLettersChangeCase) {
    // Bytes of other scripts (here the UTF-8 bytes of "Äı") and punctuation stay as they are.
    EXPECT_EQ(asciiLowered("On LOGIN-Popup \xC3\x84\xC4\xB1 [x]"),
              "on login-popup \xC3\x84\xC4\xB1 [x]");
    EXPECT_EQ(asciiUppered("retr a.txt \xC3\xA4{"), "RETR A.TXT \xC3\xA4{");
    EXPECT_EQ(asciiLower('@'), '@');
    EXPECT_EQ(asciiUpper('`'), '`');
}

TEST(AsciiText, ComparisonsIgnoreAsciiCaseOnly) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"Bans", "bANS", true},          {"", "", true},
        {"bot[", "bot{", false},         {"abc", "abcd", false},
        {"\xC3\x84", "\xC3\xA4", false},  // no folding beyond ASCII
        {"I", "\xC4\xB1", false},         // nor a locale's dotless i
    };
    for (const Case& c : cases)
        EXPECT_EQ(equalsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;

    EXPECT_TRUE(startsWithNoCase("pswd secret", "PSWD"));
    EXPECT_FALSE(startsWithNoCase("PSW", "PSWD"));
    EXPECT_TRUE(endsWithNoCase("setup.exe", ".EXE"));
    EXPECT_FALSE(endsWithNoCase("exe", ".EXE"));
}

}  // namespace
