#include "config/Stats.h"

#include <algorithm>
#include <limits>

#include "platform/DataFile.h"
#include "platform/DataFiles.h"
#include "platform/TimeText.h"

namespace config {

namespace {

// A connect storm while the file cannot be written must not grow memory without bound: past
// this many logins waiting, the addresses of further ones are not recorded (they still count).
constexpr size_t kMaxPendingLogins = 10000;
// Counting waits this long for the file's lock at most; the count is written later instead.
constexpr int kLockTimeoutMs = 250;

void increment(platform::IniFile& ini, const std::string& section, const std::string& key,
               int64_t by) {
    // A counter that is not a number counts as 0.
    ini.writeInteger(section, key, ini.readInteger(section, key, 0) + by);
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

Stats::Stats(std::string dataDirectory, const platform::Clock& clock, int64_t writeIntervalMs)
    : path_(platform::DataFiles::inDirectory(dataDirectory).stats),
      clock_(clock),
      intervalMs_(writeIntervalMs),
      lastWriteMs_(std::numeric_limits<int64_t>::min() / 2) {}

bool Stats::count(const char* key) {
    ++increments_[{"main", key}];
    ++increments_[{platform::dateText(clock_.wallTime()), key}];
    return flush(Flush::Due);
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
    const std::time_t now = clock_.wallTime();
    if (logins_.size() < kMaxPendingLogins)
        logins_.push_back({account, address, now});
    ++increments_[{"main", "logins"}];
    ++increments_[{platform::dateText(now), "logins"}];
    return flush(Flush::Due);
}

void Stats::applyLogin(platform::IniFile& ini, const Login& login) {
    const std::string& account = login.account;
    const std::string& address = login.address;
    const std::string when = platform::dateTimeTextShort(login.when);
    // A name the file cannot hold (line break) still counts as a login.
    if (ini.writeString(account, "lastip", address)) {
        const int64_t n = std::max<int64_t>(0, ini.readInteger(account, "ips", 0));
        // Walks the keys rather than counting up to "ips", which a hand edit can make huge.
        bool known = false;
        for (const std::string& key : ini.keys(account)) {
            if (key.size() < 3 || (key[0] != 'i' && key[0] != 'I') ||
                (key[1] != 'p' && key[1] != 'P'))
                continue;
            const std::string digits = key.substr(2);
            if (digits.empty() || digits.size() > 9 ||
                digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const int64_t index = std::stoll(digits);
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
    ini.writeString("main", "lastuser", account);
    ini.writeString("main", "lastuserwhen", when);
}

void Stats::apply(platform::IniFile& ini) const {
    for (const auto& [where, by] : increments_)
        increment(ini, where.first, where.second, by);
    for (const Login& login : logins_)
        applyLogin(ini, login);
}

bool Stats::flush(Flush when) {
    if (!hasPending())
        return true;
    if (when == Flush::Due && clock_.monotonicMs() - lastWriteMs_ < intervalMs_)
        return true;
    platform::UpdateOptions options;
    options.newFileMode = platform::kPrivateFileMode;
    // Statistics only: renamed into place without waiting for the disk, so that a storm of
    // connections never waits for it. A crash loses at most the last interval's counts.
    options.sync = platform::IniFile::Sync::Atomic;
    options.lockTimeoutMs = when == Flush::Now ? 5000 : kLockTimeoutMs;
    const platform::UpdateResult result = platform::updateIniFile(
        path_,
        [this](platform::IniFile& ini) {
            apply(ini);
            return true;
        },
        options);
    if (result.ok()) {
        increments_.clear();
        logins_.clear();
        lastWriteMs_ = clock_.monotonicMs();
        failing_ = false;
        return true;
    }
    // Tried again an interval later, not at every connection while the lock is held.
    lastWriteMs_ = clock_.monotonicMs();
    if (!failing_ && onError)
        onError(result.error);
    failing_ = true;
    return false;
}

std::string Stats::mainCounter(const std::string& key) const {
    int64_t value = platform::IniFile(path_).readInteger("main", key, 0);
    if (const auto it = increments_.find({"main", key}); it != increments_.end())
        value += it->second;
    return std::to_string(value);
}

}  // namespace config
