// What the escaping step shows of every kind of byte a client can send.
#include "logging/LogEscape.h"

#include <gtest/gtest.h>

namespace {

// The label names the generated test, in is the raw input bytes and out is the exact escaped text.
struct Case {
    const char* label;
    std::string in;
    std::string out;
};

const Case kCases[] = {
    {"PlainAscii", "bob (10.0.0.5) has downloaded: /pub/a.zip",
     "bob (10.0.0.5) has downloaded: /pub/a.zip"},
    {"BackslashesStay", "C:\\srv\\ftp\\x\\r", "C:\\srv\\ftp\\x\\r"},
    {"NamedControls", "a\rb\nc\td", "a\\rb\\nc\\td"},
    {"OtherControlsAndDel", std::string("\x01\x1b[2J\x7f\0z", 8), "\\x01\\x1B[2J\\x7F\\x00z"},
    {"ValidUtf8Stays", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
     "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
    {"C1AsCodePoints",
     "a\xC2\x80"
     "b\xC2\x85"
     "c\xC2\x9F"
     "d\xC2\xA0",
     "a\\u0080b\\u0085c\\u009Fd\xC2\xA0"},
    {"RawC1BytesAreInvalidUtf8",
     "a\x85"
     "b\x9B"
     "c",
     "a\\x85b\\x9Bc"},
    {"Latin1IsInvalidUtf8", "caf\xE9", "caf\\xE9"},
    {"BidiOverridesAndEmbeddings", "x\xE2\x80\xAA\xE2\x80\xAEy", "x\\u202A\\u202Ey"},
    {"BidiIsolates",
     "\xE2\x81\xA6"
     "a\xE2\x81\xA9",
     "\\u2066a\\u2069"},
    {"NeighboursOfTheBidiRangesStay", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
     "\\u2029\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
    {"LineSeparator",
     "a\xE2\x80\xA8"
     "b",
     "a\\u2028b"},
    {"DirectionMarksAndBom",
     "\xD8\x9C"
     "a\xE2\x80\x8E\xE2\x80\x8F\xEF\xBB\xBF",
     "\\u061Ca\\u200E\\u200F\\uFEFF"},
    {"Overlong", "\xC0\xAF\xE0\x80\xAF", "\\xC0\\xAF\\xE0\\x80\\xAF"},
    {"Surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
    {"BeyondUnicode", "\xF4\x90\x80\x80\xF5", "\\xF4\\x90\\x80\\x80\\xF5"},
    {"CutShortAtTheEnd", "ab\xE2\x80", "ab\\xE2\\x80"},
    {"CutShortBeforeAscii", "\xE2\x80z\xC3", "\\xE2\\x80z\\xC3"},
    {"StrayContinuation", "\x80\xBF", "\\x80\\xBF"},
    {"Empty", "", ""},
};

// gtest prints a failing case by its label instead of its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.label;
}

class EscapeCase : public ::testing::TestWithParam<Case> {};

TEST_P(EscapeCase, ShowsEveryByteSafely) {
    EXPECT_EQ(logging::escapeControl(GetParam().in), GetParam().out);
}

// The fourth argument names each generated test after its row's label.
INSTANTIATE_TEST_SUITE_P(Table, EscapeCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Whatever comes in, what goes out is printable ASCII or well-formed UTF-8 without the hidden
// code points: escaping the output again changes nothing.
TEST(LogEscape, OutputIsAFixedPoint) {
    std::string every;
    // Each byte value appears once alone and once as the third byte after E2 80, which covers both
    // stray bytes and three-byte sequences.
    for (int a = 0; a < 256; ++a) {
        every += static_cast<char>(a);
        every += "\xE2\x80";
        every += static_cast<char>(a);
    }
    const std::string once = logging::escapeControl(every);
    // Escaping the output a second time changes nothing.
    EXPECT_EQ(logging::escapeControl(once), once);
}

}  // namespace
