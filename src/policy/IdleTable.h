// The idle time-out's rows: one per session whose account has the time-out on, with its last
// command's time of day and its last activity on the monotonic clock. Owns the rows (memory
// only). Kept by IdleTimeout; the window follows it through OnChanged. Loop thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/FtpSrvT.h"

namespace policy {

class OnlineTable;

struct IdleRow {
    engine::SessionIdType session = 0;
    std::string id;            // the SessionId in decimal
    std::string lastCommand;   // time of day, hh:mm:ss
    int64_t lastActiveMs = 0;  // monotonic
    int64_t lastBytes = 0;     // the session's data bytes moved, at the last activity seen
};

// Rows are in order of first command. The shown time is the last command's; the decision uses
// the monotonic time of the last activity (a command, or bytes moving on the data connection),
// so a change of the system time or midnight never closes or spares a session by mistake.
class IdleTable {
public:
    // A command line: the session's row is refreshed, or appended when it has none.
    void commandSeen(engine::SessionIdType session, const std::string& timeOfDay, int64_t nowMs);
    // Bytes moved on the data connection (bytesMoved is the session's count): the session
    // counts as active, its shown time stays.
    void transferSeen(engine::SessionIdType session, int64_t nowMs, int64_t bytesMoved);

    IdleRow* find(engine::SessionIdType session);
    const IdleRow* find(engine::SessionIdType session) const;
    // False when the session had no row.
    bool remove(engine::SessionIdType session);
    // The account editor saved the account: its sessions start without rows.
    void removeAccount(const OnlineTable& online, const std::string& account);

    size_t size() const { return rows_.size(); }
    const std::vector<IdleRow>& rows() const { return rows_; }

    std::function<void()> OnChanged;

private:
    void changed() const;

    std::vector<IdleRow> rows_;
    std::unordered_map<engine::SessionIdType, size_t> index_;  // session -> position
};

}  // namespace policy
