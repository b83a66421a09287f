// The random password generator: the pool each choice of sets makes, the length rules, that
// every character of the pool is reachable, and the mail link.
#include <gtest/gtest.h>

#include <set>

#include "accounts/PasswordGenerator.h"

namespace accounts {
namespace {

TEST(PasswordGenerator, PoolAndLengthRules) {
    struct Case {
        PasswordSets sets;
        int length;
        size_t expectedLength;
        std::string pool;
    };
    PasswordSets none, digits, lettersAndDigits, custom, odd;
    digits.digits = true;
    lettersAndDigits.upper = lettersAndDigits.lower = lettersAndDigits.digits = true;
    custom.custom = true;
    odd.custom = true;
    odd.customCharacters = "a b\tc\xc3\xa9\x7f";  // blank, tab, a two-byte letter, DEL
    const Case cases[] = {
        {none, 6, 0, ""},
        {digits, 6, 6, "0123456789"},
        {digits, 0, 1, "0123456789"},    // clamped up
        {digits, 99, 25, "0123456789"},  // clamped down
        {lettersAndDigits, 25, 25,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"},
        {custom, 6, 6, "!@#$%^&*()_-+/\\.,?"},
        {odd, 6, 6, "abc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(passwordPool(c.sets), c.pool);
        const std::string password = generatePassword(c.length, c.sets);
        EXPECT_EQ(password.size(), c.expectedLength) << c.pool;
        for (const char ch : password)
            EXPECT_NE(c.pool.find(ch), std::string::npos) << c.pool;
    }
}

TEST(PasswordGenerator, EveryCharacterOfThePoolIsDrawn) {
    PasswordSets sets;
    sets.digits = true;
    sets.upper = true;
    std::set<char> seen;
    for (int i = 0; i < 400; ++i)
        for (const char ch : generatePassword(25, sets))
            seen.insert(ch);
    EXPECT_EQ(seen.size(), 36u);  // 10 000 draws: a missing one means a broken draw
    EXPECT_NE(generatePassword(25, sets), generatePassword(25, sets));
}

TEST(PasswordGenerator, MailLinkIsPercentEncoded) {
    EXPECT_EQ(passwordMailto("a&b c=%?"),
              "mailto:?subject=FTP%20password%20change&Body=Your%20FTP%20password%20has%20been%"
              "20changed%20to%3A%20a%26b%20c%3D%25%3F");
}

}  // namespace
}  // namespace accounts
