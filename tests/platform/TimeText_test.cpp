// Tests run with TZ=UTC, so local time is UTC here.
#include "platform/TimeText.h"

#include <gtest/gtest.h>

namespace {

using platform::dateText;
using platform::dateTimeText;
using platform::dateTimeTextShort;
using platform::daysBetween;
using platform::parseDateTime;
using platform::timeText;

constexpr std::time_t kMorning = 1710498030;   // 2024-03-15 10:20:30
constexpr std::time_t kMidnight = 1710460800;  // 2024-03-15 00:00:00

// The short form drops the time only at exactly midnight; one second later the full form comes
// back.
TEST(TimeText, FixedFormats) {
    EXPECT_EQ(dateText(kMorning), "2024-03-15");
    EXPECT_EQ(timeText(kMorning), "10:20:30");
    EXPECT_EQ(dateTimeText(kMorning), "2024-03-15 10:20:30");
    EXPECT_EQ(dateTimeText(kMidnight), "2024-03-15 00:00:00");
    EXPECT_EQ(dateTimeTextShort(kMorning), "2024-03-15 10:20:30");
    EXPECT_EQ(dateTimeTextShort(kMidnight), "2024-03-15");
    EXPECT_EQ(dateTimeTextShort(kMidnight + 1), "2024-03-15 00:00:01");
}

TEST(TimeText, ParseReadsBackWhatIsWritten) {
    // Both forms must parse back to the same instant, including the short midnight text, which
    // reads as 00:00:00 of that date.
    for (std::time_t t : {kMorning, kMidnight, std::time_t{1704067199}, std::time_t{1709208000}}) {
        EXPECT_EQ(parseDateTime(dateTimeText(t)), t) << t;
        EXPECT_EQ(parseDateTime(dateTimeTextShort(t)), t) << t;
    }
}

TEST(TimeText, ParseRefusesMalformedAndImpossibleTexts) {
    // Only "YYYY-MM-DD" and "YYYY-MM-DD hh:mm:ss" with two-digit fields are accepted. A sign, a T
    // separator, missing seconds or a trailing space is refused. The date must exist: February 29
    // only in a leap year, months 1 to 12, no day 0 or 30 in February, hours below 24, minutes
    // below 60, and no 61 in the seconds.
    for (const char* text :
         {"", "2024-03-15 ", "2024-3-15", "2024-03-15T10:20:30", "2024-03-15 10:20", "2024-02-30",
          "2023-02-29", "2024-13-01", "2024-00-10", "2024-03-15 24:00:00", "2024-03-15 10:60:00",
          "2024-03-15 10:20:61", "15.03.2024", "2024-03-15 10:20:3x", "+024-03-15"}) {
        EXPECT_EQ(parseDateTime(text), std::nullopt) << text;
    }
    EXPECT_TRUE(parseDateTime("2024-02-29 23:59:59"));
}

TEST(TimeText, DaysBetweenCountsCalendarDays) {
    // Counts midnights crossed in local time, not elapsed 24-hour spans, and is negative when the
    // second time falls on an earlier day.
    EXPECT_EQ(daysBetween(kMidnight, kMorning), 0);
    EXPECT_EQ(daysBetween(kMidnight - 1, kMidnight), 1);  // one second, but the day before
    EXPECT_EQ(daysBetween(1704067199, 1704067200), 1);    // across the new year
    EXPECT_EQ(daysBetween(1709208000 - 86400, 1709208000 + 86400), 2);  // over a leap day
    EXPECT_EQ(daysBetween(kMorning, kMidnight - 86400), -1);
}

}  // namespace
