/*
 * Keeps idle rows in a vector in order of first command, plus a map from session to vector
 * position for lookups. remove shifts the later rows down and rewrites their positions in the map.
 */
#include "policy/IdleTable.h"

#include "policy/OnlineTable.h"

namespace policy {

void IdleTable::commandSeen(engine::SessionIdType session, const std::string& timeOfDay,
                            int64_t nowMs) {
    if (IdleRow* row = find(session)) {
        row->lastCommand = timeOfDay;
        row->lastActiveMs = nowMs;
    } else {
        // The position is recorded before the push, while size() still equals the new row's index.
        index_[session] = rows_.size();
        rows_.push_back(IdleRow{session, std::to_string(session), timeOfDay, nowMs});
    }
    changed();
}

// Sends no OnChanged, and a session without a row gets none here; only a command creates a row.
void IdleTable::transferSeen(engine::SessionIdType session, int64_t nowMs, int64_t bytesMoved) {
    if (IdleRow* row = find(session)) {
        row->lastActiveMs = nowMs;
        row->lastBytes = bytesMoved;
    }
}

IdleRow* IdleTable::find(engine::SessionIdType session) {
    const auto it = index_.find(session);
    // The pointer points into the vector and becomes invalid at the next append or removal.
    return it == index_.end() ? nullptr : &rows_[it->second];
}

const IdleRow* IdleTable::find(engine::SessionIdType session) const {
    const auto it = index_.find(session);
    return it == index_.end() ? nullptr : &rows_[it->second];
}

bool IdleTable::remove(engine::SessionIdType session) {
    const auto it = index_.find(session);
    if (it == index_.end())
        return false;
    const size_t index = it->second;
    index_.erase(it);
    rows_.erase(rows_.begin() + static_cast<ptrdiff_t>(index));
    // Example: removing position 1 of four rows moves the rows at 2 and 3 to 1 and 2, and their
    // map entries are rewritten to match.
    for (size_t i = index; i < rows_.size(); ++i)
        index_[rows_[i].session] = i;
    changed();
    return true;
}

void IdleTable::removeAccount(const OnlineTable& online, const std::string& account) {
    online.forEach([&](const OnlineRow& row) {
        if (row.account == account)
            remove(row.session);
    });
}

void IdleTable::changed() const {
    if (OnChanged)
        OnChanged();
}

}  // namespace policy
