/*
 * Formats time_t values as fixed-width local date and time texts with snprintf and reads the same
 * shapes back by checking each character's place, then letting mktime resolve local time.
 * Calendar-day differences go through a day count computed from the local date fields, so
 * daylight-saving shifts in the seconds do not count.
 */
#include "platform/TimeText.h"

#include <cstdio>

namespace platform {

namespace {

std::tm localTm(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// Day number of a civil date (days since 1970-01-01), valid for any proleptic Gregorian date.
long daysFromCivil(long y, unsigned m, unsigned d) {
    // Moves January and February to the end of the previous year so the leap day falls last;
    // 1970-01-01 becomes year 1969, month index 10 (doy 306), and the result works out to 0.
    y -= m <= 2;
    // Rounds toward negative infinity so years before 0 land in the right 400-year era.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Reads exactly `width` decimal digits at text[pos].
bool digits(const std::string& text, size_t pos, size_t width, int& out) {
    if (pos + width > text.size())
        return false;
    out = 0;
    for (size_t i = pos; i < pos + width; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::string dateText(std::time_t t) {
    const std::tm tm = localTm(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::string timeText(std::time_t t) {
    const std::tm tm = localTm(t);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string dateTimeText(std::time_t t) {
    return dateText(t) + " " + timeText(t);
}

std::string dateTimeTextShort(std::time_t t) {
    const std::tm tm = localTm(t);
    if (tm.tm_hour == 0 && tm.tm_min == 0 && tm.tm_sec == 0)
        return dateText(t);
    return dateTimeText(t);
}

std::optional<std::time_t> parseDateTime(const std::string& text) {
    std::tm tm{};
    int y, mo, d, h = 0, mi = 0, s = 0;
    // Only the two exact lengths are accepted, so extra spaces or a missing seconds field fail
    // here.
    if (text.size() != 10 && text.size() != 19)
        return std::nullopt;
    if (!digits(text, 0, 4, y) || text[4] != '-' || !digits(text, 5, 2, mo) || text[7] != '-' ||
        !digits(text, 8, 2, d))
        return std::nullopt;
    if (text.size() == 19 &&
        (text[10] != ' ' || !digits(text, 11, 2, h) || text[13] != ':' ||
         !digits(text, 14, 2, mi) || text[16] != ':' || !digits(text, 17, 2, s)))
        return std::nullopt;
    // Field ranges are checked here because mktime would otherwise roll a day past the month's end
    // over into the next month.
    if (y < 1900 || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 ||
        s > 59)
        return std::nullopt;
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // -1 lets mktime decide whether daylight saving is in force on that local date.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // mktime returns -1 when it cannot represent the time; that value is treated as failure.
    if (t == static_cast<std::time_t>(-1))
        return std::nullopt;
    return t;
}

int daysBetween(std::time_t earlier, std::time_t later) {
    const std::tm a = localTm(earlier);
    const std::tm b = localTm(later);
    return static_cast<int>(daysFromCivil(b.tm_year + 1900, b.tm_mon + 1, b.tm_mday) -
                            daysFromCivil(a.tm_year + 1900, a.tm_mon + 1, a.tm_mday));
}

}  // namespace platform
