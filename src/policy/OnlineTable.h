// The sessions that have logged in, in login order, keyed by SessionId: the owner's only record
// of which account a session belongs to. Owns the rows (memory only). Written by the policy,
// read by the users-online page; the window follows it through OnChanged. Loop thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/FtpSrvT.h"

namespace policy {

struct OnlineRow {
    engine::SessionIdType session = 0;  // the engine session; look it up with FindSession
    std::string id;                     // the SessionId in decimal
    std::string account;                // the name as typed at login
    std::string ip;
    std::string uploads = "0";
    std::string downloads = "0";
    std::string ratioUploads = "0";
    std::string ratioCredit = "0";
    std::string speed = "0";  // KB/s, three decimals
    int64_t icon = 0;
};

// Rows are keyed by SessionId, never by position: the engine's session list has its own order.
class OnlineTable {
public:
    enum class Change { Added, Updated, Removed };
    // index: the row's position (for Removed: where it was, before removal).
    using ChangeHandler = std::function<void(Change change, size_t index)>;

    // Appends a row with its counters at "0". A session already in the table loses its old row
    // first, so a session never has two.
    OnlineRow& addOnlineRow(engine::SessionIdType session, const std::string& account,
                            const std::string& address, int64_t icon);
    OnlineRow* findOnlineRow(engine::SessionIdType session);
    const OnlineRow* findOnlineRow(engine::SessionIdType session) const;
    // False when the session has no row (it never logged in).
    bool removeOnlineRow(engine::SessionIdType session);
    // Call after changing a row's columns, so the views follow.
    void rowChanged(engine::SessionIdType session);

    // Rows whose Account equals the name exactly, letter case included. A scan: the column
    // stays writable, so a kept count could go stale.
    size_t countAccount(const std::string& name) const;

    size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const OnlineRow& at(size_t index) const { return rows_[index]->row; }
    OnlineRow& at(size_t index) { return rows_[index]->row; }
    // Position in login order, or -1.
    ptrdiff_t indexOf(engine::SessionIdType session) const;

    // Login-order iteration over OnlineRow&.
    template <class Fn>
    void forEach(Fn&& fn) const {
        for (const auto& entry : rows_)
            fn(entry->row);
    }

    ChangeHandler OnChanged;

private:
    // Rows live on the heap so that a found row stays put while others come and go. Each
    // knows its position: a removal renumbers the rows after it in one pass over the vector,
    // not through the map (a mass disconnect of thousands of sessions must not stall).
    struct Entry {
        OnlineRow row;
        size_t position = 0;
    };
    std::vector<std::unique_ptr<Entry>> rows_;
    std::unordered_map<engine::SessionIdType, Entry*> index_;

    void notify(Change change, size_t index) const;
};

}  // namespace policy
