/*
 * Keeps logged-in sessions as heap entries in a vector in login order, plus a map from SessionId
 * to entry. Lookups go through the map, and positions come from each entry's stored index. Adds,
 * removals and row updates each report the affected position through OnChanged.
 */
#include "policy/OnlineTable.h"

namespace policy {

OnlineRow& OnlineTable::addOnlineRow(engine::SessionIdType session, const std::string& account,
                                     const std::string& address, int64_t icon) {
    // Dropping an existing row first keeps one row per session, and the re-added row moves to the
    // end.
    removeOnlineRow(session);
    auto entry = std::make_unique<Entry>();
    OnlineRow& row = entry->row;
    row.session = session;
    row.id = std::to_string(session);
    row.account = account;
    row.ip = address;
    row.icon = icon;
    // The new entry's position is the size before the push, e.g. 3 for a table of three.
    entry->position = rows_.size();
    index_[session] = entry.get();
    rows_.push_back(std::move(entry));
    notify(Change::Added, rows_.size() - 1);
    return row;
}

OnlineRow* OnlineTable::findOnlineRow(engine::SessionIdType session) {
    const auto it = index_.find(session);
    return it == index_.end() ? nullptr : &it->second->row;
}

const OnlineRow* OnlineTable::findOnlineRow(engine::SessionIdType session) const {
    const auto it = index_.find(session);
    return it == index_.end() ? nullptr : &it->second->row;
}

bool OnlineTable::removeOnlineRow(engine::SessionIdType session) {
    const auto it = index_.find(session);
    if (it == index_.end())
        return false;
    const size_t index = it->second->position;
    index_.erase(it);
    rows_.erase(rows_.begin() + static_cast<ptrdiff_t>(index));
    // Removing position 1 of four rows renumbers the old positions 2 and 3 to 1 and 2.
    for (size_t i = index; i < rows_.size(); ++i)
        rows_[i]->position = i;
    notify(Change::Removed, index);
    return true;
}

void OnlineTable::rowChanged(engine::SessionIdType session) {
    const auto it = index_.find(session);
    if (it != index_.end())
        notify(Change::Updated, it->second->position);
}

size_t OnlineTable::countAccount(const std::string& name) const {
    size_t count = 0;
    for (const auto& entry : rows_)
        count += entry->row.account == name;
    return count;
}

ptrdiff_t OnlineTable::indexOf(engine::SessionIdType session) const {
    const auto it = index_.find(session);
    return it == index_.end() ? -1 : static_cast<ptrdiff_t>(it->second->position);
}

void OnlineTable::notify(Change change, size_t index) const {
    if (OnChanged)
        OnChanged(change, index);
}

}  // namespace policy
