// Fixed date and time texts (local time, no locale): "yyyy-mm-dd", "hh:mm:ss" and the two joined
// by one space. Files, log lines and displays store times this way, so every text reads back the
// same on any machine.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace platform {

std::string dateText(std::time_t t);      // yyyy-mm-dd
std::string timeText(std::time_t t);      // hh:mm:ss
std::string dateTimeText(std::time_t t);  // yyyy-mm-dd hh:mm:ss
// As dateTimeText, but the time is left out when it is exactly midnight (stored record times).
std::string dateTimeTextShort(std::time_t t);

// Reads "yyyy-mm-dd hh:mm:ss" or a bare "yyyy-mm-dd" (midnight) as local time; anything else,
// including out-of-range fields, gives nothing.
std::optional<std::time_t> parseDateTime(const std::string& text);

// Calendar-day difference of local dates: 0 for the same day, 1 when `earlier` is the day
// before `later`. Counts days, not 24-hour spans, so it holds across daylight-saving changes.
int daysBetween(std::time_t earlier, std::time_t later);

}  // namespace platform
