// The three status-bar columns: templates stored as the settings Column1..Column3, their
// variables, and the texts that fill them. Pure text work without Qt, so
// the rules are tested apart from the widgets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/Settings.h"

namespace app {
class Owner;
}

namespace gui {

struct StatusVariable {
    const char* name;         // as shown and as typed into a template
    const char* description;  // the variables list's second column
};
inline constexpr std::array<StatusVariable, 5> kStatusVariables{{
    {"%TNBY uptime%", "Uptime of your server"},
    {"%Server info%", "Server on or off"},
    {"%Server upload%", "Your server's upload speed"},
    {"%Users online%", "How many users are online"},
    {"%Win uptime%", "Time since windows loaded"},
}};

// What the variables stand for at one tick.
struct StatusValues {
    int64_t serverUptimeMs = 0;  // 0 while offline
    std::string host;
    std::string port;       // as the server holds it
    double totalSpeed = 0;  // KB/s of every transfer
    size_t sessions = 0;    // logged in or not
    int64_t osUptimeMs = 0;
};

// The values now.
StatusValues currentStatusValues(app::Owner& owner);

// days + "D " + hours + "H " + minutes + "M " + seconds + "S".
std::string uptimeText(int64_t ms);
// Milliseconds since the machine started (CLOCK_BOOTTIME: suspended time counts, no wrap).
int64_t osUptimeMs();

// Every variable, in any letter case, replaced by its text. One pass from left to right: a
// replacement's own text (a host name with "%users online%" in it) is never read again.
std::string fillColumn(const std::string& columnTemplate, const StatusValues& values);

// column is 1..3. The template is read from the store at each use: it is not kept in memory.
config::setting::Id columnSetting(int column);
std::string storedColumn(const app::Owner& owner, int column);
bool storeColumn(app::Owner& owner, int column, const std::string& text);

}  // namespace gui
