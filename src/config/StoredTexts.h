// Typed reads and writes of the owner's texts that survive a restart, on a store: the welcome
// message, the text advertising template, the advertising bot's channels, template and account,
// and the pop-up appearance. Each getter gives its row's default while nothing valid is stored;
// each setter saves at once. The running program keeps them in LiveSettings.
#pragma once

#include <string>
#include <vector>

#include "config/Settings.h"
#include "config/SettingsStore.h"

namespace config {

std::vector<std::string> welcomeMessage(const SettingsStore& store);
bool setWelcomeMessage(SettingsStore& store, const std::vector<std::string>& lines);

std::vector<std::string> textAdTemplate(const SettingsStore& store);
bool setTextAdTemplate(SettingsStore& store, const std::vector<std::string>& lines);

std::vector<std::string> adChannels(const SettingsStore& store);
bool setAdChannels(SettingsStore& store, const std::vector<std::string>& channels);
std::vector<std::string> adTemplate(const SettingsStore& store);
bool setAdTemplate(SettingsStore& store, const std::vector<std::string>& lines);
std::string adAccount(const SettingsStore& store);
bool setAdAccount(SettingsStore& store, const std::string& account);

PopupAppearance popupAppearance(const SettingsStore& store);
bool setPopupAppearance(SettingsStore& store, const PopupAppearance& appearance);

}  // namespace config
