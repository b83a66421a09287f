// The server-wide IP access list of ip.dat: the addresses refused while everyone is allowed, or
// admitted while everyone is blocked. Owns the entries of the current mode and ip.dat's writes.
// Called by admission, login and the window (which follows it through OnChanged). Loop thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "policy/BanTable.h"

namespace policy {

enum class IpAccessMode {
    None,      // neither choice stored: everyone is refused while IP access is on
    AllowAll,  // the list names addresses refused
    BlockAll,  // the list names addresses admitted
};

struct IpAccessRow {
    std::string ip;      // as typed
    std::string access;  // "Block" or "Allow"
    std::string notes;
    bool operator==(const IpAccessRow&) const = default;
};

// Section "block" of ip.dat holds the addresses refused while everyone is allowed by default,
// section "allow" those admitted while everyone is blocked by default. The table is refilled
// when the mode changes.
class IpAccessTable {
public:
    explicit IpAccessTable(std::string ipDatPath);

    const std::string& path() const { return path_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }  // storing the setting is the caller's
    IpAccessMode mode() const { return mode_; }

    // The mode at start from the two stored values. Allow is applied before block, so block
    // wins when both are set; neither leaves no mode and an empty table. Refills the table.
    void loadMode(bool allowStored, bool blockStored);
    // The owner chose a mode: stores the pair (true for the choice, false for the other)
    // through WriteMode and refills the table from the matching section. None is ignored.
    void chooseMode(IpAccessMode mode);
    // Reads the current mode's section of ip.dat again, in file order.
    void refill();

    bool serverIpRefused(const std::string& address) const;

    const std::vector<IpAccessRow>& rows() const { return rows_; }
    size_t size() const { return rows_.size(); }
    const IpAccessRow& at(size_t index) const { return rows_[index]; }

    // The entry dialog's "Add": the address must be valid; no duplicate check. Does nothing
    // while no mode is chosen.
    Refusal addEntry(const std::string& ip, const std::string& comment);
    // The entry editor's Okay: refuses an address another row already has; no syntax check.
    Refusal editEntry(size_t index, const std::string& ip, const std::string& comment);
    // "Remove": the address's key, any section named after it and the row go.
    void removeEntry(size_t index);

    // Stores the two mode values (allowAll: "IP Access - Allow" true, "IP Access - Block"
    // false; else the reverse). Injected by the owner.
    std::function<bool(bool allowAll)> WriteMode;
    std::function<void(const std::string& message)> OnWriteError;
    std::function<void()> OnChanged;

private:
    std::string path_;
    bool enabled_ = false;
    IpAccessMode mode_ = IpAccessMode::None;
    std::vector<IpAccessRow> rows_;

    const char* section() const;  // of the current mode; nullptr for None
    const char* mark() const;     // "Block" or "Allow"
    void reportWriteError(const std::string& error);
    void changed();
};

}  // namespace policy
