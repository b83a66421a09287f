// The texts the status tick publishes: the two uptime texts, the three status-bar columns
// filled from their templates, and the values they are made of at one tick. Plain text work,
// so the rules are tested over fixed values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace publish {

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

// What the variables (of the status bar and of the text advertising file) stand for at one tick.
struct StatusValues {
    bool online = false;
    int64_t serverUptimeMs = 0;  // 0 while offline
    std::string host;
    std::string port;       // as the server holds it
    double totalSpeed = 0;  // KB/s of every transfer
    size_t sessions = 0;    // logged in or not
    int maxUsers = 0;       // the user limit in force; 0: none
    int64_t osUptimeMs = 0;
    std::string time;  // hh:mm:ss
};

// days + "D " + hours + "H " + minutes + "M " + seconds + "S"; whole seconds, 64-bit (no wrap).
std::string uptimeText(int64_t ms);
// Milliseconds since the machine started (CLOCK_BOOTTIME: suspended time counts, no wrap).
int64_t osUptimeMs();

// Every variable, in any letter case, replaced by its text. One pass from left to right: a
// replacement's own text (a host name with "%users online%" in it) is never read again.
std::string fillColumn(const std::string& columnTemplate, const StatusValues& values);

}  // namespace publish
