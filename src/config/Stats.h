// Statistics: the counters and per-account login addresses of stats.dat (in the data
// directory), and friendlyTime for showing stored times. Counts change with every connection,
// so they are kept here as pending changes and written at most once per interval (and by
// flush: the owner's tick, stop), applied to the file as it is under its lock. Loop thread
// only.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/IniFile.h"

namespace config {

// "Today hh:mm:ss", "Yesterday hh:mm:ss", otherwise the stored date-time text.
std::string friendlyTime(std::time_t when, std::time_t now);

class Stats {
public:
    // writeIntervalMs 0 writes every change at once.
    Stats(std::string dataDirectory, const platform::Clock& clock = platform::systemClock(),
          int64_t writeIntervalMs = 1000);
    std::string path() const { return path_; }

    // Each adds 1 in "main" and in today's section; false (and onError) if a write due now
    // failed (the change stays pending and is written later).
    bool countConnection();      // "connects"
    bool countRefusedAddress();  // "bannedipconnect"
    bool countRefusedLogin();    // "banneduserconnect"
    // A successful login: the account's last and distinct addresses, "logins", "lastuser".
    bool recordLogin(const std::string& account, const std::string& address);

    // A counter of "main" as text ("0" when missing or not a number), pending changes included.
    std::string mainCounter(const std::string& key) const;

    // Writes what is pending: Due once the interval since the last write has passed, Now at
    // once. False when the file could not be written.
    enum class Flush { Due, Now };
    bool flush(Flush when);
    bool hasPending() const { return !increments_.empty() || !logins_.empty(); }

    // Told once per run of failed writes.
    std::function<void(const std::string& message)> onError;

private:
    struct Login {
        std::string account, address;
        std::time_t when;
    };

    bool count(const char* key);
    void apply(platform::IniFile& ini) const;
    static void applyLogin(platform::IniFile& ini, const Login& login);

    std::string path_;
    const platform::Clock& clock_;
    int64_t intervalMs_;
    int64_t lastWriteMs_;
    bool failing_ = false;
    std::map<std::pair<std::string, std::string>, int64_t> increments_;  // (section, key)
    std::vector<Login> logins_;                                          // in order
};

}  // namespace config
