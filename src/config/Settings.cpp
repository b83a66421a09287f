#include "config/Settings.h"

#include <algorithm>

#ifndef TARNBY_VERSION_MAJOR
#define TARNBY_VERSION_MAJOR 1
#define TARNBY_VERSION_MINOR 0
#define TARNBY_VERSION_PATCH 0
#define TARNBY_VERSION_TWEAK 0
#endif

namespace config {

namespace {

using K = SettingKind;

const std::vector<SettingDef> kTable = {
    {1, kServer, "port", K::String, 0, 0, "21"},
    {2, kServer, "host", K::String, 0, 0, ""},
    {3, kServer, "save host", K::Boolean, 0, 0, "0"},
    {4, kServer, "get IP", K::Boolean, 0, 0, "0"},
    {5, kTarnbyFtp, "check for update", K::Boolean, 0, 0, "0"},
    {6, kServer, "anti hammer", K::Boolean, 0, 0, "0"},
    {7, kServer, "anti hammer-con in", K::Integer, 1, 200, "5"},
    {8, kServer, "anti hammer-secs", K::Integer, 1, 200, "30"},
    {9, kServer, "minimize on load", K::Boolean, 0, 0, "0"},
    {10, kServer, "min on load", K::Boolean, 0, 0, "0"},
    {11, kServer, "place on load", K::Boolean, 0, 0, "1"},
    {12, kServer, "start on load", K::Boolean, 0, 0, "0"},
    {13, kServer, "enforce accounts", K::Boolean, 0, 0, "1"},
    {14, kServer, "passive mode", K::Boolean, 0, 0, "0"},
    {15, kServer, "Passive IP", K::String, 0, 0, ""},
    {16, kServer, "passive mode big port", K::Integer, 1, 65535, "65535"},
    {17, kServer, "passive mode small port", K::Integer, 1, 65534, "1024"},
    {18, kServer, "bind", K::String, 0, 0, ""},
    {19, kServer, "enable max upload", K::Boolean, 0, 0, "0"},
    {20, kServer, "max upload", K::String, 0, 0, "0"},
    {21, kServer, "IP Access", K::Boolean, 0, 0, "0"},
    {22, kServer, "IP Access - Allow", K::Boolean, 0, 0, "1"},
    {23, kServer, "IP Access - Block", K::Boolean, 0, 0, "0"},
    {24, kServer, "Tarnby Log - screen", K::Boolean, 0, 0, "1"},
    {25, kServer, "Tarnby Log - file", K::Boolean, 0, 0, "1"},
    {26, kServer, "Tarnby Log - file name", K::String, 0, 0, "Tarnby.log"},
    {27, kServer, "Tarnby Log - file where", K::String, 0, 0, ""},
    {28, kServer, "Tarnby Log - how", K::Integer, 0, 0, "0"},
    {29, kServer, "Log - screen", K::Boolean, 0, 0, "1"},
    {30, kServer, "Log - file", K::Boolean, 0, 0, "1"},
    {31, kServer, "Log - file name", K::String, 0, 0, "FTP.log"},
    {32, kServer, "Log - file where", K::String, 0, 0, ""},
    {33, kServer, "Log - how", K::Integer, 0, 0, "0"},
    {34, kIrcAdvertising, "advertise", K::Boolean, 0, 0, "0"},
    {35, kIrcAdvertising, "time", K::String, 0, 0, "60"},
    {36, kIrcAdvertising, "server", K::String, 0, 0, ""},
    {37, kIrcAdvertising, "channel", K::String, 0, 0, ""},
    {38, kIrcAdvertising, "nick", K::String, 0, 0, ""},
    {39, kIrcAdmin, "connect", K::Boolean, 0, 0, "0"},
    {40, kIrcAdmin, "server", K::String, 0, 0, ""},
    {41, kIrcAdmin, "channel", K::String, 0, 0, ""},
    {42, kIrcAdmin, "nick", K::String, 0, 0, ""},
    {43, kTextAdvertising, "file", K::String, 0, 0, ""},
    {44, kTextAdvertising, "enable", K::Boolean, 0, 0, "0"},
    {45, kServer, "max users", K::Boolean, 0, 0, "0"},
    {46, kServer, "Max users allowed", K::String, 1, 2000, "1"},
    {47, kTarnbyFtp, "version", K::String, 0, 0, nullptr},
    {48, kTarnbyFtp, "first_run", K::Boolean, 0, 0, nullptr},
    {49, kTarnbyFtp, "online version", K::String, 0, 0, nullptr},
    {50, kTarnbyFtp, "location", K::String, 0, 0, nullptr},
    {51, kTarnbyFtp, "column 1", K::String, 0, 0, ""},
    {51, kTarnbyFtp, "column 2", K::String, 0, 0, ""},
    {51, kTarnbyFtp, "column 3", K::String, 0, 0, ""},
};

// Applies one stored value to its field; a missing or wrong-kind value leaves the default.
class Loader {
public:
    explicit Loader(SettingsStore& store) : store_(store) {}

