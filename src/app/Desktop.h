// Everything the owner shows goes through this one interface: the window implements it with
// widgets, headless mode with log lines and standard error, tests with a recorder. The owner
// never waits for it except in confirm(). Called on the loop thread only; no call may run the
// loop's handlers from inside another handler.
#pragma once

#include <string>

#include "engine/FtpSrvT.h"
#include "logging/ActivityLog.h"

namespace app {

// The owner's tables and lists a view may show; a change says "show it again".
enum class Table {
    Accounts,
    Groups,
    Admins,
    Online,
    Bans,
    IpAccess,
    Hammer,
    Idle,
    News,
    StatTree,
    BindList,
    Services,  // the status page's services rows (Owner::services())
};

enum class IrcBot { Admin, Advertising };

class Desktop {
public:
    virtual ~Desktop() = default;

    virtual void showPopUp(const std::string& title, const std::string& text) = 0;
    virtual void playSound(const std::string& file) = 0;
    // A modal message (refusals, the general error report).
    virtual void message(const std::string& text) = 0;
    // A Yes/No question. Without someone to ask, the answer is `safeAnswer`; asked from inside
    // a loop handler (a socket event, a timer) the answer is `safeAnswer` too. While the owner
    // is asked, the loop keeps serving other events: callers hold no pointer into a table
    // across the call.
    virtual bool confirm(const std::string& question, bool safeAnswer) = 0;
    // Flashing of the window while news items are unread.
    virtual void flash(bool on) = 0;
    virtual void openSpyWindow(engine::SessionIdType session) = 0;
    virtual void appendSpyLine(engine::SessionIdType session, const std::string& line) = 0;
    virtual void tableChanged(Table table) = 0;
    // A new line in a log's view (only lines that go to the screen).
    virtual void logLine(logging::ActivityLog::Kind log, const std::string& line) = 0;
    // The server went on or off line, or a status value changed (ServerLifecycle::status()).
    virtual void serverStatusChanged() = 0;

    // Window-only steps of start-up; nothing to do without a window.
    virtual void setCaption(const std::string& /*caption*/) {}
    virtual void setTrayIcon(const std::string& /*path*/) {}
    virtual void minimizeToTray() {}
    virtual void openSetupWizard() {}
    // A bot's connection or service row changed.
    virtual void ircStateChanged(IrcBot /*bot*/) {}
    // A new line in a bot's raw log (administration) or server log (advertising). `status`:
    // the connection's own reports (a failed connect, a closed connection), not server lines.
    virtual void ircLogLine(IrcBot /*bot*/, const std::string& /*line*/, bool /*status*/) {}
    // The one-second status tick ran: time-dependent texts (uptimes, status bar) may change.
    virtual void statusTick() {}
    // A status-bar panel (1 to 3) shows this until the next status tick fills it again.
    virtual void showStatusText(int /*panel*/, const std::string& /*text*/) {}
};

}  // namespace app
