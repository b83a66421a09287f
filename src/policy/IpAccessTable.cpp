/*
 * Keeps in memory the rows of the ip.dat section that belongs to the current mode, and writes each
 * add, edit and removal back to that file. The mode picks the section and the mark shown on each
 * row. loadMode or chooseMode sets the mode, refill reloads the rows, and serverIpRefused then
 * checks addresses against them. Every change ends in OnChanged, and each failed write goes to
 * OnWriteError with the path in front.
 */
#include "policy/IpAccessTable.h"

#include "platform/AsciiText.h"
#include "platform/DataFile.h"
#include "policy/IpAddress.h"

namespace policy {

IpAccessTable::IpAccessTable(std::string ipDatPath) : path_(std::move(ipDatPath)) {}

void IpAccessTable::loadMode(bool allowStored, bool blockStored) {
    // Block is tested first, so (true, true) gives BlockAll and the "allow" section.
    mode_ = blockStored   ? IpAccessMode::BlockAll
            : allowStored ? IpAccessMode::AllowAll
                          : IpAccessMode::None;
    refill();
}

void IpAccessTable::chooseMode(IpAccessMode mode) {
    if (mode == IpAccessMode::None)
        return;
    // With no WriteMode nothing is stored. A failed store is reported, but the mode still changes
    // for this run.
    if (WriteMode && !WriteMode(mode == IpAccessMode::AllowAll))
        reportWriteError("the IP access mode could not be stored");
    mode_ = mode;
    refill();
}

void IpAccessTable::refill() {
    rows_.clear();
    // None has no section, so the table stays empty, but OnChanged still fires.
    if (const char* name = section()) {
        const platform::IniFile ini(path_);
        for (const auto& ip : ini.keys(name))
            rows_.push_back({ip, mark(), ini.readString(name, ip, "")});
    }
    changed();
}

bool IpAccessTable::serverIpRefused(const std::string& address) const {
    if (!enabled_)
        return false;
    bool listed = false;
    for (const auto& row : rows_) {
        if (sameAddress(row.ip, address)) {
            listed = true;
            break;
        }
    }
    // With no mode chosen the list is empty, so this refuses everyone as block mode would.
    return mode_ == IpAccessMode::AllowAll ? listed : !listed;
}

Refusal IpAccessTable::addEntry(const std::string& ip, const std::string& comment) {
    if (!isValidIpAddress(ip))
        return ip + " is not a valid IP address";
    const char* name = section();
    if (!name)
        return std::nullopt;
    const auto result = platform::updateIniFile(
        path_, [&](platform::IniFile& ini) { return ini.writeString(name, ip, comment); });
    // Unchanged means nothing was stored, so the row is not added. Any other failure keeps the row
    // and reports the error.
    if (result.outcome == platform::UpdateResult::Outcome::Unchanged) {
        reportWriteError("the comment cannot be stored in an INI file");
        return std::nullopt;
    }
    rows_.push_back({ip, mark(), comment});
    if (!result.ok())
        reportWriteError(result.error);
    changed();
    return std::nullopt;
}

Refusal IpAccessTable::editEntry(size_t index, const std::string& ip, const std::string& comment) {
    if (index >= rows_.size())
        return std::nullopt;
    const std::string old = rows_[index].ip;
    // The duplicate check runs only when the address changes, and it compares with sameAddress.
    if (ip != old) {
        for (size_t i = 0; i < rows_.size(); ++i) {
            if (i != index && sameAddress(rows_[i].ip, ip))
                return "IP already exists";
        }
    }
    const char* name = section();
    if (!name)
        return std::nullopt;
    // The old key is deleted and the new one written in one update, so a renamed entry leaves no
    // copy under its old address.
    const auto result = platform::updateIniFile(path_, [&](platform::IniFile& ini) {
        ini.deleteKey(name, old);
        return ini.writeString(name, ip, comment);
    });
    if (result.outcome == platform::UpdateResult::Outcome::Unchanged) {
        reportWriteError("\"" + ip + "\" cannot be stored in an INI file");
        return std::nullopt;
    }
    rows_[index].ip = ip;
    rows_[index].notes = comment;
    if (!result.ok())
        reportWriteError(result.error);
    changed();
    return std::nullopt;
}

void IpAccessTable::removeEntry(size_t index) {
    const char* name = section();
    if (index >= rows_.size() || !name)
        return;
    const std::string ip = rows_[index].ip;
    const auto result = platform::updateIniFile(path_, [&](platform::IniFile& ini) {
        ini.deleteKey(name, ip);
        // The editor takes any text, so never let an entry take a list section with it.
        if (!platform::equalsNoCase(ip, "block") && !platform::equalsNoCase(ip, "allow"))
            ini.eraseSection(ip);
        return true;
    });
    // The row goes even when the file write fails, and the error is then reported.
    rows_.erase(rows_.begin() + static_cast<ptrdiff_t>(index));
    if (!result.ok())
        reportWriteError(result.error);
    changed();
}

const char* IpAccessTable::section() const {
    // The section lists the exceptions to the default: the blocked addresses under AllowAll, the
    // admitted ones under BlockAll.
    switch (mode_) {
        case IpAccessMode::AllowAll:
            return "block";
        case IpAccessMode::BlockAll:
            return "allow";
        case IpAccessMode::None:
            break;
    }
    return nullptr;
}

const char* IpAccessTable::mark() const {
    return mode_ == IpAccessMode::BlockAll ? "Allow" : "Block";
}

void IpAccessTable::reportWriteError(const std::string& error) {
    if (OnWriteError)
        OnWriteError("Couldn't write " + path_ + ": " + error);
}

void IpAccessTable::changed() {
    if (OnChanged)
        OnChanged();
}

}  // namespace policy
