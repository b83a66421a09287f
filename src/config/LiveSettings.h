// The settings while the program runs: loaded once at start, then changed only through set(),
// which stores the value at once, keeps it and tells whoever applies it (onChanged). The one
// writer of the settings store in the program; the window's settings pages call set() through
// the owner. Owns its SettingsStore. Loop thread only.
#pragma once

#include <functional>
#include <string>

#include "config/Settings.h"
#include "config/SettingsStore.h"

namespace config {

class LiveSettings {
public:
    explicit LiveSettings(std::string storePath);
    LiveSettings(const LiveSettings&) = delete;
    LiveSettings& operator=(const LiveSettings&) = delete;

    // The store, for reads; values are changed through set().
    SettingsStore& store() { return store_; }
    const Settings& values() const { return values_; }

    // Start-up: every KEPT row from the store (loadSettings); nobody is told.
    void load();
    // A value for this run only, not stored (--port, --bind); nobody is told.
    void setForThisRun(setting::Id id, SettingValue value);

    // Stores the value at once, keeps it and calls onChanged. An integer is clamped into its
    // row's range. False, and nothing changed, for a value of another kind or a text the row's
    // rule refuses; false too when the store cannot be written (the store's onError has told
    // why), but the value then holds for this run.
    bool set(setting::Id id, SettingValue value);
    // The value now: kept rows from memory, STORED rows from the store (their default when
    // nothing valid is stored there).
    SettingValue get(setting::Id id) const;
    template <typename T>
    T get(setting::Id id) const {
        return std::get<T>(get(id));
    }

    std::function<void(setting::Id id)> onChanged;

private:
    SettingsStore store_;
    Settings values_;
};

// The server-wide IP access mode, stored as a pair so that exactly one of the two is true.
bool setIpAccessMode(LiveSettings& settings, bool allowAll);

}  // namespace config
