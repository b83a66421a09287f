// The owner's texts that survive a restart: the welcome message, the text advertising template,
// the advertising bot's channels, template and account, and the pop-up appearance. Each getter
// returns the built-in value while nothing is stored; each setter saves at once.
#pragma once

#include <string>
#include <vector>

#include "config/SettingsStore.h"

namespace config {

std::vector<std::string> welcomeMessage(const SettingsStore& store);  // "Welcome to my FTP server"
bool setWelcomeMessage(SettingsStore& store, const std::vector<std::string>& lines);

// "%status%", "%usersonline%", "%maxusers%", "%tnbyuptime%"
std::vector<std::string> textAdTemplate(const SettingsStore& store);
bool setTextAdTemplate(SettingsStore& store, const std::vector<std::string>& lines);

std::vector<std::string> adChannels(const SettingsStore& store);  // empty
bool setAdChannels(SettingsStore& store, const std::vector<std::string>& channels);
std::vector<std::string> adTemplate(const SettingsStore& store);  // empty
bool setAdTemplate(SettingsStore& store, const std::vector<std::string>& lines);
std::string adAccount(const SettingsStore& store);  // empty: no account chosen
bool setAdAccount(SettingsStore& store, const std::string& account);

struct PopupAppearance {
    std::string color1 = "#99ccff";  // "#rrggbb"
    std::string color2 = "#ffffff";
    int seconds = 10;
    bool cascade = true;
};
// A stored colour that is not "#rrggbb" or seconds below 1 keep the built-in value.
PopupAppearance popupAppearance(const SettingsStore& store);
bool setPopupAppearance(SettingsStore& store, const PopupAppearance& appearance);

}  // namespace config
