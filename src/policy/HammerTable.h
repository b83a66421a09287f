// Anti-hammer bookkeeping: connections counted per address within a window; an address that
// reaches the limit is banned for good. Owns its rows (memory only). Called by admission and the
// login policy; the window follows it through OnChanged. Loop thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "policy/BanTable.h"

namespace policy {

struct HammerRow {
    std::string address;
    std::string firstSeen;  // time of day, hh:mm:ss
    int count = 1;
    int64_t firstSeenMs = 0;  // monotonic; decides expiry
};

// Connections count since the address's first counted one. An address at the limit within the
// window is banned at the next login attempt of anyone, or when it connects once more. Rows
// expire after the window, measured on the monotonic clock.
class HammerTable {
public:
    enum class ConnectResult {
        Off,      // protection is off: nothing counted
        Counted,  // the address's row was created or grown
        Banned,   // the row already held the limit: the address is now banned and its
                  // sessions closed
    };

    // bans and clock must outlive the table.
    HammerTable(BanTable& bans, const platform::Clock& clock);

    bool enabled() const { return enabled_; }
    // Switching off empties the table.
    void setEnabled(bool on);
    // The limit is a number of connections, the window a number of seconds; both at least 1.
    void setLimits(int connections, int seconds);
    int connectionLimit() const { return limit_; }
    int windowSeconds() const { return windowSecs_; }

    // A client from `address` connected (and passed the ban check).
    ConnectResult countConnect(const std::string& address);
    // Login attempt: every row holding at least the limit is banned ("Anti-hammer") and
    // deleted, last row first.
    void banOverflow();
    // A login from the address (or any attempt while accounts are not enforced): the last
    // row of the address goes, so its count starts afresh.
    void deleteAddress(const std::string& address);
    // The one-second tick: rows at least the window old go, last row first.
    void expire();

    const std::vector<HammerRow>& rows() const { return rows_; }
    size_t size() const { return rows_.size(); }

    std::function<void()> OnChanged;

private:
    BanTable& bans_;
    const platform::Clock& clock_;
    bool enabled_ = false;
    int limit_ = 5;
    int windowSecs_ = 30;
    std::vector<HammerRow> rows_;

    void erase(size_t index);
    void changed();
};

}  // namespace policy
