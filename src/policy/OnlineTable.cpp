#include "policy/OnlineTable.h"

namespace policy {

OnlineRow& OnlineTable::addOnlineRow(engine::SessionIdType session, const std::string& account,
                                     const std::string& address, int64_t icon) {
    removeOnlineRow(session);
    auto row = std::make_unique<OnlineRow>();
    row->session = session;
    row->id = std::to_string(session);
    row->account = account;
    row->ip = address;
    row->icon = icon;
    const size_t index = rows_.size();
    rows_.push_back(std::move(row));
    index_[session] = index;
    notify(Change::Added, index);
    return *rows_[index];
}

OnlineRow* OnlineTable::findOnlineRow(engine::SessionIdType session) {
    const auto it = index_.find(session);
    return it == index_.end() ? nullptr : rows_[it->second].get();
}

const OnlineRow* OnlineTable::findOnlineRow(engine::SessionIdType session) const {
    const auto it = index_.find(session);
    return it == index_.end() ? nullptr : rows_[it->second].get();
}

bool OnlineTable::removeOnlineRow(engine::SessionIdType session) {
    const auto it = index_.find(session);
    if (it == index_.end())
        return false;
    const size_t index = it->second;
    index_.erase(it);
    rows_.erase(rows_.begin() + static_cast<ptrdiff_t>(index));
    // Positions after the removed row move up by one.
    for (size_t i = index; i < rows_.size(); ++i)
        index_[rows_[i]->session] = i;
    notify(Change::Removed, index);
    return true;
}

void OnlineTable::rowChanged(engine::SessionIdType session) {
    const auto it = index_.find(session);
    if (it != index_.end())
        notify(Change::Updated, it->second);
}

size_t OnlineTable::countAccount(const std::string& name) const {
    size_t count = 0;
    for (const auto& row : rows_)
        count += row->account == name;
    return count;
}

ptrdiff_t OnlineTable::indexOf(engine::SessionIdType session) const {
    const auto it = index_.find(session);
    return it == index_.end() ? -1 : static_cast<ptrdiff_t>(it->second);
}

void OnlineTable::notify(Change change, size_t index) const {
    if (OnChanged)
        OnChanged(change, index);
}

}  // namespace policy
