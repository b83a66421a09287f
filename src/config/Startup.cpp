/*
 * Runs start-up as one straight sequence of StartupHost calls and LiveSettings changes, returning
 * early only when the single-instance guard refuses or fails. Helpers in the anonymous namespace
 * clear read-only flags on the data files that get rewritten, replace a missing log directory with
 * the default one under the data directory, and choose between loading news and adding the welcome
 * item. Settings are loaded before the command-line overrides are applied, and both happen before
 * applySettings, so the host sees --port and --bind; the same values are copied into the result.
 */
#include "config/Startup.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "platform/DataFiles.h"

namespace config {

namespace {

namespace fs = std::filesystem;

// Files the program rewrites: a read-only flag left by a copy must not make every write fail.
void makeWritable(const std::string& dir) {
    const platform::DataFiles files = platform::DataFiles::inDirectory(dir);
    for (const std::string& path : {files.users, files.groups, files.bans, files.stats}) {
        struct stat st;
        // Adds only the owner write bit and keeps the other permission bits; files that are
        // missing and entries that are not regular files are left alone.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
            ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
    }
}

void ensureLogDirectory(const StartupContext& c, StartupHost& host, logging::ActivityLog::Kind kind,
                        const logging::LogSettings& log) {
    std::error_code ec;
    // A configured directory that exists is kept; an empty or missing one is replaced by the logs
    // directory, which is created if needed and stored in the setting for that log kind.
    if (!log.directory.empty() && fs::is_directory(log.directory, ec))
        return;
    const std::string dir = platform::DataFiles::inDirectory(c.dataDirectory).logs;
    fs::create_directories(dir, ec);
    const bool simple = kind == logging::ActivityLog::Kind::Simple;
    c.settings.set(simple ? setting::SimpleLogDir : setting::RawLogDir, dir);
    host.setLogDirectory(kind, dir);
}

void loadNews(const StartupContext& c, StartupHost& host) {
    // If FirstRun is already set, saved news is loaded. Otherwise only the welcome item is added
    // and the flag is set, so the next start loads instead.
    if (c.settings.get<bool>(setting::FirstRun)) {
        c.news.load();
    } else {
        c.news.addWelcomeItem();
        c.settings.set(setting::FirstRun, true);
    }
    host.showNews();
}

}  // namespace

StartupResult runStartup(const StartupContext& c, StartupHost& host) {
    StartupResult result;
    host.setLoading(true);
    host.startStatusTimer();

    // With "multi" no instance lock is taken and result.instance stays empty; the data directory
    // is only created, and errors are ignored.
    if (!c.commandLine.multi()) {
        std::string error;
        switch (platform::SingleInstance::acquire(c.dataDirectory, result.instance, &error)) {
            case platform::SingleInstance::Result::Acquired:
                break;
            case platform::SingleInstance::Result::AlreadyRunning:
                host.showMessage(kAlreadyRunning);
                result.outcome = StartupResult::Outcome::AlreadyRunning;
                return result;
            case platform::SingleInstance::Result::Failed:
                host.showMessage(error);
                result.outcome = StartupResult::Outcome::Failed;
                result.error = error;
                return result;
        }
    } else {
        std::error_code ec;
        fs::create_directories(c.dataDirectory, ec);
    }

    makeWritable(c.dataDirectory);
    host.setCaption(kCaption);
    c.settings.set(setting::Version, compactVersion());
    const std::string icon = c.dataDirectory + "/images/offline.ico";
    if (std::error_code ec; fs::exists(icon, ec))
        host.setTrayIcon(icon);

    c.settings.load();
    if (c.commandLine.port)
        c.settings.setForThisRun(setting::Port, std::to_string(*c.commandLine.port));
    if (c.commandLine.bind)
        c.settings.setForThisRun(setting::Bind, *c.commandLine.bind);
    const Settings& s = c.settings.values();
    host.applySettings(s);

    host.resetAddressList();
    host.armDeferredStartup(1000);
    ensureLogDirectory(c, host, logging::ActivityLog::Kind::Simple, s.simpleLog);
    ensureLogDirectory(c, host, logging::ActivityLog::Kind::Raw, s.rawLog);
    loadNews(c, host);
    host.restoreRunAtStart();
    host.loadGroups();

    const CommandLine& args = c.commandLine;
    // Each condition arms the minimize timer on its own, with the same 1000 ms delay.
    if (args.hasWord("windows") && s.minimizeOnLoad)
        host.armMinimizeTimer(1000);
    if (args.hasWord("minimize"))
        host.armMinimizeTimer(1000);
    if (args.hasWord("version"))
        host.setCaption(kCaption + dottedVersion());

    if (s.ircAdminConnect)
        host.connectIrcAdmin(s.ircAdminNick, s.ircAdminServer);
    host.loadBans();
    host.loadAdmins();
    // An empty account table opens the setup wizard a second later; the default
    // StartupHost::loadAccounts returns 1, so a host that does not override it never arms the
    // wizard.
    if (host.loadAccounts() == 0)
        host.armSetupWizard(1000);
    host.loadIpAccess();
    c.statTree.load();
    host.showStatTree();
    if (s.placeOnLoad)
        host.enablePlacement();
    if (s.minOnLoad)
        host.armMinimizeTimer(1000);
    host.setLoading(false);
    result.settings = s;
    result.outcome = StartupResult::Outcome::Started;
    return result;
}

}  // namespace config
