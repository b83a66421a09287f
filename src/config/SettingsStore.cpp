/*
 * Implements the settings store by opening a fresh IniFile on path_ for every call. Writes go
 * through update, which applies one change, makes sure the parent directory exists and saves with
 * mode 0600. Reads go through findString or findList, and the integer and boolean reads parse that
 * text. The read methods wrap the find methods with fixed defaults, so an absent value and a
 * wrong-kind value give the same result.
 */
#include "config/SettingsStore.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "platform/IniFile.h"

namespace config {

// Accepts only text that from_chars consumes whole: "12" gives 12, "12x" stops at 'x' so ptr
// differs from end, "+5" and " 5" are not accepted by from_chars, and "99999999999" fails with
// result_out_of_range.
std::optional<int32_t> parseInt32(const std::string& text) {
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {}

template <typename Change>
bool SettingsStore::update(const std::string& what, Change change) {
    platform::IniFile ini(path_);
    // A false from the change means IniFile refused the value, so nothing is saved and the message
    // names the value and the file.
    if (!change(ini)) {
        if (onError)
            onError("Cannot store " + what + " in " + path_ + ": invalid text");
        return false;
    }
    // Creates a missing parent directory and then restricts only that last directory to its owner;
    // errors here are kept in ec and not reported, the save below is what reports.
    const auto dir = std::filesystem::path(path_).parent_path();
    std::error_code ec;
    if (!dir.empty() && !std::filesystem::is_directory(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        if (!ec)
            std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    }
    std::string error;
    // The error text filled by save is passed to onError unchanged.
    if (!ini.save(&error, 0600)) {
        if (onError)
            onError(error);
        return false;
    }
    return true;
}

bool SettingsStore::writeInteger(const std::string& section, const std::string& name,
                                 int32_t value) {
    return update(name,
                  [&](platform::IniFile& ini) { return ini.writeInteger(section, name, value); });
}

bool SettingsStore::writeString(const std::string& section, const std::string& name,
                                const std::string& value) {
    return update(name,
                  [&](platform::IniFile& ini) { return ini.writeString(section, name, value); });
}

bool SettingsStore::writeBool(const std::string& section, const std::string& name, bool value) {
    return update(name,
                  [&](platform::IniFile& ini) { return ini.writeBool(section, name, value); });
}

bool SettingsStore::writeList(const std::string& section, const std::string& name,
                              const std::vector<std::string>& items) {
    return update(name,
                  [&](platform::IniFile& ini) { return ini.writeList(section, name, items); });
}

std::optional<std::string> SettingsStore::findString(const std::string& section,
                                                     const std::string& name) const {
    platform::IniFile ini(path_);
    if (!ini.valueExists(section, name))
        return std::nullopt;
    return ini.readString(section, name, "");
}

std::optional<int32_t> SettingsStore::findInteger(const std::string& section,
                                                  const std::string& name) const {
    const auto text = findString(section, name);
    // Text of the wrong kind, such as "yes", fails parseInt32 and reads as missing, like an absent
    // value.
    return text ? parseInt32(*text) : std::nullopt;
}

std::optional<bool> SettingsStore::findBool(const std::string& section,
                                            const std::string& name) const {
    const auto value = findInteger(section, name);
    if (!value)
        return std::nullopt;
    // Any non-zero integer is true: "2" and "-1" read as true, "0" as false, "true" as missing.
    return *value != 0;
}

std::optional<std::vector<std::string>> SettingsStore::findList(const std::string& section,
                                                                const std::string& name) const {
    platform::IniFile ini(path_);
    if (!ini.valueExists(section, name))
        return std::nullopt;
    return ini.readList(section, name);
}

bool SettingsStore::readBool(const std::string& section, const std::string& name) const {
    return findBool(section, name).value_or(false);
}

int32_t SettingsStore::readInteger(const std::string& section, const std::string& name) const {
    // Returns kMissingInteger (-555) for a missing or non-integer value; callers that must tell
    // these apart use findInteger.
    return findInteger(section, name).value_or(kMissingInteger);
}

std::string SettingsStore::readString(const std::string& section, const std::string& name) const {
    return findString(section, name).value_or("");
}

}  // namespace config
