/*
 * Counts connections per address in memory and hands an address that reaches the limit to the
 * BanTable for a permanent "Anti-hammer" ban. A row starts at count 1 on the address's first
 * connect and grows by one on each further connect; expire drops rows once the window has passed.
 * Each method that changes rows then calls OnChanged.
 */
#include "policy/HammerTable.h"

#include <algorithm>

#include "platform/TimeText.h"
#include "policy/IpAddress.h"

namespace policy {

HammerTable::HammerTable(BanTable& bans, const platform::Clock& clock)
    : bans_(bans), clock_(clock) {}

void HammerTable::setEnabled(bool on) {
    enabled_ = on;
    if (!on && !rows_.empty()) {
        rows_.clear();
        changed();
    }
}

void HammerTable::setLimits(int connections, int seconds) {
    // Values below 1 are raised to 1; setLimits(0, -5) gives a one-connection limit and a
    // one-second window.
    limit_ = std::max(connections, 1);
    windowSecs_ = std::max(seconds, 1);
}

HammerTable::ConnectResult HammerTable::countConnect(const std::string& address) {
    if (!enabled_)
        return ConnectResult::Off;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (!sameAddress(rows_[i].address, address))
            continue;
        // With a limit of 5, connects one to five bring the count to 5, and the sixth is banned.
        if (rows_[i].count >= limit_) {
            // Reached the limit and came back before anyone logged in: ban it now rather
            // than let it go on connecting until the next login attempt.
            const std::string banned = rows_[i].address;
            // The row goes before the ban, since closing the address's sessions may run other
            // code, and that code then finds no row for the address.
            erase(i);
            bans_.banPermanently(banned, kBannedByAntiHammer);
            changed();
            return ConnectResult::Banned;
        }
        ++rows_[i].count;
        changed();
        return ConnectResult::Counted;
    }
    rows_.push_back({address, platform::timeText(clock_.wallTime()), 1, clock_.monotonicMs()});
    changed();
    return ConnectResult::Counted;
}

void HammerTable::banOverflow() {
    bool any = false;
    for (size_t i = rows_.size(); i-- > 0;) {
        // The size check skips indices left past the end after a ban's session closing shrank the
        // table.
        if (i >= rows_.size() || rows_[i].count < limit_)
            continue;
        const std::string address = rows_[i].address;
        bans_.banPermanently(address, kBannedByAntiHammer);
        // Closing the address's sessions may have run code that touched the table.
        if (i < rows_.size() && rows_[i].address == address)
            erase(i);
        any = true;
    }
    if (any)
        changed();
}

void HammerTable::deleteAddress(const std::string& address) {
    for (size_t i = rows_.size(); i-- > 0;) {
        if (sameAddress(rows_[i].address, address)) {
            erase(i);
            changed();
            return;
        }
    }
}

void HammerTable::expire() {
    const int64_t now = clock_.monotonicMs();
    bool any = false;
    for (size_t i = rows_.size(); i-- > 0;) {
        // Whole seconds, as the window is set in seconds.
        if ((now - rows_[i].firstSeenMs) / 1000 >= windowSecs_) {
            erase(i);
            any = true;
        }
    }
    if (any)
        changed();
}

void HammerTable::erase(size_t index) {
    rows_.erase(rows_.begin() + static_cast<ptrdiff_t>(index));
}

void HammerTable::changed() {
    if (OnChanged)
        OnChanged();
}

}  // namespace policy
