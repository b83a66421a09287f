/*
 * Builds every component in the header's declaration order, then wires their callbacks to the
 * Desktop, the logs and one another. start hands the start-up sequence to config::runStartup with
 * this object as its host; that sequence calls the private steps, which load tables and arm
 * one-shot timers. Two repeating one-second timers follow. The status timer refreshes connections
 * and the online details; the policy timer ticks the policy, flushes due counters and re-reads
 * changed files. The destructor cancels every timer, stops the listener and flushes what is
 * pending.
 */
#include "app/Owner.h"

#include <algorithm>

#include "platform/TimeText.h"
#include "policy/SessionCloser.h"

namespace app {

namespace {

// The first status tick comes 100 ms after startStatusTimer runs. After that, the status timer and
// the policy timer each repeat every kTickMs.
constexpr int kStatusFirstTickMs = 100;
constexpr int kTickMs = 1000;

}  // namespace

Owner::Owner(platform::EventLoop& loop, Desktop& desktop, OwnerOptions options)
    : loop_(loop),
      desktop_(desktop),
      options_(std::move(options)),
      clock_(options_.clock ? *options_.clock : platform::systemClock()),
      files_(platform::DataFiles::inDirectory(options_.dataDirectory)),
      users_(files_.users, accounts::AccountStoreOptions{.clock = &clock_}),
      settings_(options_.storePath),
      logs_(clock_),
      stats_(options_.dataDirectory, clock_),
      statTree_(options_.dataDirectory, clock_),
      news_(options_.dataDirectory, clock_),
      bans_(files_.bans, clock_),
      ipAccess_(files_.ipAccess),
      hammer_(bans_, clock_),
      notifier_(loop, notifierSetup()),
      policy_(policy::PolicyDeps{accounts_, users_, online_, idle_, bans_, ipAccess_, hammer_,
                                 stats_, statTree_, news_, logs_, clock_, settings_.values(),
                                 options_.dataDirectory},
              *this),
      server_(loop),
      usersOnline_(server_, online_, bans_, statTree_, clock_),
      lifecycle_(server_, settings_, news_, logs_, desktop_, clock_),
      pacing_(loop, server_, online_, clock_,
              [this] {
                  // Read at each call, so a change to the speed-cap settings reaches pacing
                  // without rewiring.
                  return SpeedCap{lifecycle_.speedCapEnabled(), lifecycle_.speedCapKBps()};
              }),
      textAdvertising_(loop, settings_, services_, desktop_, [this] { return statusValues(); }),
      onlineChecks_(loop, settings_, lifecycle_, news_, desktop_),
      accountAdmin_(accounts_, groups_, admins_, users_, files_, desktop_),
      ircBots_(IrcBotsDeps{loop, desktop_, clock_, settings_, logs_, stats_, admins_, accounts_,
                           users_, online_, server_, lifecycle_, services_}),
      autostart_(options_.autostartPath),
      bansWatch_(bans_.path()),
      groupsWatch_(files_.groups),
      adminsWatch_(files_.admins) {
    // Runs after every member exists, because the callbacks it installs capture this and call
    // across components.
    wireComponents();
}

Owner::~Owner() {
    // Timers are cancelled first, so none fires during destruction. Listening then stops before
    // the final flush.
    loop_.cancelTimer(statusTimer_);
    loop_.cancelTimer(policyTimer_);
    // Holds the id of every one-shot ever armed, including those that already fired.
    for (auto id : oneShots_)
        loop_.cancelTimer(id);
    server_.StopListening();
    flushData();
}

void Owner::flushData() {
    // Final and Now write whatever is pending at once, unlike the Due flushes of tick.
    users_.flushCounters(accounts::AccountStore::Flush::Final);
    stats_.flush(config::Stats::Flush::Now);
    statTree_.flush(config::StatTree::Flush::Now);
}

void Owner::wireComponents() {
    // Errors from the store, statistics, bans and news go to a desktop message. Errors from
    // users.dat go to the simple log instead.
    const auto report = [this](const std::string& text) { desktop_.message(text); };
    settings_.store().onError = report;
    settings_.onChanged = [this](config::setting::Id id) { applySetting(id); };
    stats_.onError = report;
    users_.onError = [this](const std::string& text) { logs_.logSimple(text); };
    // A saved account starts its sessions' idle time and ratio columns afresh.
    accountAdmin_.OnAccountSaved = [this](const std::string& name) {
        idle_.removeAccount(online_, name);
        // Only rows of the saved account change. For example, with three sessions of which two use
        // that account, both of those rows get "0" in both ratio columns and one rowChanged each.
        for (size_t i = 0; i < online_.size(); ++i) {
            policy::OnlineRow& row = online_.at(i);
            if (row.account != name)
                continue;
            row.ratioUploads = "0";
            row.ratioCredit = "0";
            online_.rowChanged(row.session);
        }
    };
    statTree_.onError = report;
    news_.onError = report;
    news_.onChanged = [this] { desktop_.tableChanged(Table::News); };
    news_.onFlashingChanged = [this](bool on) { desktop_.flash(on); };
    statTree_.onChanged = [this] { desktop_.tableChanged(Table::StatTree); };
    services_.OnChanged = [this] { desktop_.tableChanged(Table::Services); };
    logs_.onNotice = report;
    logs_.simple().onViewAppend = [this](const std::string& line) {
        desktop_.logLine(logging::ActivityLog::Kind::Simple, line);
    };
    logs_.raw().onViewAppend = [this](const std::string& line) {
        desktop_.logLine(logging::ActivityLog::Kind::Raw, line);
    };

    bans_.RecordLastBan = [this](const std::string& text) { statTree_.recordLastBan(text); };
    bans_.CloseSessions = [this](const std::string& text) {
        policy::closeSessionsMatching(server_, text);
    };
    bans_.OnWriteError = report;
    bans_.OnChanged = [this] { desktop_.tableChanged(Table::Bans); };
    ipAccess_.WriteMode = [this](bool allowAll) {
        // The result is returned, so the IP access table learns whether the mode setting was
        // stored.
        return config::setIpAccessMode(settings_, allowAll);
    };
    ipAccess_.OnWriteError = report;
    ipAccess_.OnChanged = [this] { desktop_.tableChanged(Table::IpAccess); };
    hammer_.OnChanged = [this] { desktop_.tableChanged(Table::Hammer); };
    // The kind of change and the row index are ignored; the whole Online table is redrawn.
    online_.OnChanged = [this](policy::OnlineTable::Change, size_t) {
        desktop_.tableChanged(Table::Online);
    };

    idle_.OnChanged = [this] { desktop_.tableChanged(Table::Idle); };
    wireUsersOnline();
    policy_.install(server_);
    pacing_.install();
    lifecycle_.install();
}

// Called from the initializer list, before wireComponents. The lambdas read users_ only when the
// notifier calls them.
notify::NotifierSetup Owner::notifierSetup() {
    notify::NotifierSetup setup;
    setup.settingsPath = files_.settings;
    setup.users = [this]() -> const platform::IniFile& { return users_.get(); };
    setup.popup = [this](const std::string& title, const std::string& text) {
        desktop_.showPopUp(title, text);
    };
    setup.rawLog = [this](const std::string& line) { logs_.logRaw(line); };
    return setup;
}

void Owner::wireUsersOnline() {
    spies_.OnChanged = [this](size_t index, admin::SpyWindows::Change change) {
        const admin::SpyWindow& window = spies_.at(index);
        // A null watched means the window closed itself. Only Opened and Line reach the desktop,
        // and Line sends the transcript's last line.
        if (!window.watched)
            return;  // closed by the window itself
        if (change == admin::SpyWindows::Change::Opened)
            desktop_.openSpyWindow(*window.watched);
        else if (change == admin::SpyWindows::Change::Line)
            desktop_.appendSpyLine(*window.watched, window.transcript.back());
    };
}

// ---- What the session policy reports and asks ----

void Owner::notifyEvent(const std::string& event, const std::string& user,
                        const std::string& address, const std::string& path) {
    notifier_.notifyEvent(event, user, address, path);
}

bool Owner::isSpyOpen(engine::SessionIdType session) const {
    return spies_.isOpen(session);
}

bool Owner::anySpyOpen() const {
    return spies_.anyOpen();
}

// Called before the login's online row exists: the typed name is the account's.
void Owner::openSpy(engine::TFtpCtrlSocket& client) {
    spies_.open(client.SessionId, client.UserName);
}

void Owner::spyLine(engine::SessionIdType session, const std::string& line) {
    spies_.appendLine(session, line);
}

void Owner::sessionsChanged() {
    lifecycle_.refreshConnections();
}

config::StartupResult::Outcome Owner::start() {
    config::StartupContext context{options_.dataDirectory, settings_, options_.commandLine, news_,
                                   statTree_};
    // The single-instance guard is kept for the owner's life. Only a Started outcome connects the
    // advertising bot and arms the policy timer.
    config::StartupResult result = config::runStartup(context, *this);
    instance_ = std::move(result.instance);
    if (result.outcome == config::StartupResult::Outcome::Started) {
        if (settings().advertiseConnect)
            ircBots_.connectAdvertiser();
        policyTimer_ = loop_.addTimer(
            kTickMs, [this] { tick(); }, true);
    }
    return result.outcome;
}

// ---- Start-up steps ----

void Owner::startStatusTimer() {
    // Location is set only when it differs from the data directory, so an unchanged value is not
    // written again.
    oneShot(kStatusFirstTickMs, [this] {
        // Where the program's files are, for tools that look for them.
        if (std::get<std::string>(settings_.get(config::setting::Location)) !=
            options_.dataDirectory)
            settings_.set(config::setting::Location, options_.dataDirectory);
        // The first tick runs directly. statusTimer_ is not in oneShots_, so the destructor
        // cancels it on its own.
        statusTick();
        statusTimer_ = loop_.addTimer(
            kTickMs, [this] { statusTick(); }, true);
    });
}

void Owner::applySettings(const config::Settings& loaded) {
    logs_.simple().setSettings(loaded.simpleLog);
    logs_.raw().setSettings(loaded.rawLog);
    lifecycle_.applySettings();
    ircBots_.settingsLoaded();
    ipAccess_.setEnabled(loaded.ipAccess);
    applyAntiHammer();
    // This only switches text advertising on; a loaded false leaves it as it was.
    if (loaded.textAdEnable)
        textAdvertising_.setEnabled(true);
}

publish::StatusValues Owner::statusValues() {
    const ServerStatus& status = lifecycle_.status();
    const config::Settings& s = settings();
    publish::StatusValues v;
    v.online = status.online;
    // Measured on the monotonic clock. For example, online since 5000 ms with the clock now at
    // 65000 ms gives 60000 ms; offline gives 0.
    v.serverUptimeMs = status.online ? clock_.monotonicMs() - status.onlineSinceMs : 0;
    v.host = status.host;
    v.port = server_.Port;
    v.totalSpeed = pacing_.totalSpeed();
    v.sessions = server_.SessionCount();
    // 0 when the user limit is off, whatever the allowed count is.
    v.maxUsers = s.maxUsers ? s.maxUsersAllowed : 0;
    v.osUptimeMs = publish::osUptimeMs();
    v.time = platform::timeText(clock_.wallTime());
    return v;
}

void Owner::applySetting(config::setting::Id id) {
    using namespace config::setting;
    const config::Settings& s = settings_.values();
    // Only log, IP access and anti-hammer ids are applied here. Every id, matched or not, then
    // goes to the lifecycle and the IRC bots.
    switch (id) {
        case SimpleLogScreen:
        case SimpleLogFile:
        case SimpleLogFileName:
        case SimpleLogDir:
        case SimpleLogMode:
            logs_.simple().setSettings(s.simpleLog);
            break;
        case RawLogScreen:
        case RawLogFile:
        case RawLogFileName:
        case RawLogDir:
        case RawLogMode:
            logs_.raw().setSettings(s.rawLog);
            break;
        case IpAccess:
            ipAccess_.setEnabled(s.ipAccess);
            break;
        case AntiHammer:
        case AntiHammerConIn:
        case AntiHammerSecs:
            applyAntiHammer();
            break;
        default:
            break;  // read where it is used (the policy reads the login ones at each login)
    }
    lifecycle_.settingChanged(id);
    ircBots_.settingChanged(id);
}

void Owner::applyAntiHammer() {
    const config::Settings& s = settings_.values();
    // Both limits are set before the table is enabled, so it starts with the current values.
    hammer_.setLimits(s.antiHammerConIn, s.antiHammerSecs);
    hammer_.setEnabled(s.antiHammer);
}

void Owner::armDeferredStartup(int delayMs) {
    oneShot(delayMs, [this] { deferredStartup(); });
}

void Owner::loadGroups() {
    // The watch is taken before the load, as in loadBans and loadAdmins, so the tick's changed()
    // check starts from the file as read here.
    groupsWatch_.take();
    groups_.load(files_.groups);
    desktop_.tableChanged(Table::Groups);
}

void Owner::restoreRunAtStart() {
    // The box shows checked, which writes the entry again for this executable.
    if (autostart_.exists())
        setLoadWithWindows(true);
}

void Owner::armMinimizeTimer(int delayMs) {
    oneShot(delayMs, [this] { desktop_.minimizeToTray(); });
}

// The administrators are loaded after this step: the bot reads them at each login attempt.
void Owner::connectIrcAdmin(const std::string&, const std::string&) {
    ircBots_.connectAdmin();
}

void Owner::loadBans() {
    bansWatch_.take();
    bans_.load();
    desktop_.tableChanged(Table::Bans);
}

void Owner::loadAdmins() {
    adminsWatch_.take();
    admins_.load(files_.admins);
    desktop_.tableChanged(Table::Admins);
}

size_t Owner::loadAccounts() {
    accounts_.load(users_.get());
    // Recording the generation stops the next tick from reloading the same accounts again.
    accountsGeneration_ = users_.generation();
    desktop_.tableChanged(Table::Accounts);
    return accounts_.size();
}

void Owner::armSetupWizard(int delayMs) {
    oneShot(delayMs, [this] { desktop_.openSetupWizard(); });
}

void Owner::loadIpAccess() {
    ipAccess_.loadMode(settings().ipAccessAllow, settings().ipAccessBlock);
}

// ---- After start ----

void Owner::deferredStartup() {
    networkValues_ = platform::readNetworkValues();
    lifecycle_.setNetworkValues(platform::ownIPv4Addresses());
    // toggle flips the state. The toggleOnline check keeps a server already switched on from being
    // switched off.
    if (settings().startOnLoad && !lifecycle_.status().toggleOnline)
        lifecycle_.toggle();
    // The internet checks are started before the connection display is refreshed; their results
    // arrive later through callbacks.
    onlineChecks_.run();
    lifecycle_.refreshConnections();
}

void Owner::tick() {
    policy_.tick();
    users_.flushCounters(accounts::AccountStore::Flush::Due);
    stats_.flush(config::Stats::Flush::Due);
    statTree_.flush(config::StatTree::Flush::Due);
    reloadChangedFiles();
}

void Owner::statusTick() {
    lifecycle_.refreshConnections();
    usersOnline_.refreshDetails();
    desktop_.statusTick();
}

void Owner::reloadChangedFiles() {
    // The command-line administration writes these files while the server runs. The account
    // table follows users.dat as the store last read or wrote it; the others are read again
    // whole when their file changed (the owner's own writes included: the same rows again).
    const platform::IniFile& users = users_.get();
    // The store's generation is compared rather than a file stamp, so any read or write through
    // users_ since the last load triggers a reload.
    if (users_.generation() != accountsGeneration_) {
        accounts_.load(users);
        accountsGeneration_ = users_.generation();
        desktop_.tableChanged(Table::Accounts);
    }
    if (bansWatch_.changed()) {
        bans_.load();
        desktop_.tableChanged(Table::Bans);
    }
    if (groupsWatch_.changed()) {
        groups_.load(files_.groups);
        desktop_.tableChanged(Table::Groups);
    }
    if (adminsWatch_.changed()) {
        admins_.load(files_.admins);
        desktop_.tableChanged(Table::Admins);
    }
}

void Owner::oneShot(int delayMs, std::function<void()> fn) {
    // The id is kept so the destructor can cancel the timer if it has not fired yet.
    oneShots_.push_back(loop_.addTimer(delayMs, std::move(fn)));
}

// ---- Security settings ----

bool Owner::setEnforceAccounts(bool on) {
    // The question is asked only when switching off outside start-up loading. For example,
    // on=false with the answer No stores true. The return value reads the setting back, so a
    // refused value shows as the state that holds.
    if (!on && !loading_ && !desktop_.confirm(kEnforceAccountsQuestion, false))
        on = true;
    changeSetting(config::setting::EnforceAccounts, on);
    return settings().enforceAccounts;
}

std::optional<std::string> Owner::setLoadWithWindows(bool on) {
    // On failure the reason is both shown and returned, so the caller can restore the box.
    auto error = on ? autostart_.write(config::currentExecutable()) : autostart_.remove();
    if (error)
        desktop_.message(*error);
    return error;
}

void Owner::setMaxUsers(bool on, int max) {
    // The two settings are stored one after the other, each through changeSetting, and each is
    // applied as it changes.
    changeSetting(config::setting::MaxUsers, on);
    changeSetting(config::setting::MaxUsersAllowed, max);  // clamped into 1..2000
}

}  // namespace app
