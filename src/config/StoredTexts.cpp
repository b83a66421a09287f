#include "config/StoredTexts.h"

#include <cctype>

#include "config/Settings.h"

namespace config {

namespace {

std::vector<std::string> listOr(const SettingsStore& store, const char* section, const char* name,
                                std::vector<std::string> def) {
    auto list = store.findList(section, name);
    return list ? std::move(*list) : std::move(def);
}

bool isColour(const std::string& text) {
    if (text.size() != 7 || text[0] != '#')
        return false;
    for (size_t i = 1; i < text.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

}  // namespace

std::vector<std::string> welcomeMessage(const SettingsStore& store) {
    return listOr(store, kServer, "welcome", {"Welcome to my FTP server"});
}

bool setWelcomeMessage(SettingsStore& store, const std::vector<std::string>& lines) {
    return store.writeList(kServer, "welcome", lines);
}

std::vector<std::string> textAdTemplate(const SettingsStore& store) {
    return listOr(store, kTextAdvertising, "template",
                  {"%status%", "%usersonline%", "%maxusers%", "%tnbyuptime%"});
}

bool setTextAdTemplate(SettingsStore& store, const std::vector<std::string>& lines) {
    return store.writeList(kTextAdvertising, "template", lines);
}

std::vector<std::string> adChannels(const SettingsStore& store) {
    return listOr(store, kIrcAdvertising, "adchannels", {});
}

bool setAdChannels(SettingsStore& store, const std::vector<std::string>& channels) {
    return store.writeList(kIrcAdvertising, "adchannels", channels);
}

std::vector<std::string> adTemplate(const SettingsStore& store) {
    return listOr(store, kIrcAdvertising, "adtemplate", {});
}

bool setAdTemplate(SettingsStore& store, const std::vector<std::string>& lines) {
    return store.writeList(kIrcAdvertising, "adtemplate", lines);
}

std::string adAccount(const SettingsStore& store) {
    return store.readString(kIrcAdvertising, "adaccount");
}

bool setAdAccount(SettingsStore& store, const std::string& account) {
    return store.writeString(kIrcAdvertising, "adaccount", account);
}

PopupAppearance popupAppearance(const SettingsStore& store) {
    PopupAppearance p;
    if (const auto c = store.findString(kTarnbyFtp, "popup color 1"); c && isColour(*c))
        p.color1 = *c;
    if (const auto c = store.findString(kTarnbyFtp, "popup color 2"); c && isColour(*c))
        p.color2 = *c;
    if (const auto s = store.findInteger(kTarnbyFtp, "popup seconds"); s && *s >= 1)
        p.seconds = *s;
    if (const auto b = store.findBool(kTarnbyFtp, "popup cascade"))
        p.cascade = *b;
    return p;
}

bool setPopupAppearance(SettingsStore& store, const PopupAppearance& p) {
    bool ok = store.writeString(kTarnbyFtp, "popup color 1", p.color1);
    ok = store.writeString(kTarnbyFtp, "popup color 2", p.color2) && ok;
    ok = store.writeInteger(kTarnbyFtp, "popup seconds", p.seconds) && ok;
    return store.writeBool(kTarnbyFtp, "popup cascade", p.cascade) && ok;
}

}  // namespace config