    void boolean(const char* section, const char* name, bool& field) {
        if (const auto v = store_.findBool(section, name))
            field = *v;
    }
    void text(const char* section, const char* name, std::string& field) {
        if (const auto v = store_.findString(section, name))
            field = *v;
    }
    void integer(const char* section, const char* name, int& field, int lo, int hi) {
        const auto v = store_.findInteger(section, name);
        if (!v)
            return;
        field = std::clamp<int>(*v, lo, hi);
        if (field != *v)
            store_.writeInteger(section, name, field);
    }
    void integer(const char* section, const char* name, int& field) {
        if (const auto v = store_.findInteger(section, name))
            field = *v;
    }
    // An integer kept as decimal text.
    void decimalText(const char* section, const char* name, int& field, int lo, int hi) {
        const auto s = store_.findString(section, name);
        const auto v = s ? parseInt32(*s) : std::nullopt;
        if (!v)
            return;
        field = std::clamp<int>(*v, lo, hi);
        if (field != *v)
            store_.writeString(section, name, std::to_string(field));
    }
    void log(const char* prefix, logging::LogSettings& log) {
        const std::string p = prefix;
        boolean(kServer, (p + " - screen").c_str(), log.toScreen);
        boolean(kServer, (p + " - file").c_str(), log.toFile);
        text(kServer, (p + " - file name").c_str(), log.fileName);
        text(kServer, (p + " - file where").c_str(), log.directory);
        integer(kServer, (p + " - how").c_str(), log.mode);
    }

private:
    SettingsStore& store_;
};

}  // namespace

const std::vector<SettingDef>& settingsTable() {
    return kTable;
}

bool isDecimalNumber(const std::string& text) {
    bool digit = false, point = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

Settings loadSettings(SettingsStore& store) {
    Settings s;
    Loader load(store);
    if (const auto port = store.findString(kServer, "port")) {
        s.port = port->empty() ? "21" : *port;
        if (port->empty())
            store.writeString(kServer, "Port", s.port);
    }
    load.text(kServer, "host", s.host);
    load.boolean(kServer, "save host", s.saveHost);
    load.boolean(kServer, "get IP", s.getIP);
    load.boolean(kTarnbyFtp, "check for update", s.checkForUpdate);
    load.boolean(kServer, "anti hammer", s.antiHammer);
    load.integer(kServer, "anti hammer-con in", s.antiHammerConIn, 1, 200);
    load.integer(kServer, "anti hammer-secs", s.antiHammerSecs, 1, 200);
    load.boolean(kServer, "minimize on load", s.minimizeOnLoad);
    load.boolean(kServer, "min on load", s.minOnLoad);
    load.boolean(kServer, "place on load", s.placeOnLoad);
    load.boolean(kServer, "start on load", s.startOnLoad);
    load.boolean(kServer, "enforce accounts", s.enforceAccounts);
    load.boolean(kServer, "passive mode", s.passiveMode);
    load.text(kServer, "Passive IP", s.passiveIP);
    load.integer(kServer, "passive mode big port", s.passiveBigPort, 1, 65535);
    load.integer(kServer, "passive mode small port", s.passiveSmallPort, 1, 65534);
    load.text(kServer, "bind", s.bind);
    load.boolean(kServer, "enable max upload", s.enableMaxUpload);

    // Not a decimal number (also when missing, as on the first start): reset to "0" and go on.
    const auto maxUpload = store.findString(kServer, "max upload");
    if (maxUpload && isDecimalNumber(*maxUpload)) {
        s.maxUpload = *maxUpload;
    } else {
        s.maxUpload = "0";
        store.writeString(kServer, "max upload", "0");
    }

    load.boolean(kServer, "IP Access", s.ipAccess);
    load.boolean(kServer, "IP Access - Allow", s.ipAccessAllow);
    load.boolean(kServer, "IP Access - Block", s.ipAccessBlock);
    load.log("Tarnby Log", s.simpleLog);
    load.log("Log", s.rawLog);
    load.boolean(kIrcAdvertising, "advertise", s.advertise);
    load.text(kIrcAdvertising, "time", s.advertiseTime);
    load.text(kIrcAdvertising, "server", s.advertiseServer);
    load.text(kIrcAdvertising, "channel", s.advertiseChannel);
    load.text(kIrcAdvertising, "nick", s.advertiseNick);
    load.boolean(kIrcAdmin, "connect", s.ircAdminConnect);
    load.text(kIrcAdmin, "server", s.ircAdminServer);
    load.text(kIrcAdmin, "channel", s.ircAdminChannel);
    load.text(kIrcAdmin, "nick", s.ircAdminNick);
    load.text(kTextAdvertising, "file", s.textAdFile);
    load.boolean(kTextAdvertising, "enable", s.textAdEnable);
    load.boolean(kServer, "max users", s.maxUsers);
    load.decimalText(kServer, "Max users allowed", s.maxUsersAllowed, 1, 2000);
    return s;
}

bool writeIpAccessMode(SettingsStore& store, bool allowAll) {
    const bool a = store.writeBool(kServer, "IP Access - Allow", allowAll);
    const bool b = store.writeBool(kServer, "IP Access - Block", !allowAll);
    return a && b;
}

std::string compactVersion() {
    return std::to_string(TARNBY_VERSION_MAJOR) + std::to_string(TARNBY_VERSION_MINOR) +
           std::to_string(TARNBY_VERSION_PATCH) + std::to_string(TARNBY_VERSION_TWEAK);
}

std::string dottedVersion() {
    return std::to_string(TARNBY_VERSION_MAJOR) + "." + std::to_string(TARNBY_VERSION_MINOR) + "." +
           std::to_string(TARNBY_VERSION_PATCH) + "." + std::to_string(TARNBY_VERSION_TWEAK);
}

}  // namespace config
