/*
 * Keeps the kept settings in memory beside the store. set() validates, writes, keeps and announces
 * a value, setForThisRun() only keeps it, and get() reads kept rows from memory and the others
 * from the store.
 */
#include "config/LiveSettings.h"

namespace config {

LiveSettings::LiveSettings(std::string storePath) : store_(std::move(storePath)) {}

void LiveSettings::load() {
    values_ = loadSettings(store_);
}

void LiveSettings::setForThisRun(setting::Id id, SettingValue value) {
    const SettingDef& d = settingDef(id);
    // A refused value, or a value for a row that is not kept, is dropped without any report.
    if (auto checked = checkedValue(id, std::move(value)); checked && d.kept())
        d.put(values_, std::move(*checked));
}

bool LiveSettings::set(setting::Id id, SettingValue value) {
    auto checked = checkedValue(id, std::move(value));
    if (!checked)
        return false;
    // A store that cannot be written has said so (onError); the value still holds for this run.
    const bool stored = writeSetting(store_, id, *checked);
    const SettingDef& d = settingDef(id);
    if (d.kept())
        d.put(values_, std::move(*checked));
    if (onChanged)
        onChanged(id);
    return stored;
}

SettingValue LiveSettings::get(setting::Id id) const {
    const SettingDef& d = settingDef(id);
    return d.kept() ? d.get(values_) : readSetting(store_, id);
}

bool setIpAccessMode(LiveSettings& settings, bool allowAll) {
    // Both calls always run, so each row is written and onChanged fires twice, even when the first
    // write fails.
    const bool a = settings.set(setting::IpAccessAllow, allowAll);
    const bool b = settings.set(setting::IpAccessBlock, !allowAll);
    return a && b;
}

}  // namespace config
