/*
 * Holds the ban rows in memory and mirrors each change into bans.dat. Each changing method edits
 * rows_ first, then passes writeFile the text to drop and/or the row to add, then calls changed(),
 * so OnChanged fires even when the write failed. writeFile applies the edit to the file as it now
 * is on disk, so keys another writer added survive. find and the dialog checks treat a text as the
 * same ban when it is the same address or equal ignoring case; the connect and login checks each
 * use only one of the two.
 */
#include "policy/BanTable.h"

#include "platform/AsciiText.h"
#include "platform/DataFile.h"
#include "platform/TimeText.h"
#include "policy/IpAddress.h"

namespace policy {

namespace {

constexpr const char* kBansSection = "bans";

// Either rule is enough: an address written differently that names the same four numbers, or a
// name that differs only in letter case, counts as the ban already held.
bool sameBan(const std::string& a, const std::string& b) {
    return sameAddress(a, b) || platform::equalsNoCase(a, b);
}

// A ban of the text "bans" keeps no section of its own: it would land in the list section.
bool hasOwnSection(const std::string& text) {
    return !platform::equalsNoCase(text, kBansSection);
}

}  // namespace

BanTable::BanTable(std::string bansPath, const platform::Clock& clock)
    : path_(std::move(bansPath)), clock_(clock) {}

void BanTable::load() {
    const platform::IniFile ini(path_);
    rows_.clear();
    // Rows follow the key order of the bans section; a ban whose detail section is missing gets
    // empty who and when fields.
    for (const auto& text : ini.keys(kBansSection)) {
        BanRow row;
        row.text = text;
        if (hasOwnSection(text)) {
            row.bannedBy = ini.readString(text, "bannedby", "");
            row.bannedOn = ini.readString(text, "bannedon", "");
            row.unbanOn = ini.readString(text, "unbanon", "");
        }
        rows_.push_back(std::move(row));
    }
    changed();
}

ptrdiff_t BanTable::find(const std::string& text) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (sameBan(rows_[i].text, text))
            return static_cast<ptrdiff_t>(i);
    }
    return -1;
}

bool BanTable::isAddressBanned(const std::string& address) const {
    for (const auto& row : rows_) {
        if (sameAddress(row.text, address))
            return true;
    }
    return false;
}

bool BanTable::isNameBanned(const std::string& name) const {
    for (const auto& row : rows_) {
        if (platform::equalsNoCase(row.text, name))
            return true;
    }
    return false;
}

bool BanTable::banPermanently(const std::string& text, const std::string& by) {
    if (find(text) >= 0)
        return false;
    // The last ban is recorded before the row exists, and sessions are closed only after the write
    // and OnChanged, so whatever the closing runs finds the ban already in rows_.
    if (RecordLastBan)
        RecordLastBan(text);
    rows_.push_back(newRow(text, by));
    // The ban holds in memory for this run even when the file cannot take it.
    const BanRow row = rows_.back();
    writeFile(nullptr, &row);
    changed();
    if (CloseSessions)
        CloseSessions(text);
    return true;
}

bool BanTable::appendLocalBan(const std::string& text) {
    if (find(text) >= 0)
        return false;
    rows_.push_back(newRow(text, kBannedByLocalUser));
    const BanRow row = rows_.back();
    writeFile(nullptr, &row);
    changed();
    return true;
}

void BanTable::unban(size_t index) {
    if (index >= rows_.size())
        return;
    // Copied before the erase, which destroys the row whose text the file edit still needs.
    const std::string text = rows_[index].text;
    rows_.erase(rows_.begin() + static_cast<ptrdiff_t>(index));
    writeFile(&text, nullptr);
    changed();
}

Refusal BanTable::addBan(const std::string& text, const AccountCheck& isAccountName) {
    if (text.empty())
        return "Ban can't be blank";
    if (find(text) >= 0)
        return "Ban: " + text + " already exists";
    if (auto refusal = checkDialogText(text, isAccountName))
        return refusal;
    rows_.push_back(newRow(text, kBannedByLocalUser));
    const BanRow row = rows_.back();
    writeFile(nullptr, &row);
    changed();
    return std::nullopt;
}

