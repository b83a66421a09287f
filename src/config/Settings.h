// The owner's stored settings: the table of every stored value (section, name, kind, range,
// window default), the values as the window fields hold them, and loadSettings, which fills
// them from the store once at start. Other components get their values from Settings through
// the owner.
#pragma once

#include <string>
#include <vector>

#include "config/SettingsStore.h"
#include "logging/ActivityLog.h"

namespace config {

// Section names of the store.
inline constexpr const char* kServer = "Server";
inline constexpr const char* kTarnbyFtp = "Tarnby FTP";
inline constexpr const char* kIrcAdmin = "IRC Admin";
inline constexpr const char* kIrcAdvertising = "IRC advertising";
inline constexpr const char* kTextAdvertising = "Text Advertising";

enum class SettingKind { Integer, Boolean, String };

struct SettingDef {
    int row;  // 1..51; row 51 has three names
    const char* section;
    const char* name;  // as read (names match without case, so "Port" is "port")
    SettingKind kind;
    int min, max;               // integer ranges (also for decimal strings); 0, 0 when unbounded
    const char* windowDefault;  // nullptr: the field has none
};

// Every stored value, in the order loadSettings reads them, then the rest.
const std::vector<SettingDef>& settingsTable();

// The window fields that loadSettings fills (rows 1-46).
struct Settings {
    std::string port = "21";
    std::string host;
    bool saveHost = false;
    bool getIP = false;
    bool checkForUpdate = false;
    bool antiHammer = false;
    int antiHammerConIn = 5;
    int antiHammerSecs = 30;
    bool minimizeOnLoad = false;  // with the "windows" argument
    bool minOnLoad = false;
    bool placeOnLoad = true;
    bool startOnLoad = false;
    bool enforceAccounts = true;
    bool passiveMode = false;
    std::string passiveIP;
    int passiveBigPort = 65535;
    int passiveSmallPort = 1024;
    std::string bind;
    bool enableMaxUpload = false;
    std::string maxUpload = "0";
    bool ipAccess = false;
    bool ipAccessAllow = true;
    bool ipAccessBlock = false;
    logging::LogSettings simpleLog{true, true, "Tarnby.log", "", 0};
    logging::LogSettings rawLog{true, true, "FTP.log", "", 0};
    bool advertise = false;
    std::string advertiseTime = "60";
    std::string advertiseServer;
    std::string advertiseChannel;
    std::string advertiseNick;
    bool ircAdminConnect = false;
    std::string ircAdminServer;
    std::string ircAdminChannel;
    std::string ircAdminNick;
    std::string textAdFile;
    bool textAdEnable = false;
    bool maxUsers = false;    // "Max users connected at once:"
    int maxUsersAllowed = 1;  // 1..2000
};

// Values held only while the program runs.
struct RunTimeValues {
    std::string ip;  // "IP": the host to publish when "save host" is set
    int bind = 0;    // "Bind": index of the chosen address list entry
};

// Reads rows 1-46. A value that is missing or of the wrong kind leaves the field at its window
// default and writes nothing. A stored value that had to be corrected (out of range, empty
// port, "max upload" that is not a decimal number, including a missing one) is written back
// corrected, as the window would on showing it.
Settings loadSettings(SettingsStore& store);

// "max upload": digits with at most one decimal point ("12", "0.5", "3.").
bool isDecimalNumber(const std::string& text);

// Writes the server-wide IP access mode as a pair, so exactly one of the two is ever true.
bool writeIpAccessMode(SettingsStore& store, bool allowAll);

// The program's version: four decimal fields without separator ("1000") or joined by ".".
std::string compactVersion();
std::string dottedVersion();

}  // namespace config
