// Statistics: the counters and per-account login addresses of stats.dat (in the data
// directory), and friendlyTime for showing stored times. Nothing is held in memory: each
// operation opens the file, updates it, saves it atomically and lets go. Loop thread only.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "platform/TimeText.h"

namespace config {

// "Today hh:mm:ss", "Yesterday hh:mm:ss", otherwise the stored date-time text.
std::string friendlyTime(std::time_t when, std::time_t now);

class Stats {
public:
    Stats(std::string dataDirectory, platform::WallClock clock = platform::systemClock());
    std::string path() const { return path_; }

    // Each adds 1 in "main" and in today's section; false (and onError) if the file could not
    // be saved.
    bool countConnection();      // "connects"
    bool countRefusedAddress();  // "bannedipconnect"
    bool countRefusedLogin();    // "banneduserconnect"
    // A successful login: the account's last and distinct addresses, "logins", "lastuser".
    bool recordLogin(const std::string& account, const std::string& address);

    // A counter of "main" as text ("0" when missing or not a number).
    std::string mainCounter(const std::string& key) const;

    std::function<void(const std::string& message)> onError;

private:
    bool count(const char* key);

    std::string path_;
    platform::WallClock clock_;
};

}  // namespace config
