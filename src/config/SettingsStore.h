// The per-user settings store: an INI file (store.ini, mode 0600) whose sections and value
// names match without regard to case. Every operation opens the file, does one read or write
// and lets go of it again, so a change made from outside is seen by the next read. Values have
// three kinds (integer, boolean stored as 1/0, string); a value of the wrong kind reads as
// missing. Called on the loop thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace config {

class SettingsStore {
public:
    // What readInteger gives for a missing value (no stored integer is ever -555).
    static constexpr int32_t kMissingInteger = -555;

    explicit SettingsStore(std::string path);
    const std::string& path() const { return path_; }

    // Each write is saved at once. False (and onError) when the value cannot be stored: a line
    // break or NUL in it, or the file cannot be written (the old file stays intact).
    bool writeInteger(const std::string& section, const std::string& name, int32_t value);
    bool writeString(const std::string& section, const std::string& name, const std::string& value);
    bool writeBool(const std::string& section, const std::string& name, bool value);

    bool readBool(const std::string& section, const std::string& name) const;  // missing: false
    int32_t readInteger(const std::string& section, const std::string& name) const;
    std::string readString(const std::string& section, const std::string& name) const;

    // The same reads, telling a missing (or wrong-kind) value apart from a stored one.
    std::optional<int32_t> findInteger(const std::string& section, const std::string& name) const;
    std::optional<bool> findBool(const std::string& section, const std::string& name) const;
    std::optional<std::string> findString(const std::string& section,
                                          const std::string& name) const;

    // Lists: count value `name` plus name0 ... name(count-1). Missing count: nothing.
    std::optional<std::vector<std::string>> findList(const std::string& section,
                                                     const std::string& name) const;
    bool writeList(const std::string& section, const std::string& name,
                   const std::vector<std::string>& items);

    // Receives a text naming the failed write (path and reason).
    std::function<void(const std::string& message)> onError;

private:
    template <typename Change>
    bool update(const std::string& what, Change change);

    std::string path_;
};

// Strict 32-bit decimal integer ("-12", "7"); anything else, or out of range, gives nothing.
std::optional<int32_t> parseInt32(const std::string& text);

}  // namespace config
