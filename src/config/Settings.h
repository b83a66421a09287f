// Every setting the owner keeps, described once in TARNBY_SETTINGS: its section and name in the
// settings store, its kind, its default, what a stored value must be, and where the program
// keeps it while running. Loading, storing and checking all go through that table; the window
// lists its controls by the rows' ids (setting::Port). Settings holds the values kept in
// memory; LiveSettings (config/LiveSettings.h) is the one writer at run time. Pure data and
// functions over a SettingsStore; loop thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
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

// Every stored setting, one row each, in the order the values are loaded at start:
//   id       the name code and the window use: setting::Port
//   section  and name as written (reads match names without regard to case)
//   kind     Boolean (stored 1 or 0), Integer (32-bit decimal), Text, List (a count value
//            plus name0 ... name(count-1))
//   default  as it would be stored; a List's lines are joined by '\n'
//   kept     KEPT(member of Settings), or STORED when the value is read from the store where
//            it is used (values other writers change, and those written only)
//   rule     what a stored value must be: ANY; RANGE(lo, hi) clamps an integer; a text rule
//            (NOT_EMPTY, DECIMAL, COLOUR, POSITIVE) reads a failing value as the default. With
//            FIX the corrected value is written back at load, with FIX_MISSING a missing one
//            too.
// Adding a setting is one row here (and its member in Settings when it is KEPT).
// clang-format off
#define TARNBY_SETTINGS(X)                                                                               \
    X(Port,              kServer,          "Port",                    Text,    "21",      KEPT(port),                FIX(NOT_EMPTY))   \
    X(Host,              kServer,          "Host",                    Text,    "",        KEPT(host),                ANY)              \
    X(SaveHost,          kServer,          "save host",               Boolean, "0",       KEPT(saveHost),            ANY)              \
    X(GetIP,             kServer,          "get IP",                  Boolean, "0",       KEPT(getIP),               ANY)              \
    X(CheckForUpdate,    kTarnbyFtp,       "check for update",        Boolean, "0",       KEPT(checkForUpdate),      ANY)              \
    X(AntiHammer,        kServer,          "anti hammer",             Boolean, "0",       KEPT(antiHammer),          ANY)              \
    X(AntiHammerConIn,   kServer,          "anti hammer-con in",      Integer, "5",       KEPT(antiHammerConIn),     FIX(RANGE(1, 200))) \
    X(AntiHammerSecs,    kServer,          "anti hammer-secs",        Integer, "30",      KEPT(antiHammerSecs),      FIX(RANGE(1, 200))) \
    X(MinimizeOnLoad,    kServer,          "minimize on load",        Boolean, "0",       KEPT(minimizeOnLoad),      ANY)              \
    X(MinOnLoad,         kServer,          "min on load",             Boolean, "0",       KEPT(minOnLoad),           ANY)              \
    X(PlaceOnLoad,       kServer,          "place on load",           Boolean, "1",       KEPT(placeOnLoad),         ANY)              \
    X(StartOnLoad,       kServer,          "start on load",           Boolean, "0",       KEPT(startOnLoad),         ANY)              \
    X(EnforceAccounts,   kServer,          "enforce accounts",        Boolean, "1",       KEPT(enforceAccounts),     ANY)              \
    X(PassiveMode,       kServer,          "passive mode",            Boolean, "0",       KEPT(passiveMode),         ANY)              \
    X(PassiveIP,         kServer,          "Passive IP",              Text,    "",        KEPT(passiveIP),           ANY)              \
    X(PassiveBigPort,    kServer,          "passive mode big port",   Integer, "65535",   KEPT(passiveBigPort),      FIX(RANGE(1, 65535))) \
    X(PassiveSmallPort,  kServer,          "passive mode small port", Integer, "1024",    KEPT(passiveSmallPort),    FIX(RANGE(1, 65534))) \
    X(Bind,              kServer,          "bind",                    Text,    "",        KEPT(bind),                ANY)              \
    X(EnableMaxUpload,   kServer,          "enable max upload",       Boolean, "0",       KEPT(enableMaxUpload),     ANY)              \
    X(MaxUpload,         kServer,          "max upload",              Text,    "0",       KEPT(maxUpload),           FIX_MISSING(DECIMAL)) \
    X(IpAccess,          kServer,          "IP Access",               Boolean, "0",       KEPT(ipAccess),            ANY)              \
    X(IpAccessAllow,     kServer,          "IP Access - Allow",       Boolean, "1",       KEPT(ipAccessAllow),       ANY)              \
    X(IpAccessBlock,     kServer,          "IP Access - Block",       Boolean, "0",       KEPT(ipAccessBlock),       ANY)              \
    X(SimpleLogScreen,   kServer,          "Tarnby Log - screen",     Boolean, "1",       KEPT(simpleLog.toScreen),  ANY)              \
    X(SimpleLogFile,     kServer,          "Tarnby Log - file",       Boolean, "1",       KEPT(simpleLog.toFile),    ANY)              \
    X(SimpleLogFileName, kServer,          "Tarnby Log - file name",  Text,    "Tarnby.log", KEPT(simpleLog.fileName), ANY)            \
    X(SimpleLogDir,      kServer,          "Tarnby Log - file where", Text,    "",        KEPT(simpleLog.directory), ANY)              \
    X(SimpleLogMode,     kServer,          "Tarnby Log - how",        Integer, "0",       KEPT(simpleLog.mode),      ANY)              \
    X(RawLogScreen,      kServer,          "Log - screen",            Boolean, "1",       KEPT(rawLog.toScreen),     ANY)              \
    X(RawLogFile,        kServer,          "Log - file",              Boolean, "1",       KEPT(rawLog.toFile),       ANY)              \
    X(RawLogFileName,    kServer,          "Log - file name",         Text,    "FTP.log", KEPT(rawLog.fileName),     ANY)              \
    X(RawLogDir,         kServer,          "Log - file where",        Text,    "",        KEPT(rawLog.directory),    ANY)              \
    X(RawLogMode,        kServer,          "Log - how",               Integer, "0",       KEPT(rawLog.mode),         ANY)              \
    X(Advertise,         kIrcAdvertising,  "advertise",               Boolean, "0",       KEPT(advertise),           ANY)              \
    X(AdvertiseTime,     kIrcAdvertising,  "time",                    Text,    "60",      KEPT(advertiseTime),       ANY)              \
    X(AdvertiseServer,   kIrcAdvertising,  "server",                  Text,    "",        KEPT(advertiseServer),     ANY)              \
    X(AdvertiseChannel,  kIrcAdvertising,  "channel",                 Text,    "",        KEPT(advertiseChannel),    ANY)              \
    X(AdvertiseNick,     kIrcAdvertising,  "nick",                    Text,    "",        KEPT(advertiseNick),       ANY)              \
    X(AdvertiseConnect,  kIrcAdvertising,  "connect",                 Boolean, "0",       KEPT(advertiseConnect),    ANY)              \
    X(IrcAdminConnect,   kIrcAdmin,        "connect",                 Boolean, "0",       KEPT(ircAdminConnect),     ANY)              \
    X(IrcAdminServer,    kIrcAdmin,        "server",                  Text,    "",        KEPT(ircAdminServer),      ANY)              \
    X(IrcAdminChannel,   kIrcAdmin,        "channel",                 Text,    "",        KEPT(ircAdminChannel),     ANY)              \
    X(IrcAdminNick,      kIrcAdmin,        "Nick",                    Text,    "",        KEPT(ircAdminNick),        ANY)              \
    X(TextAdFile,        kTextAdvertising, "file",                    Text,    "",        KEPT(textAdFile),          ANY)              \
    X(TextAdEnable,      kTextAdvertising, "enable",                  Boolean, "0",       KEPT(textAdEnable),        ANY)              \
    X(MaxUsers,          kServer,          "max users",               Boolean, "0",       KEPT(maxUsers),            ANY)              \
    X(MaxUsersAllowed,   kServer,          "Max users allowed",       Integer, "1",       KEPT(maxUsersAllowed),     FIX(RANGE(1, 2000))) \
    X(Welcome,           kServer,          "welcome",                 List,    "Welcome to my FTP server", KEPT(welcome), ANY)       \
    X(TextAdTemplate,    kTextAdvertising, "template",                List,    "%status%\n%usersonline%\n%maxusers%\n%tnbyuptime%", KEPT(textAdTemplate), ANY) \
    X(AdChannels,        kIrcAdvertising,  "adchannels",              List,    "",        KEPT(adChannels),          ANY)              \
    X(AdTemplate,        kIrcAdvertising,  "adtemplate",              List,    "",        KEPT(adTemplate),          ANY)              \
    X(AdAccount,         kIrcAdvertising,  "adaccount",               Text,    "",        KEPT(adAccount),           ANY)              \
    X(PopupColor1,       kTarnbyFtp,       "popup color 1",           Text,    "#99ccff", KEPT(popup.color1),        COLOUR)           \
    X(PopupColor2,       kTarnbyFtp,       "popup color 2",           Text,    "#ffffff", KEPT(popup.color2),        COLOUR)           \
    X(PopupSeconds,      kTarnbyFtp,       "popup seconds",           Integer, "10",      KEPT(popup.seconds),       POSITIVE)         \
    X(PopupCascade,      kTarnbyFtp,       "popup cascade",           Boolean, "1",       KEPT(popup.cascade),       ANY)              \
    X(Version,           kTarnbyFtp,       "version",                 Text,    "",        STORED,                    ANY)              \
    X(FirstRun,          kTarnbyFtp,       "first_run",               Boolean, "0",       STORED,                    ANY)              \
    X(OnlineVersion,     kTarnbyFtp,       "online version",          Text,    "",        STORED,                    ANY)              \
    X(Location,          kTarnbyFtp,       "location",                Text,    "",        STORED,                    ANY)              \
    X(Column1,           kTarnbyFtp,       "Column 1",                Text,    "",        STORED,                    ANY)              \
    X(Column2,           kTarnbyFtp,       "Column 2",                Text,    "",        STORED,                    ANY)              \
    X(Column3,           kTarnbyFtp,       "Column 3",                Text,    "",        STORED,                    ANY)              \
    X(Placement,         kTarnbyFtp,       "placement",               Text,    "",        STORED,                    ANY)              \
    X(Toolbar,           kTarnbyFtp,       "toolbar",                 Text,    "",        STORED,                    ANY)              \
    X(ToolbarButtons,    kTarnbyFtp,       "toolbar buttons",         Text,    "toggle",  STORED,                    ANY)              \
    X(IpEchoUrl,         kTarnbyFtp,       "ip echo url",             Text,    "https://api.ipify.org/", STORED,     ANY)              \
    X(UpdateUrl,         kTarnbyFtp,       "update url",              Text,    "https://tarnby-ftp.example.org/tnby.dat", STORED, ANY)
