// The start-up sequence, in its fixed order: single-instance guard, file flags, version, settings,
// log directories, news items, arguments, IRC, tables, statistics tree. The parts that belong to
// the window or to other components are calls on StartupHost, which the owner implements (the
// GUI with widgets, headless mode with log lines, tests with a recorder).
#pragma once

#include <memory>
#include <string>

#include "config/CommandLine.h"
#include "config/LiveSettings.h"
#include "config/NewsList.h"
#include "config/Settings.h"
#include "config/StatTree.h"
#include "platform/SingleInstance.h"

namespace config {

inline constexpr const char* kAlreadyRunning = "This program is already running.";
inline constexpr const char* kCaption = "Tarnby FTP Server ";

// Each call is one step of start-up; the defaults do nothing.
class StartupHost {
public:
    virtual ~StartupHost() = default;
    virtual void setLoading(bool /*loading*/) {}
    // The status tick: first after 100 ms, then every second; also records the start time.
    virtual void startStatusTimer() {}
    virtual void showMessage(const std::string& /*text*/) {}
    virtual void setCaption(const std::string& /*caption*/) {}
    virtual void setTrayIcon(const std::string& /*path*/) {}
    // The loaded values reach their fields and components (change rules run where a field
    // changes). --port and --bind are in them for this run.
    virtual void applySettings(const Settings& /*settings*/) {}
    // Empties the address list, shows "0.0.0.0", arms the deferred start-up.
    virtual void resetAddressList() {}
    virtual void armDeferredStartup(int /*delayMs*/) {}
    // A log directory was replaced by the default one, which is stored (the field shows it).
    virtual void setLogDirectory(logging::ActivityLog::Kind /*log*/, const std::string& /*dir*/) {}
    virtual void showNews() {}
    // When the run-at-start entry exists, check "Load with windows" (which rewrites it).
    virtual void restoreRunAtStart() {}
    virtual void loadGroups() {}
    virtual void armMinimizeTimer(int /*delayMs*/) {}
    virtual void connectIrcAdmin(const std::string& /*nick*/, const std::string& /*server*/) {}
    virtual void loadBans() {}
    virtual void loadAdmins() {}
    // Returns the number of accounts loaded.
    virtual size_t loadAccounts() { return 1; }
    virtual void armSetupWizard(int /*delayMs*/) {}
    virtual void loadIpAccess() {}
    virtual void showStatTree() {}
    virtual void enablePlacement() {}
};

struct StartupContext {
    std::string dataDirectory;
    LiveSettings& settings;
    const CommandLine& commandLine;
    NewsList& news;
    StatTree& statTree;
};

struct StartupResult {
    enum class Outcome { Started, AlreadyRunning, Failed };
    Outcome outcome = Outcome::Failed;
    std::string error;  // Failed: why
    Settings settings;  // as applied (with --port and --bind in place of the stored ones)
    // Held for the whole run; empty with "multi".
    std::unique_ptr<platform::SingleInstance> instance;
};

// AlreadyRunning: the message was shown and no file was touched; the caller ends the program.
StartupResult runStartup(const StartupContext& context, StartupHost& host);

}  // namespace config
