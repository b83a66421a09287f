#include "config/Stats.h"

#include <algorithm>

#include "platform/IniFile.h"

namespace config {

namespace {

void increment(platform::IniFile& ini, const std::string& section, const char* key) {
    // A counter that is not a number counts as 0.
    ini.writeInteger(section, key, ini.readInteger(section, key, 0) + 1);
}

}  // namespace

std::string friendlyTime(std::time_t when, std::time_t now) {
    switch (platform::daysBetween(when, now)) {
        case 0:
            return "Today " + platform::timeText(when);
        case 1:
            return "Yesterday " + platform::timeText(when);
        default:
            return platform::dateTimeTextShort(when);
    }
}

Stats::Stats(std::string dataDirectory, platform::WallClock clock)
    : path_(std::move(dataDirectory) + "/stats.dat"), clock_(std::move(clock)) {}

bool Stats::count(const char* key) {
    platform::IniFile ini(path_);
    increment(ini, "main", key);
    increment(ini, platform::dateText(clock_()), key);
    std::string error;
    if (ini.save(&error, 0600, platform::IniFile::Sync::Atomic))
        return true;
    if (onError)
        onError(error);
    return false;
}

bool Stats::countConnection() {
    return count("connects");
}
bool Stats::countRefusedAddress() {
    return count("bannedipconnect");
}
bool Stats::countRefusedLogin() {
    return count("banneduserconnect");
}

bool Stats::recordLogin(const std::string& account, const std::string& address) {
    const std::time_t now = clock_();
    const std::string when = platform::dateTimeTextShort(now);
    platform::IniFile ini(path_);
    // A name the file cannot hold (line break) still counts as a login.
    if (ini.writeString(account, "lastip", address)) {
        const int64_t n = std::max<int64_t>(0, ini.readInteger(account, "ips", 0));
        // Walks the keys rather than counting up to "ips", which a hand edit can make huge.
        bool known = false;
        for (const std::string& key : ini.keys(account)) {
            if (key.size() < 3 || (key[0] != 'i' && key[0] != 'I') ||
                (key[1] != 'p' && key[1] != 'P'))
                continue;
            int64_t index = 0;
            const std::string digits = key.substr(2);
            if (digits.empty() || digits.size() > 9 ||
                digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            index = std::stoll(digits);
            if (index >= 1 && index <= n && ini.readString(account, key, "") == address) {
                known = true;
                break;
            }
        }
        if (!known) {
            ini.writeInteger(account, "ips", n + 1);
            ini.writeString(account, "ip" + std::to_string(n + 1), address);
            ini.writeString(account, "ipwhen" + std::to_string(n + 1), when);
        }
    }
    increment(ini, "main", "logins");
    ini.writeString("main", "lastuser", account);
    ini.writeString("main", "lastuserwhen", when);
    increment(ini, platform::dateText(now), "logins");
    std::string error;
    if (ini.save(&error, 0600, platform::IniFile::Sync::Atomic))
        return true;
    if (onError)
        onError(error);
    return false;
}

std::string Stats::mainCounter(const std::string& key) const {
    return std::to_string(platform::IniFile(path_).readInteger("main", key, 0));
}

}  // namespace config