// clang-format on

namespace setting {
enum class Id : uint8_t {
#define TARNBY_SETTING_ID(id, ...) id,
    TARNBY_SETTINGS(TARNBY_SETTING_ID)
#undef TARNBY_SETTING_ID
};
using enum Id;
#define TARNBY_SETTING_ONE(...) +1
inline constexpr size_t kCount = 0 TARNBY_SETTINGS(TARNBY_SETTING_ONE);
#undef TARNBY_SETTING_ONE
}  // namespace setting

enum class SettingKind : uint8_t { Boolean, Integer, Text, List };

// A value of any kind; the alternative is the row's kind.
using SettingValue = std::variant<bool, int32_t, std::string, std::vector<std::string>>;

// The pop-up's look: colours "#rrggbb", seconds shown, cascading.
struct PopupAppearance {
    PopupAppearance();  // the rows' defaults
    PopupAppearance(std::string color1, std::string color2, int seconds, bool cascade);

    std::string color1;
    std::string color2;
    int seconds;
    bool cascade;
};

// The values the program keeps in memory (the KEPT rows). A new Settings holds every row's
// default.
struct Settings {
    Settings();

    std::string port;
    std::string host;
    bool saveHost;
    bool getIP;
    bool checkForUpdate;
    bool antiHammer;
    int antiHammerConIn;
    int antiHammerSecs;
    bool minimizeOnLoad;  // with the "windows" argument
    bool minOnLoad;
    bool placeOnLoad;
    bool startOnLoad;
    bool enforceAccounts;
    bool passiveMode;
    std::string passiveIP;
    int passiveBigPort;  // the range's last port
    int passiveSmallPort;
    std::string bind;
    bool enableMaxUpload;
    std::string maxUpload;  // KB/s as a decimal number ("12", "0.5")
    bool ipAccess;
    bool ipAccessAllow;
    bool ipAccessBlock;
    logging::LogSettings simpleLog;
    logging::LogSettings rawLog;
    bool advertise;
    std::string advertiseTime;
    std::string advertiseServer;
    std::string advertiseChannel;
    std::string advertiseNick;
    bool advertiseConnect;  // connect the advertising bot at start (a headless server advertises)
    bool ircAdminConnect;
    std::string ircAdminServer;
    std::string ircAdminChannel;
    std::string ircAdminNick;
    std::string textAdFile;
    bool textAdEnable;
    bool maxUsers;        // "Max users connected at once:"
    int maxUsersAllowed;  // the user limit while maxUsers is on
    std::vector<std::string> welcome;
    std::vector<std::string> textAdTemplate;
    std::vector<std::string> adChannels;
    std::vector<std::string> adTemplate;
    std::string adAccount;  // empty: no account chosen
    PopupAppearance popup;
};

