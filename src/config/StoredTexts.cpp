/*
 * Typed getters and setters for the stored texts, the advertising settings and the pop-up
 * appearance, each a thin wrapper over one setting::Id row of a SettingsStore. Getters go through
 * stored<T>, which takes the value of type T out of what readSetting returns. Setters return
 * writeSetting's result. The pop-up appearance spans four rows, gathered into or spread from one
 * PopupAppearance.
 */
#include "config/StoredTexts.h"

namespace config {

namespace {

using Lines = std::vector<std::string>;

// T must name the type the row holds, because std::get selects by type and does not convert.
template <typename T>
T stored(const SettingsStore& store, setting::Id id) {
    return std::get<T>(readSetting(store, id));
}

}  // namespace

Lines welcomeMessage(const SettingsStore& store) {
    return stored<Lines>(store, setting::Welcome);
}

bool setWelcomeMessage(SettingsStore& store, const Lines& lines) {
    return writeSetting(store, setting::Welcome, lines);
}

Lines textAdTemplate(const SettingsStore& store) {
    return stored<Lines>(store, setting::TextAdTemplate);
}

bool setTextAdTemplate(SettingsStore& store, const Lines& lines) {
    return writeSetting(store, setting::TextAdTemplate, lines);
}

Lines adChannels(const SettingsStore& store) {
    return stored<Lines>(store, setting::AdChannels);
}

bool setAdChannels(SettingsStore& store, const Lines& channels) {
    return writeSetting(store, setting::AdChannels, channels);
}

Lines adTemplate(const SettingsStore& store) {
    return stored<Lines>(store, setting::AdTemplate);
}

bool setAdTemplate(SettingsStore& store, const Lines& lines) {
    return writeSetting(store, setting::AdTemplate, lines);
}

std::string adAccount(const SettingsStore& store) {
    return stored<std::string>(store, setting::AdAccount);
}

bool setAdAccount(SettingsStore& store, const std::string& account) {
    return writeSetting(store, setting::AdAccount, account);
}

PopupAppearance popupAppearance(const SettingsStore& store) {
    return {stored<std::string>(store, setting::PopupColor1),
            stored<std::string>(store, setting::PopupColor2),
            stored<int32_t>(store, setting::PopupSeconds),
            stored<bool>(store, setting::PopupCascade)};
}

bool setPopupAppearance(SettingsStore& store, const PopupAppearance& p) {
    // Every write runs even after one fails, because each call comes before its `&& ok`. The
    // result is true only when all four succeeded: a failed colour write still saves seconds and
    // cascade, but returns false.
    bool ok = writeSetting(store, setting::PopupColor1, p.color1);
    ok = writeSetting(store, setting::PopupColor2, p.color2) && ok;
    ok = writeSetting(store, setting::PopupSeconds, p.seconds) && ok;
    return writeSetting(store, setting::PopupCascade, p.cascade) && ok;
}

}  // namespace config
