// The ban list: addresses and account names that may not connect or log in. Owns its rows and
// bans.dat (each change is written at once). Called by the policy, the users-online page and the
// command line; the window follows it through OnChanged. Loop thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace policy {

inline constexpr const char* kBannedByLocalUser = "Local user";
inline constexpr const char* kBannedByAntiHammer = "Anti-hammer";
inline constexpr const char* kUnbanNever = "Never";

struct BanRow {
    std::string text;  // the banned address or account name, as typed
    std::string bannedBy;
    std::string bannedOn;
    std::string unbanOn;
    bool operator==(const BanRow&) const = default;
};

// A refusal text for the owner, or nothing when the operation was done.
using Refusal = std::optional<std::string>;

// bans.dat: section "bans" holds one key per ban, and each ban has a section with who banned it
// and when. Rows are loaded in file order at start.
class BanTable {
public:
    using AccountCheck = std::function<bool(const std::string& name)>;

    explicit BanTable(std::string bansPath, const platform::Clock& clock = platform::systemClock());

    const std::string& path() const { return path_; }
    // Replaces the rows with those of bans.dat (a missing file gives none).
    void load();

    const std::vector<BanRow>& rows() const { return rows_; }
    size_t size() const { return rows_.size(); }
    const BanRow& at(size_t index) const { return rows_[index]; }

    // The row holding the same ban as `text`, or -1. Addresses match as four numbers; names
    // match without letter case, as the file's keys do (two rows the file cannot tell apart
    // would come back as one at the next start).
    ptrdiff_t find(const std::string& text) const;
    // Connect check: some row is this address.
    bool isAddressBanned(const std::string& address) const;
    // Login check: some row equals the name, letter case ignored.
    bool isNameBanned(const std::string& name) const;

    // Bans for good: records the last ban, appends the row, writes bans.dat and closes every
    // session from that address or of that user name. A text already banned changes nothing
    // and gives false.
    bool banPermanently(const std::string& text, const std::string& by);
    // A ban from the users-online page: appends the row (by "Local user") and writes bans.dat,
    // recording no last ban and closing nothing. A text already banned adds no second row and
    // gives false.
    bool appendLocalBan(const std::string& text);
    // Removes the row and its entry in bans.dat. An index out of range does nothing.
    void unban(size_t index);

    // The "Add ban" dialog's Okay, for a new ban and for editing row `index`. A ban made here
    // closes no session and records no last ban.
    Refusal addBan(const std::string& text, const AccountCheck& isAccountName);
    Refusal editBan(size_t index, const std::string& text, const AccountCheck& isAccountName);

    // Injected by the owner; all optional.
    std::function<void(const std::string& text)> RecordLastBan;
    std::function<void(const std::string& text)> CloseSessions;
    std::function<void(const std::string& message)> OnWriteError;
    std::function<void()> OnChanged;

private:
    std::string path_;
    const platform::Clock& clock_;
    std::vector<BanRow> rows_;

    BanRow newRow(const std::string& text, const std::string& by) const;
    Refusal checkDialogText(const std::string& text, const AccountCheck& isAccountName) const;
    // Applies the edit to a fresh copy of bans.dat and saves it; failures go to OnWriteError.
    void writeFile(const std::string* removeText, const BanRow* addRow);
    void changed();
};

}  // namespace policy