Refusal BanTable::editBan(size_t index, const std::string& text,
                          const AccountCheck& isAccountName) {
    // An index out of range reports success and changes nothing; so does retyping the exact same
    // text.
    if (index >= rows_.size())
        return std::nullopt;
    if (text.empty())
        return "Ban can't be blank";
    const std::string old = rows_[index].text;
    if (text == old)
        return std::nullopt;
    // Another row with the same ban would leave two rows for one entry of the file.
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (i != index && sameBan(rows_[i].text, text))
            return "Ban: " + text + " already exists";
    }
    if (auto refusal = checkDialogText(text, isAccountName))
        return refusal;
    // The edited row is restamped as a new ban by the local user, dated now; the old row's who and
    // when are not kept.
    rows_[index] = newRow(text, kBannedByLocalUser);
    const BanRow row = rows_[index];
    writeFile(&old, &row);
    changed();
    return std::nullopt;
}

BanRow BanTable::newRow(const std::string& text, const std::string& by) const {
    return BanRow{text, by, platform::dateTimeText(clock_.wallTime()), kUnbanNever};
}

Refusal BanTable::checkDialogText(const std::string& text,
                                  const AccountCheck& isAccountName) const {
    if ((isAccountName && isAccountName(text)) || isValidIpAddress(text))
        return std::nullopt;
    return text + " is not a valid account or valid IP address";
}

void BanTable::writeFile(const std::string* removeText, const BanRow* addRow) {
    bool stored = true;
    const platform::UpdateResult result =
        platform::updateIniFile(path_, [&](platform::IniFile& ini) {
            // Captured before any change, so an edit can put the new text at the old text's
            // position.
            const std::vector<std::string> order = ini.keys(kBansSection);
            if (removeText) {
                ini.deleteKey(kBansSection, *removeText);
                if (hasOwnSection(*removeText))
                    ini.eraseSection(*removeText);
            }
            if (addRow) {
                stored = ini.writeString(kBansSection, addRow->text, addRow->text);
                if (stored && hasOwnSection(addRow->text)) {
                    // Any detail section already under the new text is dropped first, so no stale
                    // fields remain beside the three written.
                    ini.eraseSection(addRow->text);
                    stored = ini.writeString(addRow->text, "bannedby", addRow->bannedBy) &&
                             ini.writeString(addRow->text, "bannedon", addRow->bannedOn) &&
                             ini.writeString(addRow->text, "unbanon", addRow->unbanOn);
                }
            }
            if (stored && removeText && addRow) {
                // An edited ban keeps its place, among the bans as the file has them now
                // (another writer's included), as a restart reads them.
                std::vector<std::string> keys;
                // Example: file order a, b, c with b edited to d gives a, d, c. A d found
                // elsewhere in the order is skipped there, so it appears only once.
                for (const auto& key : order) {
                    if (platform::equalsNoCase(key, *removeText))
                        keys.push_back(addRow->text);
                    else if (!platform::equalsNoCase(key, addRow->text))
                        keys.push_back(key);
                }
                ini.eraseSection(kBansSection);
                for (const auto& key : keys)
                    ini.writeString(kBansSection, key, key);
                // When the old text was no longer among the file's keys, nothing took its place in
                // the loop, so the new ban is appended at the end.
                if (!ini.valueExists(kBansSection, addRow->text))
                    ini.writeString(kBansSection, addRow->text, addRow->text);
            }
            return stored;
        });
    std::string error;
    // stored can only turn false inside the addRow branch, so addRow is set here.
    if (!stored)
        error = "the ban \"" + addRow->text + "\" cannot be stored in an INI file";
    else if (!result.ok())
        error = result.error.empty() ? "write failed" : result.error;
    else
        return;
    if (OnWriteError)
        OnWriteError("Couldn't write " + path_ + ": " + error);
}

void BanTable::changed() {
    if (OnChanged)
        OnChanged();
}

}  // namespace policy