// What a stored value must be. An integer outside [min, max] is clamped; a text `accepts`
// refuses reads as the default. `fix`: the corrected value is written back at load.
struct SettingRule {
    enum class Fix : uint8_t { Keep, Store, StoreMissing };
    int32_t min = INT32_MIN;
    int32_t max = INT32_MAX;
    bool (*accepts)(std::string_view text) = nullptr;
    Fix fix = Fix::Keep;
};

struct SettingDef {
    setting::Id id;
    const char* section;
    const char* name;
    SettingKind kind;
    const char* defaultText;
    SettingRule rule;
    // Where the value is kept; both null for a STORED row.
    SettingValue (*get)(const Settings& settings);
    void (*put)(Settings& settings, SettingValue value);

    bool kept() const { return get != nullptr; }
};

std::span<const SettingDef> settingsTable();
const SettingDef& settingDef(setting::Id id);
SettingValue defaultValue(setting::Id id);

// The value as the row takes it: of the row's kind, clamped into its range, accepted by its
// rule and without a line break (CR, LF or NUL); nothing otherwise.
std::optional<SettingValue> checkedValue(setting::Id id, SettingValue value);

// The stored value as the row reads it: its default when nothing is stored, the value is of
// the wrong kind or its rule refuses it; an integer is clamped into range.
SettingValue readSetting(const SettingsStore& store, setting::Id id);
// Stores a value of the row's kind (false, and nothing written, for another kind).
bool writeSetting(SettingsStore& store, setting::Id id, const SettingValue& value);

// Reads every KEPT row into a new Settings. A value that is missing or of the wrong kind keeps
// the default and writes nothing; a value the row corrects (out of range, an empty port, a
// "max upload" that is not a decimal number, including a missing one) is written back
// corrected, as the window would on showing it.
Settings loadSettings(SettingsStore& store);

// "max upload": digits with at most one decimal point ("12", "0.5", "3.").
bool isDecimalNumber(std::string_view text);

// The status display's connections text: "n / max" while the user limit is on, else
// "n / unlimited".
std::string connectionsText(size_t sessions, const Settings& settings);

// The program's version: four decimal fields without separator ("1000") or joined by ".".
std::string compactVersion();
std::string dottedVersion();

}  // namespace config
